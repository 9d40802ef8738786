/*
 * Checks that StateFolder takes a non-empty QVAIO_ROOT as it stands, else XDG_STATE_HOME plus
 * "qvaio", else HOME plus ".local/state/qvaio". Guards set or clear the three variables for one
 * row and put them back before the next.
 */
#include "platform/state_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or clears one variable for the test's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // Copied before the change, since setenv may overwrite what getenv points to; nullopt
        // means the variable was unset.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(StateFolder, RootWinsThenXdgThenHome)
{
    struct Case { const char* name; const char* root; const char* xdg; const char* home; const char* expected; };
    const Case cases[] = {
        {"root set", "/srv/qv", "/x", "/h", "/srv/qv"},
        {"empty root falls through", "", "/x", "/h", "/x/qvaio"},
        {"xdg", nullptr, "/x", "/h", "/x/qvaio"},
        {"home", nullptr, nullptr, "/h", "/h/.local/state/qvaio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv root("QVAIO_ROOT", c.root), xdg("XDG_STATE_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(StateFolder(), std::filesystem::path(c.expected));
    }
}

} // namespace
