/*
 * Exercises Win32-style calls for the system version, the shared data folder and temporary file
 * names, on a host whose files have POSIX modes. The folder and file tests work beneath a
 * ScopedStateFolder created at their start. Failure is reported in three ways: a false result, an
 * HRESULT, or a returned 0. Where GetLastError is checked, it is read straight after the failing
 * call, before another call can replace it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "platform/common_app_data.h"
#include "platform/last_error.h"
#include "platform/os_version.h"
#include "platform/shell_folder.h"
#include "platform/temp_file_name.h"
#include "platform/win32_error.h"
#include "tests/support/scoped_state_folder.h"

namespace {

TEST(OsVersion, IsTheNtPlatformAboveVersionFourInEitherRecord)
{
    OSVERSIONINFOA info{};
    // The size is set before the call because it tells the callee which of the two records it was
    // given.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_GT(info.dwMajorVersion, 4u);
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    // Preset to 7 so that the 0 checked below can only have been written by the call.
    ex.wServicePackMajor = 7;
    ASSERT_TRUE(GetVersionExA(&ex));
    EXPECT_EQ(ex.dwMajorVersion, info.dwMajorVersion);
    EXPECT_EQ(ex.wServicePackMajor, 0);
    OSVERSIONINFOA bad{};
    // 100 is the size of neither record, so the call must refuse it.
    bad.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(ShellFolder, CommonApplicationDataIsTheStateFoldersOne)
{
    ScopedStateFolder state;
    char path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
    EXPECT_EQ(std::filesystem::path(path), CommonAppDataFolder());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // The create flag may be combined with the folder's number.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x001A, nullptr, 0, path), E_INVALIDARG) << "another folder";
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, nullptr), E_INVALIDARG);
}

TEST(TempFileName, CreatesUniquePrivateFilesWithThePrefix)
{
    ScopedStateFolder state;
    const std::string folder = state.path().string();
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        char name[MAX_PATH];
        // Number 0 asks the call to choose a number and create the file. The files stay in place
        // during the loop, so each call has to avoid the names already taken.
        const UINT unique = GetTempFileNameA(folder.c_str(), "Image", 0, name);
        ASSERT_NE(unique, 0u);
        const std::filesystem::path made(name);
        EXPECT_EQ(made.parent_path(), state.path());
        EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex("Ima[0-9A-F]{1,4}\\.TMP")))
            << "three characters of the prefix: " << made.filename();
        struct stat st{};
        // lstat does not follow links, so a symbolic link under this name would fail the regular
        // file check.
        ASSERT_EQ(lstat(name, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        names.insert(name);
    }
    // The set drops repeated names, so 20 entries mean 20 different files.
    EXPECT_EQ(names.size(), 20u);
}

TEST(TempFileName, NamesAGivenNumberWithoutCreatingAndReadsBackslashes)
{
    ScopedStateFolder state;
    const std::string folder = state.path().string() + "\\QV";
    std::filesystem::create_directory(state.path() / "QV");
    char name[MAX_PATH];
    // Only the low 16 bits of a given number count: 0x1ABCD becomes 0xABCD, both in the result and
    // in the name. A number other than 0 creates no file.
    EXPECT_EQ(GetTempFileNameA(folder.c_str(), "Img", 0x1ABCD, name), 0xABCDu);
    EXPECT_EQ(std::string(name), (state.path() / "QV" / "ImgABCD.TMP").string());
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_NE(GetTempFileNameA(folder.c_str(), "Img", 0, name), 0u);
    EXPECT_EQ(std::filesystem::path(name).parent_path(), state.path() / "QV");
}

TEST(TempFileName, FailsWithoutTheFolderOrRoom)
{
    ScopedStateFolder state;
    // A marker that shows whether a failed call writes to the buffer.
    char name[MAX_PATH] = "untouched";
    EXPECT_EQ(GetTempFileNameA((state.path() / "missing").c_str(), "Img", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(std::filesystem::exists(state.path() / "missing")) << "never created";
    EXPECT_STREQ(name, "untouched");

    // 240 characters still make a valid directory name, but with the state path in front they
    // leave no room for a file name within MAX_PATH.
    const std::filesystem::path deep = state.path() / std::string(240, 'd');
    std::filesystem::create_directory(deep);
    EXPECT_EQ(GetTempFileNameA(deep.c_str(), "Img", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_TRUE(std::filesystem::is_empty(deep));
    EXPECT_EQ(GetTempFileNameA(nullptr, "Img", 0, name), 0u);
}

} // namespace
