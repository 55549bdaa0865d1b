// Tarvel.dll as Windows loads it: LoadLibrary, the record read through GetProcAddress, the
// entry functions, and the module's static clean-up at FreeLibrary. Runs on Windows (under Wine
// in the cross build); the module is the one the build put into the host's plugins folder.
//
// A rule these tests keep: nothing of the module may outlive FreeLibrary in the test. The
// control block of the instance's shared pointer was made by the module, so its code (the
// virtual functions that destroy the object and free the block) lives in the module; a shared or
// weak pointer to the instance released after FreeLibrary would call into unloaded code. Only
// the shared pointers the test itself made (the base references) are watched past that point.
#include "bakkesmod/plugin/bakkesmodplugin.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// After the SDK headers, so that none of Windows' function-name macros renames their members.
#include "core/windows_api.h"

#ifndef TARVEL_EXPECTED_VERSION
#error "TARVEL_EXPECTED_VERSION (the project's version) must be defined by the build"
#endif

namespace tarvel::test {
namespace {

using BakkesMod::Plugin::BakkesModPlugin;
using InstancePointer = std::shared_ptr<BakkesModPlugin>;

// The build's layout: bin/<test>.exe and host/plugins/Tarvel.dll in the same build tree.
std::filesystem::path ModulePath() {
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (length < self.size())
            break;
        self.resize(self.size() * 2);
    }
    self.resize(length);
    return std::filesystem::path(self).parent_path().parent_path() / L"host" / L"plugins" /
           L"Tarvel.dll";
}

// Who released which base reference, in order.
struct ReleaseLog {
    std::vector<std::string> released;
};

// A base reference the test can watch: a shared pointer to no object whose deleter records
// its release. The instance never dereferences these before onLoad, which the tests do not run.
template <typename T>
std::shared_ptr<T> Watched(ReleaseLog& log, std::string name) {
    return std::shared_ptr<T>(static_cast<T*>(nullptr),
                              [&log, name](T*) { log.released.push_back(name); });
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ModulePath();
        ASSERT_TRUE(std::filesystem::exists(path_)) << path_.string();
        Load();
    }
    void TearDown() override { Unload(); }

    void Load() {
        module_ = LoadLibraryW(path_.c_str());
        ASSERT_NE(module_, nullptr)
            << "LoadLibrary(" << path_.string() << ") failed, error " << GetLastError();
        record_ = Symbol("exports");
        getPlugin_ = reinterpret_cast<BakkesMod::Plugin::CreatePluginFunction>(Symbol("getPlugin"));
        deleteMe_ = reinterpret_cast<BakkesMod::Plugin::DeletePluginFunction>(Symbol("deleteMe"));
        ASSERT_NE(record_, nullptr);
        ASSERT_NE(getPlugin_, nullptr);
        ASSERT_NE(deleteMe_, nullptr);
    }
    void Unload() {
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
            module_ = nullptr;
        }
        // FreeLibrary drops the module only when its last reference goes.
        EXPECT_EQ(GetModuleHandleW(path_.filename().c_str()), nullptr)
            << "Tarvel.dll is still loaded after FreeLibrary";
    }
    void* Symbol(const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(module_, name));
    }

    std::filesystem::path path_;
    HMODULE module_ = nullptr;
    void* record_ = nullptr;
    BakkesMod::Plugin::CreatePluginFunction getPlugin_ = nullptr;
    BakkesMod::Plugin::DeletePluginFunction deleteMe_ = nullptr;
};

// The record's bytes, read at their offsets rather than through the header's struct, so that
// the layout itself is what is checked: 32-bit integers at 0 and 40, 8-byte pointers after them.
template <typename T>
T At(const void* record, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

TEST_F(ModuleTest, RecordHasTheRegistrationLayoutAndValues) {
    const auto* bytes = static_cast<const unsigned char*>(record_);
    // Little-endian 95, then 1 at offset 40.
    EXPECT_EQ((std::array<unsigned char, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}),
              (std::array<unsigned char, 4>{95, 0, 0, 0}));
    EXPECT_EQ((std::array<unsigned char, 4>{bytes[40], bytes[41], bytes[42], bytes[43]}),
              (std::array<unsigned char, 4>{1, 0, 0, 0}));

    const auto* fileName = At<const char*>(record_, 8);
    ASSERT_NE(fileName, nullptr);
    EXPECT_TRUE(std::string(fileName).ends_with("shell.cpp")) << fileName;
    ASSERT_NE(At<const char*>(record_, 16), nullptr);
    ASSERT_NE(At<const char*>(record_, 24), nullptr);
    ASSERT_NE(At<const char*>(record_, 32), nullptr);
    EXPECT_STREQ(At<const char*>(record_, 16), "Tarvel");
    EXPECT_STREQ(At<const char*>(record_, 24), "Tarvel");
    EXPECT_STREQ(At<const char*>(record_, 32), TARVEL_EXPECTED_VERSION);

    // The entries in the record are the exported functions themselves.
    EXPECT_EQ(At<void*>(record_, 48), reinterpret_cast<void*>(getPlugin_));
    EXPECT_EQ(At<void*>(record_, 56), reinterpret_cast<void*>(deleteMe_));
    // Every text and entry the record points at is the module's own static data and code.
    const auto base = reinterpret_cast<std::uintptr_t>(module_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module_);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const std::uintptr_t end = base + nt->OptionalHeader.SizeOfImage;
    for (std::size_t offset : {8u, 16u, 24u, 32u, 48u, 56u}) {
        const auto pointer = At<std::uintptr_t>(record_, offset);
        EXPECT_TRUE(pointer >= base && pointer < end) << "field at offset " << offset;
    }
}

// Windows' own reading of the version resource (what Explorer shows), against the record.
TEST_F(ModuleTest, VersionResourceMatchesTheRecordsVersionText) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
    std::vector<unsigned char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    ASSERT_EQ(fixedSize, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    const auto numbers = [](DWORD ms, DWORD ls) {
        return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
               std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
    };
    EXPECT_EQ(numbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS), TARVEL_EXPECTED_VERSION);
    EXPECT_EQ(numbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
              TARVEL_EXPECTED_VERSION);

    const std::string recordVersion = At<const char*>(record_, 32);
    for (const wchar_t* key : {L"\\StringFileInfo\\040904b0\\FileVersion",
                               L"\\StringFileInfo\\040904b0\\ProductVersion"}) {
        wchar_t* text = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&text), &length));
        ASSERT_NE(text, nullptr);
        const std::string narrow(text, text + std::wcslen(text));
        EXPECT_EQ(narrow, recordVersion);
    }
}

TEST_F(ModuleTest, EntryFunctionsFollowTheInstanceLifetime) {
    // deleteMe with no instance, twice, does nothing.
    deleteMe_();
    deleteMe_();

    InstancePointer* first = getPlugin_();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(*first);
    BakkesModPlugin* instance = first->get();
    // A second call creates nothing: the same module global, the same object.
    EXPECT_EQ(getPlugin_(), first);
    EXPECT_EQ(first->get(), instance);
    EXPECT_EQ(first->use_count(), 1);
    // A fresh base: both references empty.
    EXPECT_FALSE(instance->cvarManagerRef);
    EXPECT_FALSE(instance->gameWrapperRef);

    // The host keeps a copy and fills the base; deleteMe then leaves the instance alive.
    ReleaseLog log;
    InstancePointer host = *first;
    host->cvarManagerRef = Watched<CVarManagerWrapper>(log, "cvarManagerRef");
    host->gameWrapperRef = Watched<GameWrapper>(log, "gameWrapperRef");
    deleteMe_();
    EXPECT_FALSE(*first);
    EXPECT_EQ(host.use_count(), 1);
    EXPECT_TRUE(log.released.empty());
    deleteMe_();  // again: nothing left to drop
    EXPECT_EQ(host.use_count(), 1);

    // Releasing the host's copy destroys it: gameWrapperRef first, then cvarManagerRef.
    host.reset();
    EXPECT_EQ(log.released, (std::vector<std::string>{"gameWrapperRef", "cvarManagerRef"}));

    // getPlugin after deleteMe makes a new instance, with an empty base again.
    InstancePointer* again = getPlugin_();
    EXPECT_EQ(again, first);
    ASSERT_TRUE(*again);
    EXPECT_FALSE((*again)->cvarManagerRef);
    EXPECT_FALSE((*again)->gameWrapperRef);
    deleteMe_();
    EXPECT_FALSE(*again);
}

// The static clean-up of the module runs at FreeLibrary: an instance that nobody but the
// module holds is destroyed then, releasing the base references in order.
TEST_F(ModuleTest, FreeLibraryDestroysAnInstanceThatWasNeverDeleted) {
    ReleaseLog log;
    {
        InstancePointer* global = getPlugin_();
        ASSERT_TRUE(*global);
        (*global)->cvarManagerRef = Watched<CVarManagerWrapper>(log, "cvarManagerRef");
        (*global)->gameWrapperRef = Watched<GameWrapper>(log, "gameWrapperRef");
    }
    EXPECT_TRUE(log.released.empty());
    Unload();
    EXPECT_EQ(log.released, (std::vector<std::string>{"gameWrapperRef", "cvarManagerRef"}));

    // Loading the module again starts from empty globals: a new instance, an empty base.
    Load();
    InstancePointer* global = getPlugin_();
    ASSERT_TRUE(*global);
    EXPECT_FALSE((*global)->cvarManagerRef);
    deleteMe_();
}

// A module loaded twice is one module: the second LoadLibrary only counts, and the instance
// survives until the last FreeLibrary.
TEST_F(ModuleTest, SecondLoadSharesTheModuleAndItsInstance) {
    ReleaseLog log;
    (*getPlugin_())->cvarManagerRef = Watched<CVarManagerWrapper>(log, "cvarManagerRef");

    HMODULE second = LoadLibraryW(path_.c_str());
    ASSERT_EQ(second, module_);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(second, "exports")), record_);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_TRUE(log.released.empty()) << "the first FreeLibrary of two unloaded the module";
    Unload();
    EXPECT_EQ(log.released, (std::vector<std::string>{"cvarManagerRef"}));
}

}  // namespace
}  // namespace tarvel::test
