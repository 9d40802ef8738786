// The scan host end to end, as a user runs it on either system: the driver
// registered through its own entry point, a network device described by a
// registry text that the system's importer applies, the page scanned over
// TCP from the emulated device into a PNG file, and every row compared with
// the page that the emulator wrote as the one a correct driver delivers; on
// Windows also a feeder job to a named pipe of the test's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "tests/support/command_line_windows.h"
#include "tests/support/pipe_server_end_windows.h"
#include "tests/support/redirected_process_windows.h"
#endif

#include "platform/registry.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"
#include "tests/support/pnm_file.h"
#include "tests/support/scoped_state_folder.h"
#include "tests/support/test_environment.h"
#include "tests/tools/host_programs.h"
#include "tests/tools/page_rows.h"
#include "tests/tools/png_file.h"
#include "tests/tools/pnm_stream.h"
#include "tests/tools/scan_e2e_limits.h"

namespace {

namespace fs = std::filesystem;

// Where an installation describes the devices of the Imaging class.
constexpr char kImagingClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
// An address of the documentation range: a registry that still names it was
// never corrected by the store.
constexpr char kStaleAddress[] = "192.0.2.1";
// The most that the driver's JPEG decoder and the reference one may differ
// by in a sample: their inverse transforms round apart.
constexpr int kJpegTolerance = 8;

// A decoded page file, PNG or PNM.
using Image = PnmImage;

class ScanOverTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        work_ = MakeTestFolder("qv-scan-host-");
        pages_ = MakeTestFolder("qv-scan-pages-", qv::test::EmulatorProcess::SharedTemporaryFolder());
        ASSERT_FALSE(work_.empty() || pages_.empty());
        emulator_.emplace(qv::test::EmulatorOptions{
            .address = address_.text(), .faults = Faults(), .device = "scan2ex", .caps = Caps(),
            .pageDir = pages_.generic_string()});
        // Named after the emulator's address, so that the tests that share a
        // registry (under Wine, the prefix's) never meet in it.
        const int host = qv::test::LoopbackAddress::HostOf(emulator_->address());
        char text[64];
        std::snprintf(text, sizeof text, "%04d", host);
        instance_ = std::string(kImagingClassKey) + "\\" + text;
        std::snprintf(text, sizeof text, "TCP-SCAN-%03d", host);
        device_ = text;
        std::snprintf(text, sizeof text, "{5CA4E2E0-0000-4000-8000-%012d}", host);
        guid_ = text;
        const ProgramRun reg = RunProgram({SCAN_PATH, "--driver", DRIVER_MODULE_PATH, "--register"}, kToolRunTimeout);
        ASSERT_EQ(reg.status, 0) << reg.output;
    }

    // The emulated device's capability shape and faults.
    virtual std::string Caps() const { return "flatbed"; }
    virtual std::vector<std::string> Faults() const { return {}; }

    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, instance_.c_str());
        std::error_code ec;
        for (const fs::path& folder : {work_, pages_})
            if (!folder.empty()) fs::remove_all(folder, ec);
    }

    // Describes the emulated device as a network device, its device data
    // keeping `moreData` (lines of a REGEDIT4 key) as well, through the
    // system's registry importer.
    void Describe(const std::string& moreData)
    {
        const std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + instance_ +
                                 "]\r\n\"CreateFileName\"=\"network scanner\"\r\n\r\n[HKEY_LOCAL_MACHINE\\" + instance_ +
                                 "\\DeviceData]\r\n\"MovraIOType\"=dword:00000005\r\n\"NetworkDeviceID\"=\"" + device_ +
                                 "\"\r\n\"PortNumber\"=\"9500\"\r\n\"ModelString\"=\"emulated\"\r\n" + moreData + "\r\n";
        const fs::path file = work_ / "device.reg";
        std::ofstream(file, std::ios::binary) << text;
        const ProgramRun import = RunProgram(RegistryImportCommand(file), kToolRunTimeout);
        ASSERT_EQ(import.status, 0) << import.output;
    }

    static std::string Value(const char* name, const std::string& value)
    {
        return "\"" + std::string(name) + "\"=\"" + value + "\"\r\n";
    }

    // One page of the device in colour at 100 dots per inch into page.png.
    ProgramRun ScanPage(std::vector<std::string> more = {})
    {
        std::vector<std::string> command = {SCAN_PATH,      "--device",    device_, "--io", "network", "--mode",
                                            "colour",       "--resolution", "100",  "--output", PagePath().string()};
        command.insert(command.end(), more.begin(), more.end());
        return RunProgram(command, kScanRunTimeout);
    }

    fs::path PagePath() const { return work_ / "page.png"; }
    fs::path EmulatorPage(const char* suffix, int number = 1) const
    {
        return pages_ / ("page-1-" + std::to_string(number) + "." + suffix);
    }

    // The registry's PortID of the device now.
    std::string PortId() const
    {
        HKEY key = nullptr;
        const std::string data = instance_ + "\\DeviceData";
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, data.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
        char text[128] = {};
        DWORD size = sizeof text - 1, type = 0;
        const LSTATUS rc = RegQueryValueExA(key, "PortID", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : std::string();
    }

    ScopedStateFolder state_;
    ScopedTimeoutScale scale_{kEmulatorTimeoutScale};
    qv::test::LoopbackAddress address_;
    std::optional<qv::test::EmulatorProcess> emulator_;
    fs::path work_, pages_;
    std::string instance_, device_, guid_;
};

TEST_F(ScanOverTcp, AColourPageArrivesRowForRow)
{
    Describe(Value("PortID", emulator_->address()));
    const ProgramRun run = ScanPage();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("page 1: 1170 rows"), std::string::npos) << run.output;
    const std::optional<Image> got = ReadPng(PagePath());
    ASSERT_TRUE(got) << "not a PNG of the host's kind";
    const Image want = ReadPnm(EmulatorPage("pnm"));
    EXPECT_EQ(want.width, 850) << "the whole letter-size flatbed";
    ExpectSameGeometry(*got, want);
    EXPECT_EQ(FirstDifferentRow(*got, want, 0), -1);
}

TEST_F(ScanOverTcp, AJpegPageMatchesTheReferenceDecoder)
{
    Describe(Value("PortID", emulator_->address()));
    const ProgramRun run = ScanPage({"--compression", "jpeg"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::optional<Image> got = ReadPng(PagePath());
    ASSERT_TRUE(got) << "not a PNG of the host's kind";
    ASSERT_TRUE(fs::exists(EmulatorPage("jpg"))) << "the page travelled as a JFIF stream";
    const fs::path reference = pages_ / "reference.pnm";
    ASSERT_TRUE(DecodeWithReference(EmulatorPage("jpg"), reference, kReferenceDecodeTimeout));
    const Image want = ReadPnm(reference);
    EXPECT_EQ(want.width, ReadPnm(EmulatorPage("pnm")).width);
    ExpectSameGeometry(*got, want);
    EXPECT_EQ(FirstDifferentRow(*got, want, kJpegTolerance), -1);
}

TEST_F(ScanOverTcp, AMovedDeviceIsFoundThroughTheNetworkDeviceStore)
{
    if (const std::optional<std::vector<std::string>> command = NetDeviceStoreRegistrationCommand()) {
        const ProgramRun reg = RunProgram(*command, kToolRunTimeout);
        ASSERT_EQ(reg.status, 0) << reg.output;
    }
    const ProgramRun add = RunProgram({QVNETDEV_PATH, "add", guid_, "-", emulator_->address()}, kToolRunTimeout);
    ASSERT_EQ(add.status, 0) << add.output;
    Describe(Value("PortID", kStaleAddress) + Value("GUID", guid_));
    const ProgramRun run = ScanPage({"--area", "0,0,300,150"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::optional<Image> got = ReadPng(PagePath());
    ASSERT_TRUE(got);
    const Image want = ReadPnm(EmulatorPage("pnm"));
    ExpectSameGeometry(*got, want);
    EXPECT_EQ(FirstDifferentRow(*got, want, 0), -1);
    EXPECT_EQ(PortId(), emulator_->address()) << "the address the store found is kept";
}

// The same device, its page ending after 300 of its 1170 rows.
class ShortPageOverTcp : public ScanOverTcp {
protected:
    std::vector<std::string> Faults() const override { return {"short-page:300"}; }
};

// The file's header, written first with the height the driver announced, is
// written over at the end with the rows the page had, its CRC with it.
TEST_F(ShortPageOverTcp, AShortPageFileTellsTheRowsItHas)
{
    Describe(Value("PortID", emulator_->address()));
    const ProgramRun run = ScanPage();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("page 1: 300 rows"), std::string::npos) << run.output;
    const std::optional<Image> got = ReadPng(PagePath());
    ASSERT_TRUE(got) << "a PNG whose chunks and rows agree with its header";
    const Image want = ReadPnm(EmulatorPage("pnm"));
    EXPECT_EQ(want.height, 300);
    ExpectSameGeometry(*got, want);
    EXPECT_EQ(FirstDifferentRow(*got, want, 0), -1);
}

#ifdef _WIN32
// The same device with a feeder of three sheets.
class FeederOverTcp : public ScanOverTcp {
protected:
    std::string Caps() const override { return "feeder"; }
};

// Room for one write of the scan host: far more than a read's rows of a
// small page.
constexpr DWORD kMessageRoom = 1 << 20;

// A pipe's server takes every open for a connection: the host opens the
// pipe once for the job, and its first connection brings every page.
TEST_F(FeederOverTcp, AFeederJobToANamedPipeComesOverOneConnection)
{
    Describe(Value("PortID", emulator_->address()));
    // Its name asks for PNM.
    const std::string pipe = qv::test::UniquePipeName("scan-pages") + ".pnm";
    qv::test::PipeServerEnd server(pipe);
    ASSERT_TRUE(server.valid());
    ProgramRun run{-1, {}};
    std::thread scan([&] {
        run = RunProgram({SCAN_PATH, "--device", device_, "--io", "network", "--mode", "grey", "--area", "0,0,300,150",
                          "--source", "feeder", "--output", pipe},
                         kScanRunTimeout);
    });
    const DWORD limit = static_cast<DWORD>(std::chrono::milliseconds(kScanRunTimeout).count());
    std::string stream;
    if (server.WaitForClient(limit)) {
        std::vector<char> message(kMessageRoom);
        while (const std::optional<DWORD> n = server.ReadMessage(message.data(), kMessageRoom, limit))
            stream.append(message.data(), *n);
    }
    scan.join();
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<PnmImage> pages = PnmPagesOf(stream);
    ASSERT_EQ(pages.size(), 3u) << "the first connection brings every page: " << stream.size() << " octets";
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const Image want = ReadPnm(EmulatorPage("pnm", page));
        ExpectSameGeometry(pages[page - 1], want);
        EXPECT_EQ(FirstDifferentRow(pages[page - 1], want, 0), -1);
    }
}

// The same device, its packets paced so that a page takes seconds.
class PacedPageOverTcp : public ScanOverTcp {
protected:
    std::vector<std::string> Faults() const override { return {"paced-packets:50"}; }
};

// The console of another process, which this one attaches to in order to
// send it a console event, ignoring the event itself; the test's own console
// is given up for it.
class BorrowedConsole {
public:
    explicit BorrowedConsole(DWORD process)
    {
        FreeConsole();
        attached_ = AttachConsole(process) != FALSE;
        SetConsoleCtrlHandler(nullptr, TRUE);
    }
    ~BorrowedConsole()
    {
        FreeConsole();
        SetConsoleCtrlHandler(nullptr, FALSE);
    }
    BorrowedConsole(const BorrowedConsole&) = delete;
    BorrowedConsole& operator=(const BorrowedConsole&) = delete;

    bool attached() const { return attached_; }

private:
    bool attached_;
};

// Ctrl+C mid-page, once or twice: the tool's console handler cancels the job
// and leaves neither the page nor its temporary file, ends with SIGINT's
// status and says so in one line; the device is free at once. Wine delivers
// Ctrl+C to a process on a console of its own to which the sender attaches
// (it refuses Ctrl+Break, and a console's close is no event a program can
// send).
TEST_F(PacedPageOverTcp, CtrlCMidPageCancelsTheJobAndLeavesNothingBehind)
{
    Describe(Value("PortID", emulator_->address()));
    struct Case {
        int presses;
        const char* says;
    };
    const Case cases[] = {
        {1, "scan: interrupted (Ctrl+C)"},
        {2, "scan: interrupted (Ctrl+C); a second interrupt (Ctrl+C) ended it at once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        const fs::path folder = work_ / ("presses-" + std::to_string(c.presses));
        fs::create_directory(folder);
        const fs::path messages = work_ / "messages";
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        const HANDLE output = CreateFileW(messages.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(output, INVALID_HANDLE_VALUE);
        const std::string command = qv::test::CommandLine({SCAN_PATH, "--device", device_, "--io", "network", "--mode",
                                                           "grey", "--output", (folder / "page.png").string()});
        HANDLE process = nullptr;
        const bool started = qv::test::StartRedirected(command, output, output, process, nullptr, CREATE_NEW_CONSOLE);
        CloseHandle(output);
        ASSERT_TRUE(started);
        const size_t before = emulator_->traceLines().size();
        // Whether a line since the scan began starts with `prefix` and has
        // `field` as its fourth field (a packet's number).
        const auto traced = [&](const std::string& prefix, const std::string& field) {
            const std::vector<std::string> lines = emulator_->traceLines();
            return std::any_of(lines.begin() + std::min(before, lines.size()), lines.end(), [&](const std::string& l) {
                std::istringstream in(l);
                std::string word, fourth;
                in >> word >> word >> word >> fourth;
                return l.starts_with(prefix) && (field.empty() || fourth == field);
            });
        };
        for (int i = 0; i < 600 && !traced("packet ", "5"); ++i) Sleep(50);
        {
            BorrowedConsole console(GetProcessId(process));
            EXPECT_TRUE(console.attached());
            for (int press = 0; press < c.presses; ++press) {
                EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
                Sleep(100);
            }
        }
        const DWORD ended = WaitForSingleObject(process, static_cast<DWORD>(std::chrono::milliseconds(kScanRunTimeout).count()));
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        if (ended != WAIT_OBJECT_0) TerminateProcess(process, 1);
        CloseHandle(process);
        std::ifstream in(messages, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(code, 130u) << text;
        EXPECT_NE(text.find(std::string(c.says) + "\r\n"), std::string::npos) << "a line of its own: " << text;
        EXPECT_EQ(text.find("page 1:"), std::string::npos) << text;
        EXPECT_TRUE(fs::is_empty(folder)) << "neither the page nor its temporary file";
        if (c.presses == 1) {
            EXPECT_TRUE(traced("cancel ", "")) << "the job is cancelled";
        }
        const ProgramRun again = ScanPage({"--area", "0,0,300,150", "--wait", "100"});
        EXPECT_EQ(again.status, 0) << "the device is free at once: " << again.output;
    }
}
#endif

}  // namespace
