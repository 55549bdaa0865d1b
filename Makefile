# The two commands a newcomer needs:
#   make demo   installs what is missing, builds, and plays examples/demo.tvs in tarvel-host
#   make test   installs what is missing, builds, and runs every test through CTest
# and a few more for developers (see docs/developing.md).

BUILD_PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev \
                  libimgui-dev libstb-dev libreadline-dev libegl-dev libgl-dev libegl-mesa0 \
                  libgl1-mesa-dri libopengl-dev libsdl2-dev libbox2d-dev
# `tarvel-host validate --memcheck` reads Valgrind's XML with pugixml, and its child tells
# memcheck each line it plays (Valgrind's own header); its tests run under Valgrind.
BUILD_PACKAGES += libpugixml-dev valgrind
# The window's tests run it under a virtual X server with real X input.
TEST_PACKAGES  := xvfb xdotool
# The interactive prompt's test types into a real terminal through tmux.
TEST_PACKAGES  += tmux
# The plug-in kit's tests build the template and plugin/ outside the tree with Clang too.
TEST_PACKAGES  += clang
# A test reads the demo's trace with Python's csv module, as a user's own tools would; another
# checks the links of the README and docs/, and the layout's table of commands.
TEST_PACKAGES  += python3
# tools/sdk-calls decorates the SDK's MSVC names with clang and reads its syntax tree with jq.
TEST_PACKAGES  += jq
FUZZ_PACKAGES  := clang libclang-rt-14-dev
# The benchmarks are Google Benchmark's; tools/run-benchmarks reads their JSON results with jq.
BENCH_PACKAGES := libbenchmark-dev jq
JOBS ?= $(shell nproc)
# ctest's jobs: one a core by default (TEST_JOBS=N for another count), whatever the machine.
TEST_JOBS ?= $(JOBS)
SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c

.PHONY: deps test-deps configure demo test build asan tsan fuzz bench windows format format-check clean

# What building and playing needs; the tests need a few more (make demo installs none of them).
deps:
	@tools/ensure-packages $(BUILD_PACKAGES)

test-deps:
	@tools/ensure-packages $(BUILD_PACKAGES) $(TEST_PACKAGES)

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $(JOBS)

# The demo builds only what it plays (the `demo` build preset: tarvel-host, the modules it loads
# and the SDK), not the tests. It plays in a fresh host folder holding only Tarvel.dll, so that
# every run tells the same story: NetcodePlugin is absent at first and gets installed.
demo: configure
	cmake --build --preset demo -j $(JOBS)
	rm -rf build/demo && mkdir -p build/demo/host/plugins
	cp build/default/host/plugins/Tarvel.dll build/demo/host/plugins/
	build/default/bin/tarvel-host --host-folder build/demo/host --script examples/demo.tvs \
	  --screenshot build/demo/settings.png --plot build/demo/speeds.png | tee build/demo/transcript.txt
	@echo "Transcript: build/demo/transcript.txt  Screenshot: build/demo/settings.png  Plot: build/demo/speeds.png"

test: test-deps build
	ctest --preset default -j $(TEST_JOBS)

asan: test-deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(TEST_JOBS)

tsan: test-deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(TEST_JOBS)

fuzz: deps
	@tools/ensure-packages $(FUZZ_PACKAGES)
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	tools/run-fuzzers build/fuzz $(or $(FUZZ_SECONDS),60)

bench: deps
	@tools/ensure-packages $(BENCH_PACKAGES)
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	tools/run-benchmarks build/bench

windows:
	tools/windows-build

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@tools/ensure-packages clang-format
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	tools/check-sections
	tools/check-validate-rooms

clean:
	rm -rf build
