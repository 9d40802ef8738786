/*
 * Checks that several files can be replaced as one step, using real files in a state folder that
 * the fixture holds for the length of a test. Add stages new content for one path and may refuse
 * it. Commit then renames the staged files in the order of the Add calls, and a rename that fails
 * makes it restore the files already replaced. The outcome tells apart a full, an undone and a
 * partly undone commit. The last two tests cover the sweep of leftovers and the size-limited read.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/scoped_state_folder.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class FileSet : public ::testing::Test {
protected:
    fs::path File(const char* name) const { return state_.path() / name; }
    // A non-empty directory where `name` was: no rename can replace it.
    void BlockRename(const char* name) const
    {
        fs::remove(File(name));
        fs::create_directories(File(name) / "inside");
    }

    ScopedStateFolder state_;
};

TEST_F(FileSet, ARenameThatFailsPutsBackTheFilesRenamedBeforeIt)
{
    std::ofstream(File("a")) << "old a";
    std::ofstream(File("c")) << "old c";
    {
        // The set must be destroyed before the folder is listed, because the exact listing below
        // has no room for names the set keeps while it is alive.
        StagedFileSet set;
        ASSERT_TRUE(set.Add(File("a"), "new a"));
        ASSERT_TRUE(set.Add(File("b"), "new b"));  // absent before
        ASSERT_TRUE(set.Add(File("c"), "new c"));
        // This has to follow the Add calls, since Add itself refuses a path that is a directory.
        // With it here, a and b are already renamed when c fails.
        BlockRename("c");
        std::vector<size_t> changed;
        EXPECT_EQ(set.Commit(&changed), StagedFileSet::Outcome::Unchanged);
        EXPECT_TRUE(changed.empty());
    }
    EXPECT_EQ(contentOf(File("a")), "old a");
    EXPECT_FALSE(fs::exists(File("b"))) << "a file that was absent is absent again";
    // The c in this listing is the directory made by BlockRename, not the old file.
    EXPECT_EQ(namesIn(state_.path()), (std::set<std::string>{"a", "c"})) << "no temporary file or link is left";
}

TEST_F(FileSet, AFileThatCannotBePutBackIsNamed)
{
    std::ofstream(File("a")) << "old a";
    std::ofstream(File("b")) << "old b";
    std::ofstream(File("c")) << "old c";
    StagedFileSet set;
    ASSERT_TRUE(set.Add(File("a"), "new a"));
    ASSERT_TRUE(set.Add(File("b"), "new b"));
    ASSERT_TRUE(set.Add(File("c"), "new c"));
    // Without its previous link b has nothing to be restored from, while a still has its own.
    fs::remove(File("b").string() + std::string(StagedFileSet::kPreviousSuffix));
    BlockRename("c");
    std::vector<size_t> changed;
    EXPECT_EQ(set.Commit(&changed), StagedFileSet::Outcome::Partial);
    // The number is the position in the order of the Add calls: a is 0, b is 1, c is 2.
    EXPECT_EQ(changed, std::vector<size_t>{1});
    EXPECT_EQ(contentOf(File("a")), "old a");
    EXPECT_EQ(contentOf(File("b")), "new b");
}

TEST_F(FileSet, EveryFileTakesItsNewContentAndNothingElseStays)
{
    std::ofstream(File("a")) << "old a";
    {
        StagedFileSet set;
        ASSERT_TRUE(set.Add(File("a"), "new a"));
        ASSERT_TRUE(set.Add(File("b"), "new b"));
        EXPECT_EQ(set.Commit(nullptr), StagedFileSet::Outcome::Committed);
    }
    EXPECT_EQ(contentOf(File("a")), "new a");
    EXPECT_EQ(contentOf(File("b")), "new b");
    EXPECT_EQ(namesIn(state_.path()), (std::set<std::string>{"a", "b"}));
}

TEST_F(FileSet, AFileThatCannotBeLinkedIsRefusedBeforeAnyRename)
{
    std::ofstream(File("a")) << "old a";
    BlockRename("b");
    {
        StagedFileSet set;
        ASSERT_TRUE(set.Add(File("a"), "new a"));
        EXPECT_FALSE(set.Add(File("b"), "new b"));
    }
    EXPECT_EQ(contentOf(File("a")), "old a");
    EXPECT_EQ(namesIn(state_.path()), (std::set<std::string>{"a", "b"}));
}

TEST_F(FileSet, LeftoversOfEveryNamedFileGoInOnePass)
{
    const std::string_view names[] = {"one.reg", "two.reg"};
    const char* const removed[] = {"one.reg.Ab12Cd", "two.reg.x9Y8z7", "two.reg.previous"};
    // Each name misses the pattern in one way: no suffix, a suffix longer than six characters, X
    // in place of the dot, or a base name that was not passed in.
    const char* const kept[] = {"one.reg", "one.reg.longer-name", "one.regXAb12Cd", "three.reg.Ab12Cd", "notes"};
    for (const char* name : removed) std::ofstream(File(name)) << "x";
    for (const char* name : kept) std::ofstream(File(name)) << "x";
    fs::create_directory(File("one.reg.Zz99Zz"));
    // The link's name fits the pattern and its target is a regular file, so a check that followed
    // links would delete it.
    fs::create_symlink(File("notes"), File("two.reg.Qq11Qq"));
    RemoveStagedLeftovers(state_.path(), names);
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert({"one.reg.Zz99Zz", "two.reg.Qq11Qq"});
    EXPECT_EQ(namesIn(state_.path()), expected) << "only regular files of the leftover shapes go";
}

TEST_F(FileSet, AWholeReadIsBounded)
{
    std::ofstream(File("f")) << "12345";
    // Starts as true so that the false expected below proves the call wrote it.
    bool missing = true;
    EXPECT_EQ(ReadWholeFile(File("f"), 5, &missing), "12345");
    EXPECT_FALSE(missing);
    // The limit is inclusive: five bytes pass with 5, and with 4 the read yields nothing rather
    // than a cut text.
    EXPECT_EQ(ReadWholeFile(File("f"), 4, &missing), std::nullopt);
    // An absent file gives an empty text, not a failure, so the flag is what tells it from an
    // empty file.
    EXPECT_EQ(ReadWholeFile(File("absent"), 4, &missing), "");
    EXPECT_TRUE(missing);
    fs::create_symlink(File("f"), File("link"));
    EXPECT_EQ(ReadWholeFile(File("link"), 5, &missing), std::nullopt);
    EXPECT_FALSE(missing);
}

} // namespace
