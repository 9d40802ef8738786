/*
 * Checks the shared data folder and the files meant for one user, by looking at real permissions
 * and contents under a scoped state folder. CommonAppDataFolder creates its folder on demand and
 * reports failure as an empty path. CreatePrivateFile returns an owning handle that tests false on
 * failure and closes the file when it goes out of scope.
 */
#include "platform/common_app_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/scoped_state_folder.h"

namespace {

std::string contents(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t permissions(const std::filesystem::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // Keeps the nine permission bits and drops the file type, so the result compares directly with
    // 0700 or 0600.
    return st.st_mode & 0777;
}

TEST(CommonAppData, FolderIsMadeUnderTheStateFolder)
{
    ScopedStateFolder state;
    const std::filesystem::path folder = CommonAppDataFolder();
    EXPECT_EQ(folder, state.path() / "common_app_data");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(CommonAppDataFolder(), folder);  // already there
}

TEST(CommonAppData, FolderThatCannotBeMadeIsEmpty)
{
    ScopedStateFolder state;
    std::ofstream(state.path() / "common_app_data") << "a file in the way";
    EXPECT_TRUE(CommonAppDataFolder().empty());
}

TEST(CommonAppData, PrivateFileIsOwnerOnlyAndTruncated)
{
    ScopedStateFolder state;
    const std::filesystem::path p = state.path() / "f.txt";
    std::ofstream(p) << "older and longer text";
    std::filesystem::permissions(p, std::filesystem::perms::all);
    {
        // The block ends the handle's life, which flushes and closes the file before it is read
        // back.
        PrivateFile f = CreatePrivateFile(p);
        ASSERT_TRUE(f);
        std::fputs("new", f.get());
    }
    // Without truncation the three new letters would overwrite only the start and leave "newer and
    // longer text".
    EXPECT_EQ(contents(p), "new");
    const std::filesystem::path fresh = state.path() / "fresh.txt";
    ASSERT_TRUE(CreatePrivateFile(fresh));
    EXPECT_EQ(permissions(fresh), 0600u);
}

TEST(CommonAppData, PrivateFileNeverFollowsASymbolicLink)
{
    ScopedStateFolder state;
    const std::filesystem::path target = state.path() / "target.txt";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, state.path() / "link.txt");
    EXPECT_FALSE(CreatePrivateFile(state.path() / "link.txt"));
    // Opening through the link with truncation would have emptied the target.
    EXPECT_EQ(contents(target), "keep");
}

} // namespace
