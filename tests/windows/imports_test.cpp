// What a module imports, as the host reads it from the file before the loader sees it: the
// import tables of real modules, and of files damaged as a hostile or broken module might be,
// none of which may make the reader fail other than by saying it cannot tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/module.h"
#include "core/paths.h"

#include "core/windows_api.h"

namespace {

namespace fs = std::filesystem;
using tarvel::host::pathFromText;
using tarvel::host::module::Import;
using tarvel::host::module::readImports;
using tarvel::host::module::unresolvedImports;

std::vector<char> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& file, const std::vector<char>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t At32(const std::vector<char>& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

void Put32(std::vector<char>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

const Import* Find(const std::vector<Import>& imports, const std::string& dll) {
    const auto it =
        std::find_if(imports.begin(), imports.end(), [&](const Import& i) { return i.dll == dll; });
    return it == imports.end() ? nullptr : &*it;
}

class ModuleImports : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tarvel-imports-" + std::to_string(GetCurrentProcessId()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

bool Same(const std::vector<Import>& a, const std::vector<Import>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Import& x, const Import& y) {
        return x.dll == y.dll && x.names == y.names && x.ordinals == y.ordinals;
    });
}

TEST_F(ModuleImports, RealModulesAreReadAsTheirTablesSay) {
    const auto tarvel = readImports(pathFromText(TARVEL_MODULE_FILE));
    ASSERT_TRUE(tarvel);
    const Import* sdk = Find(*tarvel, "pluginsdk.dll");
    ASSERT_NE(sdk, nullptr);
    EXPECT_EQ(sdk->names.size(), 38u);
    EXPECT_NE(std::find(sdk->names.begin(), sdk->names.end(), "_ZNK11CVarWrapper6IsNullEv"),
              sdk->names.end());
    EXPECT_TRUE(sdk->ordinals.empty());
    EXPECT_NE(Find(*tarvel, "KERNEL32.dll"), nullptr);
    // Every import of the module as built resolves in this process.
    EXPECT_FALSE(unresolvedImports(pathFromText(TARVEL_MODULE_FILE)).has_value());

    const auto probe = readImports(pathFromText(TARVEL_DEPENDENT_DIR) / "MissingImportProbe.dll");
    ASSERT_TRUE(probe);
    const Import* wrong = Find(*probe, "pluginsdk.dll");
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(wrong->names, (std::vector<std::string>{"?IsNull@CVarWrapper@@QEBA_NXZ",
                                                      "tarvelNoSuchSdkFunction"}));
}

// Files that are no module, or a module damaged where the reader looks: each is read as
// "cannot tell" (the loader then judges it), never past the file, never for long.
TEST_F(ModuleImports, DamagedFilesAreNotReadPastWhatTheyHold) {
    const std::vector<char> good = Bytes(pathFromText(TARVEL_MODULE_FILE));
    ASSERT_GT(good.size(), 0x1000u);
    const std::uint32_t pe = At32(good, 0x3c);
    const std::size_t optional = pe + 24;
    const std::size_t importDirectory = optional + 112 + 8;

    const auto whole = readImports(pathFromText(TARVEL_MODULE_FILE));
    ASSERT_TRUE(whole);
    struct Case {
        const char* what;
        std::vector<char> bytes;
        bool mayStillHoldTheTable = false;  // a file cut after its import table
    };
    std::vector<Case> cases;
    cases.push_back({"an empty file", {}});
    cases.push_back({"text", std::vector<char>{'M', 'Z', ' ', 'n', 'o', 't'}});
    cases.push_back({"the headers only", std::vector<char>(good.begin(), good.begin() + 0x200)});
    for (int eighth = 1; eighth < 8; ++eighth) {
        cases.push_back({"cut short",
                         std::vector<char>(good.begin(), good.begin() + good.size() * eighth / 8),
                         true});
    }
    {
        std::vector<char> b = good;
        Put32(b, 0x3c, 0xfffffff0u);
        cases.push_back({"the PE header past the end", b});
    }
    {
        std::vector<char> b = good;
        Put32(b, importDirectory, 0xfffffff0u);
        cases.push_back({"the import table outside every section", b});
    }
    {
        // Every byte of the import table made 0xff: names and thunks point nowhere, and no
        // descriptor is all zero.
        std::vector<char> b = good;
        const std::uint32_t rva = At32(good, importDirectory);
        const std::uint16_t sections =
            static_cast<std::uint16_t>(static_cast<unsigned char>(good[pe + 6]) |
                                       static_cast<unsigned char>(good[pe + 7]) << 8);
        const std::uint16_t optionalSize =
            static_cast<std::uint16_t>(static_cast<unsigned char>(good[pe + 20]) |
                                       static_cast<unsigned char>(good[pe + 21]) << 8);
        for (std::uint16_t i = 0; i < sections; ++i) {
            const std::size_t at = optional + optionalSize + i * 40u;
            const std::uint32_t address = At32(good, at + 12);
            const std::uint32_t size = At32(good, at + 16);
            const std::uint32_t raw = At32(good, at + 20);
            if (rva >= address && rva < address + size) {
                std::fill(b.begin() + raw + (rva - address), b.begin() + raw + size, '\xff');
                break;
            }
        }
        cases.push_back({"the import table overwritten", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder_ / "Damaged.dll";
        Write(file, c.bytes);
        const auto imports = readImports(file);
        if (c.mayStillHoldTheTable && imports)
            EXPECT_TRUE(Same(*imports, *whole));
        else
            EXPECT_FALSE(imports.has_value());
        EXPECT_FALSE(unresolvedImports(file).has_value());
    }
    EXPECT_FALSE(readImports(folder_ / "NoSuchModule.dll").has_value());
}

}  // namespace
