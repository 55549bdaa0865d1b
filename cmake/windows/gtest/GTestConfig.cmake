# find_package(GTest) in the Windows build: GoogleTest for the target is compiled from Debian's
# sources inside this build (see TarvelWindows.cmake), so its targets exist already.
if(TARGET GTest::gtest AND TARGET GTest::gtest_main AND TARGET GTest::gmock)
  set(GTest_FOUND TRUE)
else()
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE "GoogleTest for the target was not added (cmake/windows/TarvelWindows.cmake)")
endif()
