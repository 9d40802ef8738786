#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/scoped_state_folder.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class FileSet : public ::testing::Test {
protected:
    fs::path File(const char* name) const { return state_.path() / name; }

    ScopedStateFolder state_;
};

TEST_F(FileSet, LeftoversOfEveryNamedFileGoInOnePass)
{
    const std::string_view names[] = {"one.reg", "two.reg"};
    const char* const removed[] = {"one.reg.Ab12Cd", "two.reg.x9Y8z7"};
    const char* const kept[] = {"one.reg", "one.reg.longer-name", "one.regXAb12Cd", "three.reg.Ab12Cd", "notes"};
    for (const char* name : removed) std::ofstream(File(name)) << "x";
    for (const char* name : kept) std::ofstream(File(name)) << "x";
    fs::create_directory(File("one.reg.Zz99Zz"));
    fs::create_symlink(File("notes"), File("two.reg.Qq11Qq"));
    RemoveStagedLeftovers(state_.path(), names);
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert({"one.reg.Zz99Zz", "two.reg.Qq11Qq"});
    EXPECT_EQ(namesIn(state_.path()), expected) << "only regular files of the leftover shapes go";
}

TEST_F(FileSet, AWholeReadIsBounded)
{
    std::ofstream(File("f")) << "12345";
    bool missing = true;
    EXPECT_EQ(ReadWholeFile(File("f"), 5, &missing), "12345");
    EXPECT_FALSE(missing);
    EXPECT_EQ(ReadWholeFile(File("f"), 4, &missing), std::nullopt);
    EXPECT_EQ(ReadWholeFile(File("absent"), 4, &missing), "");
    EXPECT_TRUE(missing);
    fs::create_symlink(File("f"), File("link"));
    EXPECT_EQ(ReadWholeFile(File("link"), 5, &missing), std::nullopt);
    EXPECT_FALSE(missing);
}

} // namespace
