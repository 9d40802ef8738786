// The module's own path as the loader tells it, however long: the rooms it is
// asked for in reach the longest path the system takes, and a module loaded
// from a folder that several rooms are too small for is found whole. Wine
// loads nothing from a path longer than its host's 4,096 bytes, so the
// longest paths are shown through the rooms alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "driver/module_path.h"
#include "driver/module_path_room.h"
#include "tests/support/scoped_state_folder.h"

namespace {

TEST(ModulePath, TheRoomsGrowToTheLongestPathAndStopThere)
{
    std::vector<DWORD> rooms;
    for (DWORD room = MAX_PATH; room != 0 && rooms.size() < 32; room = NextModulePathRoom(room)) rooms.push_back(room);
    const std::vector<DWORD> expected = {260, 520, 1040, 2080, 4160, 8320, 16640, 32768};
    EXPECT_EQ(rooms, expected) << "every path up to 32,767 units has a room";
}

// The file a path names, by volume and index.
std::pair<DWORD, ULONGLONG> FileIdentity(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known) return {};
    return {information.dwVolumeSerialNumber,
            (ULONGLONG{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// Folders made one inside the other below `base` until the chain is at least
// `length` units long, and removed again from the deepest, which the state
// folder's removal cannot reach through names this long.
class DeepFolder {
public:
    DeepFolder(const std::filesystem::path& base, size_t length)
    {
        std::wstring folder = L"\\\\?\\" + std::filesystem::absolute(base).wstring();
        while (folder.size() < length) {
            folder += L'\\' + std::wstring(200, L'd');
            if (!CreateDirectoryW(folder.c_str(), nullptr)) return;
            made_.push_back(folder);
        }
    }
    ~DeepFolder()
    {
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) RemoveDirectoryW(folder->c_str());
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    // Empty when the chain could not be made whole.
    std::wstring path(size_t length) const
    {
        return made_.empty() || made_.back().size() < length ? std::wstring() : made_.back();
    }

private:
    std::vector<std::wstring> made_;
};

TEST(ModulePath, AModuleDeeperThanSeveralRoomsIsFoundWhole)
{
    ScopedStateFolder state;
    // Past four rooms, and within what Wine loads from.
    constexpr size_t kDepth = 3600;
    const DeepFolder deep(state.path(), kDepth);
    const std::wstring folder = deep.path(kDepth);
    ASSERT_FALSE(folder.empty()) << "error " << GetLastError();
    const std::wstring copy = folder + L"\\qvaio_driver.dll";
    ASSERT_TRUE(CopyFileW(std::filesystem::path(DRIVER_MODULE_PATH).wstring().c_str(), copy.c_str(), TRUE))
        << "error " << GetLastError();
    // Mapped as a module without running it.
    const HMODULE module = LoadLibraryExW(copy.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    EXPECT_TRUE(module) << "error " << GetLastError();
    if (module) {
        const std::filesystem::path found = ModulePathOf(module);
        EXPECT_NE(FileIdentity(found.wstring()), (std::pair<DWORD, ULONGLONG>{})) << found;
        EXPECT_EQ(FileIdentity(found.wstring()), FileIdentity(copy)) << found;
        FreeLibrary(module);
    }
    DeleteFileW(copy.c_str());
}

}  // namespace
