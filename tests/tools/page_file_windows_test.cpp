// The page output's names on Windows, as the system reads them: which are
// streams, told by the name alone, and which are files, in agreement with
// what the system makes of them; and files named through a volume's GUID
// path or in a script outside the ANSI code page, written as files.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/support/test_environment.h"
#include "tools/scan/page_file.h"

namespace {

namespace fs = std::filesystem;

struct Name {
    const char* name;
    const char* path;
    bool stream;
};

// Names whose reading every version of the system agrees on.
const Name kNames[] = {
    {"the standard output", "-", true},
    {"a pipe", "\\\\.\\pipe\\scan-pages", true},
    {"a pipe written with forward slashes", "//./pipe/scan-pages", true},
    {"a pipe through the long prefix", "\\\\?\\pipe\\scan-pages", true},
    {"a serial port of the device namespace", "\\\\.\\COM1", true},
    {"NUL", "NUL", true},
    {"NUL in a folder", "C:\\scans\\NUL", true},
    {"CON with its colon", "CON:", true},
    {"PRN in small letters", "prn", true},
    {"LPT9 in a folder", "scans\\LPT9", true},
    {"the console's output", "CONOUT$", true},
    {"the console's input, in small letters", "conin$", true},
    {"COM10, which is no port", "COM10", false},
    {"a name that begins like CON", "console.png", false},
    {"a plain file", "page.png", false},
    {"a file of a drive", "C:\\scans\\page.png", false},
    {"a share", "\\\\server\\share\\page.png", false},
    {"a file of a drive through the device namespace", "\\\\.\\C:\\scans\\page.png", false},
    {"a file of a drive through the long prefix", "\\\\?\\C:\\scans\\page.png", false},
    {"a reserved name through the long prefix, which the system does not read", "\\\\?\\C:\\scans\\NUL.png", false},
    {"a share through the long prefix", "\\\\?\\UNC\\server\\share\\page.png", false},
    {"a volume by its GUID", "\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\scans\\page.png", false},
    {"a volume by its GUID, in small letters", "\\\\?\\volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\page.png", false},
    {"a shadow copy's file", "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\scans\\page.png", false},
};

TEST(ScanPageOutput, AStreamIsToldFromAFileByItsName)
{
    for (const Name& c : kNames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamesPageStream(c.path), c.stream) << c.path;
    }
}

// `path` as the tool's names are written.
std::string Text(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScanPageFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // Writes a page through the output named `name`, which must be a file's,
    // and expects it at `file`.
    static void ExpectWrittenAsFile(const std::string& name, const fs::path& file)
    {
        std::string why;
        const std::unique_ptr<PageOutput> out = OpenPageOutput(name, &why);
        ASSERT_TRUE(out) << name << why;
        EXPECT_FALSE(out->IsStream());
        constexpr char kPage[] = "P5 1 1 255\n*";
        ASSERT_TRUE(out->Write(reinterpret_cast<const uint8_t*>(kPage), sizeof kPage - 1)) << out->Failure();
        ASSERT_TRUE(out->Finish()) << out->Failure();
        EXPECT_EQ(FileText(file), kPage);
    }

    const fs::path folder_ = MakeTestFolder("qv-page-file-");
};

TEST_F(ScanPageFile, AVolumesGuidPathNamesAFile)
{
    wchar_t volume[64] = {};
    if (!GetVolumeNameForVolumeMountPointW((folder_.root_name() / L"\\").c_str(), volume, std::size(volume)))
        GTEST_SKIP() << "the system gives no GUID path for the volume of " << folder_.string() << ": error "
                     << GetLastError();
    // \\?\Volume{...}\ and the folder's path below its drive's root.
    const fs::path reached = fs::path(volume) / folder_.relative_path();
    if (GetFileAttributesW(reached.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the system reaches no folder through " << Text(reached) << ": error " << GetLastError();
    ExpectWrittenAsFile(Text(reached / L"page.pnm"), folder_ / L"page.pnm");
}

TEST_F(ScanPageFile, ANameInAnyScriptIsWrittenUnderThatName)
{
    const fs::path file = folder_ / u8"\u03c3\u03b5\u03bb\u03af\u03b4\u03b1-\u9875.pnm";
    ExpectWrittenAsFile(Text(file), file);
}

// Names that the system's versions read apart, a reserved name with an
// extension among them: whichever way this one reads each, a name the tool
// takes for a file is one that the system creates as a file, and a name it
// takes for a stream is one that it does not. (Ports and printers are left
// out: opening one may wait on its hardware.)
TEST_F(ScanPageFile, ANameIsAFileExactlyWhenTheSystemMakesAFileOfIt)
{
    for (const wchar_t* name : {L"conout$.png", L"CONOUT$", L"conin$.txt", L"nul.png", L"NUL .pnm", L"nul:stream",
                                L"COM0.png", L"LPT0", L"console.png"}) {
        const fs::path path = folder_ / name;
        SCOPED_TRACE(Text(path));
        const HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        const bool file = made != INVALID_HANDLE_VALUE && GetFileType(made) == FILE_TYPE_DISK;
        if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
        EXPECT_EQ(NamesPageStream(Text(path)), !file) << (file ? "the system made a file" : "the system made no file");
    }
}

}  // namespace
