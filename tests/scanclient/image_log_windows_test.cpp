// The raw image log on Windows: a page logged with the image-log switch on
// makes its file in the user's own folder of the driver's support files,
// never in the machine-wide folder that every account writes, and a reparse
// point at that folder or in place of the file is not followed. Wine makes
// no link through the system's own call (it answers success and makes
// nothing), so the folder's link is made by the Linux shell there, which
// Wine shows as a reparse point; a link in place of a file it shows as the
// file itself, so that case runs only where the system makes links.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/common_app_data.h"
#include "scanclient/image.h"
#include "scanclient/image_limits.h"
#include "tests/scanclient/packet_stream.h"
#include "tests/support/memory_listening_point.h"
#include "tests/support/scoped_state_folder.h"
#include "tests/support/shell_run.h"

namespace {

using namespace scanclient_test;
using qv::test::HeldPoint;
using qv::test::MemoryListeningPoint;

constexpr uint32_t kWidth = 10, kHeight = 10;

// A grey page whose octets all differ from their neighbours.
Bytes numberedPage()
{
    Bytes page(kWidth * kHeight);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 3);
    return page;
}

// Reads a pass-through page off its stream with the image-log switch on;
// whether the page came whole.
bool LogPage(const Bytes& page)
{
    HeldPoint<MemoryListeningPoint> point(new MemoryListeningPoint(streamOf(pagePackets(page, 33, kHeight))));
    ScanSettings2 ticket;
    ticket.compression(1);
    ticket.colorMode(6);
    ticket.bitDepth(8);
    ticket.transportType(2);
    BUFFER_INFO geometry{};
    geometry.dwPixelWidth = kWidth;
    geometry.dwPixelHeight = kHeight;
    geometry.dwBytesPerLine = kWidth;
    Image image(ticket, &geometry, RealignmentInfo(), nullptr, nullptr, point.get());
    image.SetSwitchValues(1);
    std::vector<uint8_t> buffer(page.size());
    uint32_t actual = 0;
    int32_t endOfPage = 0, endOfJob = 0, cancel = 0;
    const nembro_status status =
        image.GetUncompressedBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()), &actual, &endOfPage,
                                    &endOfJob, &cancel);
    return status == NEMBRO_SUCCESS && actual == page.size() && endOfPage == 1;
}

// The image logs in `folder` (none when it is missing).
std::vector<std::filesystem::path> LogsIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> logs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(kImageLogPrefix, 0) == 0) logs.push_back(entry.path());
    return logs;
}

std::vector<std::filesystem::path> Added(const std::vector<std::filesystem::path>& before,
                                         const std::vector<std::filesystem::path>& after)
{
    std::vector<std::filesystem::path> added;
    for (const auto& p : after)
        if (std::find(before.begin(), before.end(), p) == before.end()) added.push_back(p);
    return added;
}

Bytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsReparsePoint(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The Linux path of a Windows one under Wine; empty elsewhere.
std::string UnixPath(const std::filesystem::path& path)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert =
        reinterpret_cast<Convert>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                                         "wine_get_unix_file_name")));
    char* unix = convert ? convert(std::filesystem::absolute(path).c_str()) : nullptr;
    if (!unix) return {};
    const std::string text = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return text;
}

// Runs `command` of the Linux shell on the Linux forms of two paths ($1 and
// $2); whether it succeeded.
bool RunOnUnixPaths(const ScopedStateFolder& state, const std::string& command, const std::filesystem::path& first,
                    const std::filesystem::path& second)
{
    static int runs = 0;
    const std::filesystem::path done = state.path() / ("shell-" + std::to_string(++runs));
    const std::string a = UnixPath(first), b = UnixPath(second), mark = UnixPath(done);
    if (a.empty() || b.empty() || mark.empty()) return false;
    return qv::test::RunShellUntil(command + " && touch \"$3\" || touch \"$3.failed\"", {a, b, mark}, done);
}

// The user's folder of support files replaced, while the object lives, by a
// link to `target`; the folder found there is put back afterwards.
class FolderLinkedAway {
public:
    FolderLinkedAway(const ScopedStateFolder& state, const std::filesystem::path& folder,
                     const std::filesystem::path& target)
        : state_(state), folder_(folder), aside_(folder.wstring() + L".aside-" + std::to_wstring(GetCurrentProcessId()))
    {
        moved_ = MoveFileW(folder_.c_str(), aside_.c_str()) != 0;
        linked_ = CreateSymbolicLinkW(folder_.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
                  IsReparsePoint(folder_);
        byShell_ = !linked_ && RunOnUnixPaths(state_, "ln -s \"$1\" \"$2\"", target, folder_);
        linked_ = linked_ || (byShell_ && IsReparsePoint(folder_));
    }
    ~FolderLinkedAway()
    {
        if (byShell_)
            RunOnUnixPaths(state_, "rm \"$2\"", folder_, folder_);
        else
            RemoveDirectoryW(folder_.c_str());
        if (moved_) MoveFileW(aside_.c_str(), folder_.c_str());
    }
    FolderLinkedAway(const FolderLinkedAway&) = delete;
    FolderLinkedAway& operator=(const FolderLinkedAway&) = delete;

    bool linked() const { return linked_; }

private:
    const ScopedStateFolder& state_;
    std::filesystem::path folder_, aside_;
    bool moved_ = false, linked_ = false, byShell_ = false;
};

// The machine-wide folder is there, as the support staff of a shared
// machine left it: the log is made in the user's own folder all the same.
TEST(ImageLog, APageIsLoggedInTheUsersOwnFolder)
{
    ScopedStateFolder state;
    const std::filesystem::path users = UserAppDataFolder();
    ASSERT_FALSE(users.empty());
    const std::filesystem::path machines = CommonAppDataFolder() / kImageLogFolder;
    std::error_code ec;
    const bool madeMachines = std::filesystem::create_directory(machines, ec);
    const auto usersBefore = LogsIn(users), machinesBefore = LogsIn(machines);

    const Bytes page = numberedPage();
    EXPECT_TRUE(LogPage(page));
    const auto made = Added(usersBefore, LogsIn(users));
    EXPECT_EQ(Added(machinesBefore, LogsIn(machines)), std::vector<std::filesystem::path>{});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(FileBytes(made[0]), page) << "every payload octet, in order";

    for (const auto& p : made) std::filesystem::remove(p, ec);
    for (const auto& p : Added(machinesBefore, LogsIn(machines))) std::filesystem::remove(p, ec);
    if (madeMachines) std::filesystem::remove(machines, ec);
}

TEST(ImageLog, ALinkAtTheFolderIsNotFollowed)
{
    ScopedStateFolder state;
    const std::filesystem::path users = UserAppDataFolder();
    ASSERT_FALSE(users.empty());
    const std::filesystem::path elsewhere = state.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    {
        const FolderLinkedAway link(state, users, elsewhere);
        if (!link.linked()) GTEST_SKIP() << "no link can be made here";
        ImageLog log;
        EXPECT_FALSE(log.MakeLogFileName());
        EXPECT_TRUE(LogPage(numberedPage())) << "the page reads whole, unlogged";
    }
    EXPECT_EQ(LogsIn(elsewhere), std::vector<std::filesystem::path>{});
    EXPECT_FALSE(IsReparsePoint(users)) << "the user's folder is put back";
}

TEST(ImageLog, ALinkInPlaceOfTheFileIsNotFollowed)
{
    ScopedStateFolder state;
    const std::filesystem::path target = state.path() / "elsewhere.txt";
    std::ofstream(target) << "untouched";
    ImageLog log;
    ASSERT_TRUE(log.MakeLogFileName());
    ASSERT_TRUE(DeleteFileW(log.path().c_str()));
    if (!CreateSymbolicLinkW(log.path().c_str(), target.c_str(), 0) || !IsReparsePoint(log.path()))
        GTEST_SKIP() << "the system makes no link in place of a file here";
    const Bytes page = numberedPage();
    EXPECT_FALSE(log.LogImgBuffer(page.data(), static_cast<uint32_t>(page.size())));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "untouched");
    DeleteFileW(log.path().c_str());
}

}  // namespace
