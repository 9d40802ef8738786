// The scan host's registration of the driver, as a user runs it on either
// system: a library in a folder whose name no ANSI code page holds is
// registered by its path character for character, and a library that cannot
// be loaded is refused with the loader's own reason (on Windows the system's
// message and number).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"
#include "tests/support/scoped_state_folder.h"
#include "tests/support/test_environment.h"
#include "tests/tools/host_programs.h"
#include "tests/tools/scan_e2e_limits.h"

namespace {

namespace fs = std::filesystem;

// Greek and Chinese: no ANSI code page has both.
const fs::path kUnsharedFolderName = u8"\u03a3\u03b1\u03c1\u03c9\u03c4\u03ae\u03c2-\u626b\u63cf";

// `path` as the tool's arguments are written.
std::string Text(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The scanner class's in-process server as the registry holds it, read with
// the system's wide call where it has one; empty when it is missing.
fs::path RegisteredServer()
{
#ifdef _WIN32
    std::wstring text(32768, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CLASSES_ROOT, L"CLSID\\{CC6DDB0E-0ACA-450b-80ED-46061239A3C2}\\InprocServer32", nullptr,
                     RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return {};
    text.resize(size / sizeof(wchar_t) - 1);
    return text;
#else
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{CC6DDB0E-0ACA-450b-80ED-46061239A3C2}\\InprocServer32", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return {};
    std::string text(4096, '\0');
    DWORD size = static_cast<DWORD>(text.size()), type = 0;
    const LSTATUS rc = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0) return {};
    text.resize(size - 1);
    return text;
#endif
}

// The driver library copied into `folder`, as an installer lays it out: the
// one file; empty with a failure recorded when it cannot be.
fs::path CopyDriver(const fs::path& folder)
{
    std::error_code failed;
    fs::create_directories(folder, failed);
    EXPECT_FALSE(failed) << failed.message();
    const fs::path copy = folder / fs::path(DRIVER_MODULE_PATH).filename();
    fs::copy_file(DRIVER_MODULE_PATH, copy, failed);
    EXPECT_FALSE(failed) << failed.message();
    return failed ? fs::path() : copy;
}

class ScanRegistration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(work_.empty()); }
    void TearDown() override
    {
#ifdef _WIN32
        // Every Windows test shares the registry: the class is left
        // unregistered, as the driver's own tests leave it.
        if (!registered_.empty()) RunProgram({"regsvr32", "/u", "/s", Text(registered_)}, kToolRunTimeout);
#endif
        std::error_code ec;
        fs::remove_all(work_, ec);
    }

    ProgramRun Register(const fs::path& library)
    {
        registered_ = library;
        return RunProgram({SCAN_PATH, "--driver", Text(library), "--register"}, kToolRunTimeout);
    }

    ScopedStateFolder state_;
    const fs::path work_ = MakeTestFolder("qv-scan-registration-");
    fs::path registered_;
};

TEST_F(ScanRegistration, ALibraryInAFolderOfAnyScriptIsRegisteredByItsPath)
{
    const fs::path copy = CopyDriver(work_ / kUnsharedFolderName);
    ASSERT_FALSE(copy.empty());
    const ProgramRun run = Register(copy);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Text(RegisteredServer()), Text(fs::canonical(copy).make_preferred()));
}

struct Refusal {
    const char* name;
    const char* file;     // in a folder of the test's
    const char* content;  // null: the file is missing
    const char* reason;   // what the message's reason holds
};

#ifdef _WIN32
constexpr Refusal kRefusals[] = {
    {"a path that names nothing", "missing.dll", nullptr, " (system error 126)"},
    {"a file that is no library", "notes.dll", "a text, not a program\r\n", " (system error 193)"},
};
#else
constexpr Refusal kRefusals[] = {
    {"a path that names nothing", "missing.so", nullptr, ": cannot open shared object file: No such file or directory"},
    {"a file that is no library", "notes.so",
     "a text, not a program: longer than the header of a library, which the loader reads before it judges the file\n",
     ": invalid ELF header"},
};
#endif

// The message names the library as it was given and ends with the reason:
// the system's words, then (on Windows) its number.
TEST_F(ScanRegistration, ALibraryThatCannotBeLoadedIsRefusedWithTheSystemsReason)
{
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.name);
        const fs::path library = work_ / c.file;
        if (c.content) std::ofstream(library, std::ios::binary) << c.content;
        const ProgramRun run = Register(library);
        EXPECT_EQ(run.status, 1) << run.output;
        const std::string lead = "scan: cannot load the driver library " + Text(library) + ": ";
        const size_t at = run.output.find(lead);
        ASSERT_NE(at, std::string::npos) << run.output;
        const std::string reason = run.output.substr(at + lead.size(), run.output.find('\n', at) - at - lead.size());
        const size_t said = reason.find(c.reason);
        EXPECT_NE(said, std::string::npos) << reason;
        EXPECT_GT(said, 0u) << "the system's words come first: " << reason;
    }
    registered_.clear();
}

}  // namespace
