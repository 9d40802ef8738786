/*
 * Runs the ORB's command-line parser on real argument vectors and checks what it leaves behind:
 * the arguments kept, the option list and the list of initial references. Both lists outlive a
 * test, so the fixture empties them and starts the core module before each one, and ends the
 * module afterwards. The module callback takes 0 to start, 1 to end and 2 to print the option
 * help. Tests of code that ends the process run it in a child process and check how the child
 * ended.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/startup/core_module.h"
#include "broker/transport/startup/initial_ref_list.h"
#include "broker/transport/startup/orb_interrupt_handler.h"
#include "broker/transport/startup/orb_option_parser.h"
#include "broker/transport/startup/orb_options.h"

namespace {

// Parses `args` (argument 0 first) and answers the arguments kept.
std::vector<std::string> parse(std::vector<std::string> args)
{
    // The pointers lead into `args`, which is taken by value so that the parser gets writable
    // characters. There is no closing null pointer as in main's argv, so the count alone bounds
    // the vector.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    int argc = static_cast<int>(argv.size());
    parseOrbOptions(&argc, argv.data());
    // The parser moves the kept arguments to the front and lowers the count, so the first argc
    // pointers are the result.
    return std::vector<std::string>(argv.begin(), argv.begin() + argc);
}

std::string option(const char* key)
{
    // An unset option answers null and a define without a value answers an empty string. The
    // marker keeps the two apart.
    const char* value = OptionList_get(_Nembro_String(key));
    return value == nullptr ? "<unset>" : value;
}

class OrbOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        OptionList_clear();
        InitialRefList_clear();
        coreModuleCallback(0);  // the reports need the core's module
    }
    // The references go as the broker's shutdown lets them go, before the
    // profile tables they hold.
    void TearDown() override { coreModuleCallback(1); }
};

TEST_F(OrbOptions, DefinesAreConsumedAndEverythingElseKeptInOrder)
{
    EXPECT_EQ(parse({"prog", "-DZR_DOMAIN=lab", "x", "-DFLAG", "y", "-DK=1", "-DK=a=b"}),
              (std::vector<std::string>{"prog", "x", "y"}));
    EXPECT_EQ(option("ZR_DOMAIN"), "lab");
    // A define without '=' counts as set, with an empty value.
    EXPECT_EQ(option("FLAG"), "");
    EXPECT_EQ(option("K"), "a=b");  // a later setting replaces, and only the first '=' splits
    EXPECT_EQ(option("x"), "<unset>");
}

TEST_F(OrbOptions, DoubleDashEndsTheOptionsAndKeepsTheRest)
{
    // The "--" itself is kept too, and the define behind it sets nothing.
    EXPECT_EQ(parse({"prog", "a", "--", "-DX=1", "b"}),
              (std::vector<std::string>{"prog", "a", "--", "-DX=1", "b"}));
    EXPECT_EQ(option("X"), "<unset>");
}

TEST_F(OrbOptions, InitialReferencesTakeANameAndAReferenceOrAFile)
{
    // A reference with one profile of a tag that no factory claims.
    _IOP_EncapsOutStream out(256);
    _Nembro_String type("IDL:Device:1.0");
    out.write(type);
    // One profile follows: its tag, the length of its body, and the body's single octet.
    out.write_ulong(1);
    out.write_ulong(0x4242);
    out.write_ulong(1);
    out.write_octet(7);
    const std::string ior = "root=IOR:" + std::string(out.to_octet_seq().to_hex().c_str());

    // Both options name "root", so the reference and the file must meet in one entry. The
    // malformed reference still makes an entry for "bad", but with a nil object.
    EXPECT_EQ(parse({"prog", "-initialIOR", ior, "-initialIORFile", "root=/tmp/root.ior", "-initialIOR",
                     "bad=nonsense"}),
              (std::vector<std::string>{"prog"}));
    InitialRefEntry* root = InitialRefList_find(_Nembro_String("root"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object._is_nil(), 0);
    EXPECT_STREQ(root->file.c_str(), "/tmp/root.ior");
    InitialRefEntry* bad = InitialRefList_find(_Nembro_String("bad"));
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->object._is_nil(), 1);
}

TEST_F(OrbOptions, InitialReferenceWithoutNameIsReportedAndSkipped)
{
    // The option and its improper argument are consumed in each case, while the "z" behind them
    // stays. A missing argument is reported as empty text, and percent signs must come out
    // unchanged, so the argument cannot serve as a print format.
    struct Case {
        std::vector<std::string> args;
        const char* report;
        std::vector<std::string> kept;
    } cases[] = {
        {{"prog", "-initialIOR", "Name", "z"}, "Improper -initialIOR arg: 'Name'", {"prog", "z"}},
        {{"prog", "-initialIORFile", "Name"}, "Improper -initialIORFile arg: 'Name'", {"prog"}},
        {{"prog", "-initialIORFile"}, "Improper -initialIORFile arg: ''", {"prog"}},
        {{"prog", "-initialIOR", "100%d%s"}, "Improper -initialIOR arg: '100%d%s'", {"prog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(parse(c.args), c.kept);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.report), std::string::npos) << printed;
        EXPECT_NE(printed.find("Module YTA"), std::string::npos) << printed;
        EXPECT_EQ(InitialRefList_find(_Nembro_String("Name")), nullptr);
    }
}

TEST_F(OrbOptions, NoArgumentsAreLeftAsTheyAre)
{
    // There is not even an argument 0 here, so the parser must not read the null vector.
    int argc = 0;
    parseOrbOptions(&argc, nullptr);
    EXPECT_EQ(argc, 0);
}

TEST_F(OrbOptions, QuestionMarkPrintsTheHelpAndEndsTheProcessWithZero)
{
    // The exit ends only the child process. The empty pattern accepts whatever the child writes to
    // stderr.
    EXPECT_EXIT(parse({"prog", "-?"}), ::testing::ExitedWithCode(0), "");
}

TEST(CoreModule, PrintsItsOptionHelp)
{
    ::testing::internal::CaptureStdout();
    coreModuleCallback(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\n  Ostik Core options\n"
              "    -?            to display this usage information\n"
              "    -DIOR_DIRECTORY=<shared directory>\n"
              "                  to specify the shared directory for storing IORs\n"
              "\n");
}

TEST(CoreModule, RegistersItsErrorModuleOncePerProcess)
{
    // The id must survive an end and a new start: a second registration would show as a different
    // id.
    coreModuleCallback(0);
    const int32_t id = coreErrorModuleId();
    EXPECT_GE(id, 0);
    coreModuleCallback(1);
    coreModuleCallback(0);
    EXPECT_EQ(coreErrorModuleId(), id);
}

// _Exit ends the child at once, without exit handlers. Code 7 can then only mean that this handler
// ran.
extern "C" void hostHandler(int) { std::_Exit(7); }

// Never a success that the host did not choose: the host's parent sees the
// interrupt as the signal's default shows it.
TEST(InterruptHandler, EndsTheProcessAsTheDefaultWouldWhereTheHostSetNone)
{
#ifdef _WIN32
    // The Windows C runtime answers an unhandled SIGINT by ending the process with code 3.
    // Elsewhere the signal itself kills the process, and the parent sees no exit code at all.
    const auto interrupted = ::testing::ExitedWithCode(3);
#else
    const auto interrupted = ::testing::KilledBySignal(SIGINT);
#endif
    // The default is set inside the child, so the outcome does not depend on a disposition
    // inherited from whatever started the tests.
    EXPECT_EXIT(
        {
            std::signal(SIGINT, SIG_DFL);
            installOrbInterruptHandler();
            std::raise(SIGINT);
        },
        interrupted, "");
}

TEST(InterruptHandler, LeavesTheHostsOwnHandlerInPlace)
{
    // The host's handler is set before the broker's is installed. If the install replaced it, the
    // child would not end with 7.
    EXPECT_EXIT(
        {
            std::signal(SIGINT, hostHandler);
            installOrbInterruptHandler();
            std::raise(SIGINT);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
