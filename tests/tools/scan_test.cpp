// The host program as a user runs it: the driver registered in the test's
// state folder, a device described in its registry, and the program's exit
// status, messages and files for a page, a feeder and duplex job, pages that
// never end or end short, outputs of every kind and outputs that fail, a
// reader that hangs up, a missing, busy or unfit device and a registry that
// cannot be read; and the program's peak memory for a large page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/device_class_key.h"
#include "platform/dll_entry_points.h"
#include "platform/machine_lock.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/driver_library.h"
#include "tests/support/emulator_process.h"
#include "tests/support/emulator_trace.h"
#include "tests/support/foreign_account.h"
#include "tests/support/loopback_address.h"
#include "tests/support/pnm_file.h"
#include "tests/support/scoped_state_folder.h"
#include "tests/tools/png_file.h"
#include "tests/tools/pnm_stream.h"
#include "toolkit.h"
#include "tools/scan/device_lock_name.h"
#include "tools/scan/interruption.h"

namespace {

namespace fs = std::filesystem;

struct ScanRun {
    int status;
    std::string text;  // standard output and error together
};

// The window of the small pages: 100 by 50 pixels at 100 dots per inch.
constexpr char kSmallWindow[] = " --mode grey --area 0,0,300,150";
// The network device's name, which the driver matches NetworkDeviceID against.
constexpr char kNetworkName[] = "TOOL-SCANNER";
// The most memory a scan may hold at its peak, whatever the page's size: a
// read's rows, the compressor's state and output, the driver's and the
// process's own.
constexpr long kPeakBytesBound = 24L << 20;
// How long a scan of a small page may take before the test stops it.
constexpr auto kScanLimit = std::chrono::seconds(60);

ScanRun Scan(const std::string& args, const std::string& redirect = " 2>&1")
{
    const std::string command = std::string(SCAN_PATH) + " " + args + redirect;
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char chunk[4096];
    size_t n = 0;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The image of PNM octets, as ReadPnm reads a file.
PnmImage PnmOf(const std::string& octets, const fs::path& scratch)
{
    std::ofstream(scratch, std::ios::binary) << octets;
    return ReadPnm(scratch);
}

// The names in `folder`.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void SetText(const std::string& key, const char* name, const std::string& text)
{
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, text.c_str(),
                              static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
}

void SetDword(const std::string& key, const char* name, DWORD value)
{
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

// The scan host run with `args`, its output dropped; its exit status and
// the most memory it held (ru_maxrss), in octets.
struct MeasuredRun {
    int status = -1;
    long peakBytes = 0;
};

MeasuredRun MeasureScan(const std::vector<std::string>& args)
{
    std::vector<std::string> words = {SCAN_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    MeasuredRun run;
    int status = 0;
    struct rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakBytes = usage.ru_maxrss * 1024L;  // Linux counts it in KiB
    return run;
}

// The scan host started with `args`, its standard output onto `out` and
// its messages into `messages`, the signals as a shell leaves them, but for
// `ignored` (when not 0), which it is started to ignore, as nohup does.
pid_t StartScan(const std::vector<std::string>& args, int out, const fs::path& messages, int ignored = 0)
{
    std::vector<std::string> words = {SCAN_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int err = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (ignored) signal(ignored, SIG_IGN);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err);
    return pid;
}

// The exit status of the scan `pid`, which is stopped when it has not ended
// within `limit`; -1 for one that a signal ended or that was stopped.
int WaitForScan(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A capability shape of the emulator's own: its built-in `base` changed by a
// line of Python (`shape` at hand).
std::string ShapeFile(const fs::path& folder, const std::string& base, const std::string& change)
{
    const fs::path out = folder / "shape.json";
    const std::string script = "import copy, json, sys; sys.path.insert(0, '" QV_PROJECT_ROOT "'); "
                               "from tools.emulator import capability_shapes as s; "
                               "shape = copy.deepcopy(s." + base + "); " + change +
                               "; json.dump(shape, open('" + out.string() + "', 'w'))";
    const std::string cmd = std::string(QV_PYTHON) + " -c \"" + script + "\"";
    if (std::system(cmd.c_str()) != 0) return {};
    return out.string();
}

// How the emulated device is reached and what it does.
struct DeviceSetup {
    bool usb = true;
    std::string caps = "flatbed";
    std::vector<std::string> faults{};
    bool keepPages = true;  // the emulator writes each page it sends into pages_
};

const char* TransportName(bool usb) { return usb ? "over USB" : "over TCP"; }

class ScanTool : public ::testing::Test {
protected:
    ScanTool()
    {
        ::setenv("QVAIO_LOCK_FOLDER", (state_.path() / "locks").c_str(), 1);
        fs::create_directory(pages_);
        StartDevice({});
    }
    ~ScanTool() override { ::unsetenv("QVAIO_LOCK_FOLDER"); }

    // A fresh emulator, described as the one device of the registry.
    void StartDevice(const DeviceSetup& d)
    {
        emulator_.reset();
        for (const auto& entry : fs::directory_iterator(pages_)) fs::remove(entry.path());
        const std::string instance = DeviceClassKeyPath(&GUID_DEVCLASS_IMAGE) + "\\0000";
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, instance.c_str());
        emulator_.emplace(qv::test::EmulatorOptions{.address = address_.text(), .usb = d.usb, .faults = d.faults,
                                                    .device = "scan2ex", .caps = d.caps,
                                                    .pageDir = d.keepPages ? pages_.string() : ""});
        if (d.usb) {
            SetText(instance, "CreateFileName", emulator_->usbPath());
            device_ = emulator_->usbPath();
            io_ = "usb";
            return;
        }
        const std::string data = instance + "\\DeviceData";
        SetText(instance, "CreateFileName", "network scanner");
        SetDword(data, "MovraIOType", 5);
        SetText(data, "NetworkDeviceID", kNetworkName);
        SetText(data, "PortID", emulator_->address());
        SetText(data, "PortNumber", std::to_string(emulator_->rootPort()));
        device_ = kNetworkName;
        io_ = "network";
    }

    std::string DeviceArgs() const { return "--device '" + device_ + "' --io " + io_; }

    void Register() { ASSERT_EQ(Scan(std::string("--driver ") + DRIVER_MODULE_PATH + " --register").status, 0); }

    // Runs `whileHeld` while this process holds the device through the
    // driver, as another scan would, and lets it go after.
    template <class WhileHeld>
    void HoldingTheDevice(WhileHeld whileHeld)
    {
        HMODULE module = LoadDriverLibrary(DRIVER_MODULE_PATH);
        ASSERT_TRUE(module);
        {
            auto get = reinterpret_cast<decltype(&DllGetClassObject)>(GetProcAddress(module, "DllGetClassObject"));
            ComPtr<IClassFactory> factory;
            ComPtr<IScanner> scanner;
            ASSERT_EQ(get(CLSID_scanner, IID_IClassFactory, reinterpret_cast<void**>(factory.put())), S_OK);
            ASSERT_EQ(factory->CreateInstance(nullptr, IID_IScanner, reinterpret_cast<void**>(scanner.put())), S_OK);
            std::u16string name(device_.begin(), device_.end());
            DWORD session = 0, code = 0;
            ASSERT_EQ(scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()), 1, &session, &code), S_OK);
            ASSERT_EQ(scanner->LockScanner(session, 0, 1000, &code), S_OK) << code;
            whileHeld();
            scanner->UnlockScanner(session, &code);
            scanner->CloseScannerSession(session, &code);
        }
        FreeLibrary(module);
    }

    // Page `number` of the emulator's first job, as a correct driver delivers it.
    PnmImage EmulatorPage(int number) const
    {
        return ReadPnm(pages_ / ("page-1-" + std::to_string(number) + ".pnm"));
    }

    bool Submitted() const
    {
        for (const std::string& line : emulator_->traceLines())
            if (line.find(" SubmitJob ") != std::string::npos) return true;
        return false;
    }

    ScopedStateFolder state_;
    ScopedTimeoutScale scale_{kEmulatorTimeoutScale};
    qv::test::LoopbackAddress address_;
    fs::path pages_ = state_.path() / "pages";
    std::optional<qv::test::EmulatorProcess> emulator_;
    std::string device_, io_;
};

// Every row of `got` is the row of `want`.
void ExpectSamePage(const PnmImage& got, const PnmImage& want)
{
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.components, want.components);
    ASSERT_EQ(got.samples.size(), want.samples.size());
    ASSERT_GT(want.width, 0);
    const size_t stride = size_t(want.width) * want.components;
    for (size_t y = 0; y < size_t(want.height); ++y)
        ASSERT_TRUE(std::equal(got.samples.begin() + y * stride, got.samples.begin() + (y + 1) * stride,
                               want.samples.begin() + y * stride))
            << "row " << y;
}

TEST_F(ScanTool, ScansAPageIntoAFileOfTheNamedFormat)
{
    EXPECT_EQ(Scan("--help").status, 0);
    EXPECT_NE(Scan("--help").text.find("--source flatbed|feeder|duplex"), std::string::npos);
    EXPECT_NE(Scan("--help").text.find("(default 60000)"), std::string::npos) << "a queue of scans is waited for";
    EXPECT_EQ(Scan(DeviceArgs()).status, 1) << "nothing registered yet";
    ASSERT_EQ(Scan(std::string("--driver ") + DRIVER_MODULE_PATH + " --register").status, 0);
    const ScanRun list = Scan("--list");
    EXPECT_NE(list.text.find(device_), std::string::npos) << list.text;

    struct Case {
        const char* area;
        int width, height;  // at the default 100 dots per inch
    };
    const Case cases[] = {
        {" --area 0,0,300,150", 100, 50},
        {"", 850, 1170},  // the whole letter-size flatbed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        const fs::path out = state_.path() / "page.pnm";
        const ScanRun run = Scan(DeviceArgs() + " --mode grey" + c.area + " --output '" + out.string() + "'");
        ASSERT_EQ(run.status, 0) << run.text;
        std::ifstream f(out, std::ios::binary);
        std::string magic;
        int width = 0, height = 0;
        f >> magic >> width >> height;
        EXPECT_EQ(magic, "P5");
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_NE(run.text.find("page 1: "), std::string::npos) << "a plain line when not on a terminal";
    }
}

TEST_F(ScanTool, AMissingOrBusyDeviceEndsWithTheErrorsName)
{
    ASSERT_EQ(Scan(std::string("--driver ") + DRIVER_MODULE_PATH + " --register").status, 0);
    const ScanRun missing = Scan("--device NOWHERE-1 --io usb");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.text.find("the registry describes no device named NOWHERE-1"), std::string::npos)
        << missing.text;
    EXPECT_NE(missing.text.find(device_), std::string::npos) << "the devices it does describe: " << missing.text;
    EXPECT_EQ(missing.text.find("locking the device failed"), std::string::npos) << missing.text;

    // Another user holds the device: this process, through the driver.
    HoldingTheDevice([&] {
        const ScanRun busy = Scan(DeviceArgs() + " --wait 100");
        EXPECT_EQ(busy.status, 1);
        EXPECT_NE(busy.text.find("TERR_SCANNER_LOCK_FAILED"), std::string::npos) << busy.text;
        EXPECT_NE(busy.text.find("another scan holds the device; it was waited for 0.1 s"), std::string::npos)
            << busy.text;
    });
}

TEST_F(ScanTool, ALockFolderOfAnotherUserIsRefusedByName)
{
    if (!CanActAsForeignAccount()) GTEST_SKIP() << "needs an account to hand the folder to";
    ASSERT_EQ(Scan(std::string("--driver ") + DRIVER_MODULE_PATH + " --register").status, 0);
    const fs::path foreign = state_.path() / "foreign-locks";
    fs::create_directory(foreign);
    ASSERT_EQ(chown(foreign.c_str(), kForeignUid, kForeignGid), 0);
    ASSERT_EQ(chmod(foreign.c_str(), 01777), 0);
    ::setenv("QVAIO_LOCK_FOLDER", foreign.c_str(), 1);
    const ScanRun run = Scan(DeviceArgs() + " --wait 100");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.text.find("the lock folder " + foreign.string() + " belongs to another user"), std::string::npos)
        << run.text;
    EXPECT_NE(run.text.find("TERR_SCANNER_LOCK_FAILED"), std::string::npos) << run.text;
    EXPECT_EQ(run.text.find("another scan holds the device"), std::string::npos) << "the folder is the cause";
}

// The scan host run by the account `uid` rather than root, its output
// captured; exit status 126 when that account cannot run it at all.
ScanRun ScanAs(uid_t uid, gid_t gid, std::vector<std::string> words)
{
    words.insert(words.begin(), SCAN_PATH);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {-1, {}};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        if (setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0) execv(argv[0], argv.data());
        _exit(126);
    }
    close(out[1]);
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return {-1, text};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// A holder of another account's that died left the device's lock file,
// which nobody else but root may remove: the scan names the file and its
// owner instead of a holder it never waited for.
TEST_F(ScanTool, ALockFileThatAnotherUserLeftIsNamedWithItsOwner)
{
    if (!CanActAsForeignAccount()) GTEST_SKIP() << "needs two other accounts: one that left the file, one that scans";
    Register();
    const fs::path locks = state_.path() / "locks";
    // The device's lock file, as the driver makes it while it holds the device.
    std::vector<std::string> held;
    HoldingTheDevice([&] { held = Names(locks); });
    ASSERT_EQ(held.size(), 1u);
    const fs::path file = locks / held[0];

    struct Case {
        const char* name;
        uid_t owner, scanner;
        gid_t scannerGroup;
        const char* ownerName;  // as the message gives it
    };
    const Case cases[] = {
        {"an account with a name", kForeignUid, kSecondForeignUid, kSecondForeignGid, "nobody"},
        {"an account with only a number", kSecondForeignUid, kForeignUid, kForeignGid, "65533"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scanning account's own state folder, in root's lock folder.
        for (const auto& entry : fs::recursive_directory_iterator(state_.path()))
            ASSERT_EQ(lchown(entry.path().c_str(), c.scanner, c.scannerGroup), 0);
        ASSERT_EQ(chown(state_.path().c_str(), c.scanner, c.scannerGroup), 0);
        ASSERT_EQ(chown(locks.c_str(), 0, 0), 0);
        { std::ofstream{file}; }
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);

        const ScanRun run = ScanAs(c.scanner, c.scannerGroup, {"--device", device_, "--io", io_, "--wait", "100",
                                                                  "--output", (state_.path() / "page.pnm").string()});
        if (run.status == 126) GTEST_SKIP() << "the other account cannot run the scan host from this build";
        EXPECT_EQ(run.status, 1) << run.text;
        EXPECT_NE(run.text.find("TERR_SCANNER_LOCK_FAILED"), std::string::npos) << run.text;
        EXPECT_NE(run.text.find("the device's lock file " + file.string() + " was made by another user (" +
                                c.ownerName + "), and only that user or root can remove it"),
                  std::string::npos)
            << run.text;
        EXPECT_EQ(run.text.find("another scan holds the device"), std::string::npos) << "nothing held it";
        EXPECT_TRUE(fs::exists(file)) << "nobody but its owner or root removes it";
    }
}

// A file of the user's under the name is replaced by a new one; a link or a
// file of another user's is refused before the scan, and nothing is written
// through either.
TEST_F(ScanTool, TheOutputReplacesOnlyTheUsersOwnFileAndNeverWritesThrough)
{
    Register();
    const fs::path shared = state_.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const fs::path victim = state_.path() / "victim";
    { std::ofstream(victim) << "the user's own file"; }
    enum Planted { kOwnFileOpenToAll, kLink, kForeignFile };
    struct Case {
        const char* name;
        Planted planted;
        const char* refusal;  // null: the page replaces it
    };
    const Case cases[] = {
        {"the user's own file, open to all", kOwnFileOpenToAll, nullptr},
        {"a planted link", kLink, "it is a symbolic link, which is neither followed nor replaced"},
        {"a file another user planted", kForeignFile, "it is a file of another user's, which is not replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.planted == kForeignFile && !CanActAsForeignAccount()) continue;
        StartDevice({});
        const fs::path out = shared / "page.pnm";
        fs::remove(out);
        if (c.planted == kLink) {
            fs::create_symlink(victim, out);
        } else {
            { std::ofstream(out) << "planted"; }
            ASSERT_EQ(chmod(out.c_str(), 0666), 0);
            if (c.planted == kForeignFile) {
                ASSERT_EQ(chown(out.c_str(), kForeignUid, kForeignGid), 0);
            }
        }
        struct stat before{};
        ASSERT_EQ(lstat(out.c_str(), &before), 0);
        const ScanRun run = Scan(DeviceArgs() + kSmallWindow + " --output " + Quoted(out));
        struct stat after{};
        ASSERT_EQ(lstat(out.c_str(), &after), 0);
        if (c.refusal) {
            EXPECT_EQ(run.status, 1) << run.text;
            EXPECT_NE(run.text.find("cannot write " + out.string() + ": " + c.refusal), std::string::npos) << run.text;
            EXPECT_EQ(after.st_ino, before.st_ino) << "what was planted stays as it was";
            EXPECT_FALSE(Submitted()) << "the name is refused before the scan";
        } else {
            ASSERT_EQ(run.status, 0) << run.text;
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_NE(after.st_ino, before.st_ino) << "a new file, not the old one";
            EXPECT_EQ(after.st_mode & 0002, 0u) << "not writable by others";
            ExpectSamePage(ReadPnm(out), EmulatorPage(1));
        }
        EXPECT_EQ(FileText(victim), "the user's own file");
        EXPECT_EQ(Names(shared), std::vector<std::string>{"page.pnm"}) << "no temporary file is left";
    }
}

// A name that cannot take a page is refused before the scan starts.
TEST_F(ScanTool, AnOutputThatCannotBeWrittenIsRefusedBeforeTheScan)
{
    Register();
    const fs::path folder = state_.path() / "a-folder.png";
    fs::create_directory(folder);
    struct Case {
        fs::path output;
        const char* refusal;
    };
    const Case cases[] = {
        {folder, ": it is a folder"},
        {state_.path() / "missing" / "page.png", ": no file can be made in its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.string());
        const ScanRun run = Scan(DeviceArgs() + kSmallWindow + " --output " + Quoted(c.output));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.text.find("cannot write " + c.output.string() + c.refusal), std::string::npos) << run.text;
        EXPECT_EQ(run.text.find("page 1:"), std::string::npos) << run.text;
        EXPECT_FALSE(Submitted()) << "no page was scanned";
    }
}

// A device or a FIFO that exists is written as it is, and "-" is the
// standard output: the node stays, nothing is made beside it, and the page
// arrives whole.
TEST_F(ScanTool, ADeviceAFifoAndTheStandardOutputAreWrittenAsTheyAre)
{
    Register();
    const fs::path folder = state_.path() / "targets";
    fs::create_directory(folder);

    // A null device of the test's own, as /dev/null is.
    const fs::path null = folder / "null";
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        struct stat before{};
        ASSERT_EQ(lstat(null.c_str(), &before), 0);
        for (const char* source : {"flatbed", "feeder"}) {
            SCOPED_TRACE(source);
            StartDevice({.caps = std::string(source) == "feeder" ? "feeder" : "flatbed"});
            const ScanRun run = Scan(DeviceArgs() + kSmallWindow + " --source " + source + " --output " + Quoted(null));
            ASSERT_EQ(run.status, 0) << run.text;
            EXPECT_NE(run.text.find("page 1: 50 rows to " + null.string()), std::string::npos) << run.text;
            struct stat after{};
            ASSERT_EQ(lstat(null.c_str(), &after), 0);
            EXPECT_TRUE(S_ISCHR(after.st_mode)) << "the device node stays";
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            EXPECT_EQ(Names(folder), std::vector<std::string>{"null"}) << "every page went to the device";
        }
        fs::remove(null);
    } else {
        std::cout << "[ SKIPPED ] a null device: mknod is not permitted here (" << std::strerror(errno) << ")\n";
    }

    // A FIFO, read by another thread as it is written; its name asks for PNM.
    StartDevice({});
    const fs::path fifo = folder / "pipe.pnm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        piped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const ScanRun run = Scan(DeviceArgs() + kSmallWindow + " --output " + Quoted(fifo));
    reader.join();
    ASSERT_EQ(run.status, 0) << run.text;
    struct stat st{};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays";
    EXPECT_EQ(Names(folder), std::vector<std::string>{"pipe.pnm"});
    ExpectSamePage(PnmOf(piped, state_.path() / "piped.pnm"), EmulatorPage(1));

    // The standard output, piped: PNM whatever the name, messages apart.
    StartDevice({});
    const ScanRun out = Scan(DeviceArgs() + kSmallWindow + " --output -", " 2>/dev/null");
    ASSERT_EQ(out.status, 0);
    ExpectSamePage(PnmOf(out.text, state_.path() / "stdout.pnm"), EmulatorPage(1));
}

// A write that fails is an error like any other, with the system's reason:
// a reader that hangs up early (before the first row, or after a few octets
// of a page far larger than a pipe holds) or a full device. The job is
// stopped on the device and the device left free: another scan locks it at
// once, and no lock file is left behind.
TEST_F(ScanTool, AFailedWriteStopsTheJobAndFreesTheDevice)
{
    Register();
    enum Reader { kHangsUpAtOnce, kHangsUpAfterAFewOctets, kFullDevice };
    struct Case {
        const char* name;
        Reader reader;
        const char* says;
    };
    const Case cases[] = {
        {"a reader that hangs up before the first write", kHangsUpAtOnce,
         "scan: cannot write standard output: Broken pipe"},
        {"a reader that hangs up after a few octets", kHangsUpAfterAFewOctets,
         "scan: cannot write standard output: Broken pipe"},
        {"a full device", kFullDevice, "scan: cannot write /dev/full: No space left on device"},
    };
    const fs::path locks = state_.path() / "locks";
    const fs::path messages = state_.path() / "messages";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartDevice({.keepPages = false});
        // A grey page of the whole flatbed: 994500 octets.
        std::vector<std::string> args = {"--device", device_, "--io", io_, "--mode", "grey", "--output", "-"};
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        if (c.reader == kFullDevice) args.back() = "/dev/full";
        const pid_t pid = StartScan(args, ends[1], messages);
        ASSERT_GT(pid, 0);
        close(ends[1]);
        if (c.reader == kHangsUpAfterAFewOctets) {
            char few[1000];
            size_t got = 0;
            pollfd readable{ends[0], POLLIN, 0};
            while (got < sizeof few && poll(&readable, 1, 30000) == 1) {
                const ssize_t n = read(ends[0], few + got, sizeof few - got);
                if (n <= 0) break;
                got += size_t(n);
            }
            EXPECT_EQ(got, sizeof few) << "the page began";
        }
        if (c.reader != kFullDevice) close(ends[0]);
        const int status = WaitForScan(pid, kScanLimit);
        if (c.reader == kFullDevice) close(ends[0]);
        const std::string text = FileText(messages);
        EXPECT_EQ(status, 1) << "-1: ended by a signal; " << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        const std::vector<std::string> trace = emulator_->traceLines();
        EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
            return line.starts_with("cancel 1 accepted");
        })) << "the job is stopped on the device";
        EXPECT_TRUE(!fs::exists(locks) || Names(locks).empty()) << "no lock file is left";
        const ScanRun again = Scan(DeviceArgs() + kSmallWindow + " --wait 100 --output " +
                                   Quoted(state_.path() / "again.pnm"));
        EXPECT_EQ(again.status, 0) << "the device is free at once: " << again.text;
    }
}

// The gap between the packets of a paced page: a grey page of the whole
// flatbed (61 packets) then takes three seconds, long enough to be cut into
// at will, and a cancel is answered within one gap.
constexpr char kPacedPackets[] = "paced-packets:50";
// Packets of the page that leave before the test cuts into it: the page has
// begun, on the output too, and is far from its end.
constexpr char kMidPagePacket[] = "packet 1 1 5 ";
// How long past the watcher's bound a scan that ends by it may take: its own
// start and the test's polling.
constexpr auto kBoundSlack = std::chrono::seconds(3);

// Whether a line of the emulator's trace begins with `prefix` within a few
// seconds.
bool TraceLineBegins(const qv::test::EmulatorProcess& emulator, const std::string& prefix)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        const std::vector<std::string> lines = emulator.traceLines();
        if (std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The lines of `text` that the tool wrote itself ("scan: ..."), in order.
std::vector<std::string> ToolLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, 6, "scan: ") == 0) lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// A scan cut into mid-page: started on a paced page, its standard output
// read by a thread of the test's, and signalled once the page is on its way.
class InterruptedScan {
public:
    InterruptedScan(const std::vector<std::string>& args, const fs::path& messages, int ignored = 0)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        pid_ = StartScan(args, ends[1], messages, ignored);
        close(ends[1]);
        reader_ = std::thread([this, in = ends[0]] {
            char chunk[65536];
            for (ssize_t n; (n = read(in, chunk, sizeof chunk)) > 0;) out_.append(chunk, size_t(n));
            close(in);
        });
    }
    ~InterruptedScan()
    {
        if (pid_ > 0 && status_ == kRunning) WaitForScan(pid_, std::chrono::seconds(0));
        if (reader_.joinable()) reader_.join();
    }
    bool started() const { return pid_ > 0; }
    void Send(int number) const { kill(pid_, number); }
    // The exit status (-1 for one that a signal ended or that was stopped)
    // and the seconds from `since` to the end.
    int Wait(std::chrono::steady_clock::time_point since)
    {
        status_ = WaitForScan(pid_, kScanLimit);
        seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        reader_.join();
        return status_;
    }
    double seconds() const { return seconds_; }
    const std::string& out() const { return out_; }

private:
    static constexpr int kRunning = -2;
    pid_t pid_ = -1;
    int status_ = kRunning;
    double seconds_ = 0;
    std::string out_;
    std::thread reader_;
};

// INT, TERM and HUP mid-page, to a file of either format and to the standard
// output: the job is cancelled on the device, no file is left (neither the
// page nor its temporary file), the lock folder is empty, the tool says so
// in one line and ends with 128 + the signal's number, as command-line tools
// do; a stream stops where it was, its header announcing more rows than
// came. The device is free at once, for another account too.
TEST_F(ScanTool, AnInterruptMidPageCancelsTheJobAndLeavesNothingBehind)
{
    Register();
    const fs::path folder = state_.path() / "pages-out";
    const fs::path locks = state_.path() / "locks";
    const fs::path messages = state_.path() / "messages";
    struct Case {
        int number;
        const char* name;
        const char* output;  // in the folder; "-" for the standard output
    };
    const Case cases[] = {
        {SIGINT, "SIGINT", "page.png"},  {SIGINT, "SIGINT", "page.pnm"},  {SIGINT, "SIGINT", "-"},
        {SIGTERM, "SIGTERM", "page.png"}, {SIGTERM, "SIGTERM", "page.pnm"}, {SIGTERM, "SIGTERM", "-"},
        {SIGHUP, "SIGHUP", "page.png"},  {SIGHUP, "SIGHUP", "page.pnm"},  {SIGHUP, "SIGHUP", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " to " << c.output);
        StartDevice({.usb = false, .faults = {kPacedPackets}, .keepPages = false});
        fs::remove_all(folder);
        fs::create_directory(folder);
        const bool stream = std::string(c.output) == "-";
        const std::string output = stream ? std::string("-") : (folder / c.output).string();
        InterruptedScan scan({"--device", device_, "--io", io_, "--mode", "grey", "--output", output}, messages);
        ASSERT_TRUE(scan.started());
        ASSERT_TRUE(TraceLineBegins(*emulator_, kMidPagePacket));
        const auto sent = std::chrono::steady_clock::now();
        scan.Send(c.number);
        const int status = scan.Wait(sent);
        const std::string text = FileText(messages);
        EXPECT_EQ(status, 128 + c.number) << text;
        EXPECT_EQ(ToolLines(text), std::vector<std::string>{std::string("scan: interrupted (") + c.name + ")"})
            << text;
        EXPECT_TRUE(Names(folder).empty()) << "neither the page nor its temporary file";
        EXPECT_TRUE(Names(locks).empty()) << "the device's lock file goes with the unlock";
        EXPECT_TRUE(qv::test::WaitForTraceLine(*emulator_, "cancel 1 accepted")) << "the job is cancelled";
        if (stream) {
            std::istringstream in(scan.out());
            std::string magic;
            int width = 0, height = 0, depth = 0;
            in >> magic >> width >> height >> depth;
            EXPECT_EQ(height, 1170) << "the header announced the page";
            EXPECT_GT(scan.out().size(), 0u);
            EXPECT_LT(scan.out().size(), size_t(width) * height) << "the stream stopped where it was";
        }
        std::cout << c.name << " to " << c.output << ": " << status << " after " << scan.seconds() << " s\n";

        // Another account (or, without one, this user) gets the device at once.
        const fs::path again = state_.path() / "again.pnm";
        const std::vector<std::string> quick = {"--device", device_, "--io", io_,   "--wait",
                                                "100",      "--area", "0,0,300,150", "--output", again.string()};
        if (!CanActAsForeignAccount()) {
            const ScanRun run = Scan(DeviceArgs() + kSmallWindow + " --wait 100 --output " + Quoted(again));
            EXPECT_EQ(run.status, 0) << run.text;
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(state_.path()))
            ASSERT_EQ(lchown(entry.path().c_str(), kForeignUid, kForeignGid), 0);
        ASSERT_EQ(chown(state_.path().c_str(), kForeignUid, kForeignGid), 0);
        ASSERT_EQ(chown(locks.c_str(), 0, 0), 0);
        const ScanRun run = ScanAs(kForeignUid, kForeignGid, quick);
        for (const auto& entry : fs::recursive_directory_iterator(state_.path()))
            ASSERT_EQ(lchown(entry.path().c_str(), 0, 0), 0);
        ASSERT_EQ(chown(state_.path().c_str(), 0, 0), 0);
        if (run.status == 126) GTEST_SKIP() << "the other account cannot run the scan host from this build";
        EXPECT_EQ(run.status, 0) << "another account gets the device at once: " << run.text;
        fs::remove(again);
    }
}

// A second interrupt while the first one's clean-up runs ends the tool at
// once, still without leaving a file behind; a device that never answers
// (it falls silent mid-page, so neither the read nor the cancel returns)
// holds the tool no longer than the watcher's bound, which still removes the
// temporary file and the lock file.
TEST_F(ScanTool, ASecondInterruptOrASilentDeviceEndsTheToolWithoutLeavingFiles)
{
    Register();
    const fs::path folder = state_.path() / "pages-out";
    const fs::path locks = state_.path() / "locks";
    const fs::path messages = state_.path() / "messages";
    struct Case {
        const char* name;
        const char* fault;
        const char* cutAt;  // the trace line whose start shows the page under way
        int second;         // a second signal after the first, or 0
        std::string says;
        std::chrono::milliseconds within;
    };
    const std::chrono::milliseconds bound(kInterruptCleanUpMs);
    const Case cases[] = {
        {"a second signal", kPacedPackets, kMidPagePacket, SIGTERM,
         "scan: interrupted (SIGINT); a second interrupt (SIGTERM) ended it at once", bound / 2},
        {"a device that falls silent", "silent-mid-page:5", "page-fault 1 1 silent-mid-page", 0,
         "scan: interrupted (SIGINT); its clean-up did not end within " + std::to_string(kInterruptCleanUpMs / 1000) +
             " s, and the tool ended without it",
         bound + kBoundSlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartDevice({.usb = false, .faults = {c.fault}, .keepPages = false});
        fs::remove_all(folder);
        fs::create_directory(folder);
        InterruptedScan scan({"--device", device_, "--io", io_, "--mode", "grey", "--output",
                              (folder / "page.png").string()},
                             messages);
        ASSERT_TRUE(scan.started());
        ASSERT_TRUE(TraceLineBegins(*emulator_, c.cutAt));
        ASSERT_FALSE(Names(locks).empty()) << "the device is held";
        const auto sent = std::chrono::steady_clock::now();
        scan.Send(SIGINT);
        if (c.second) {
            // Within the clean-up, which the driver's pause after the cancel
            // makes last a second at least.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            scan.Send(c.second);
        }
        const int status = scan.Wait(sent);
        const std::string text = FileText(messages);
        EXPECT_EQ(status, 128 + SIGINT) << text;
        EXPECT_EQ(ToolLines(text), std::vector<std::string>{c.says}) << text;
        EXPECT_LT(scan.seconds(), std::chrono::duration<double>(c.within).count());
        EXPECT_TRUE(Names(folder).empty()) << "no temporary file";
        EXPECT_TRUE(Names(locks).empty()) << "no lock file";
        std::cout << c.name << ": " << status << " after " << scan.seconds() << " s\n";
        // The device, whose job ended with the tool's connection, too.
        const ScanRun again = Scan(DeviceArgs() + kSmallWindow + " --wait 100 --output " +
                                   Quoted(state_.path() / "again.pnm"));
        EXPECT_EQ(again.status, 0) << "the device is free at once: " << again.text;
    }
}

// A scan started to ignore a signal (under nohup, or in the background of a
// shell without job control) keeps ignoring it: the page arrives whole.
TEST_F(ScanTool, ASignalThatTheScanWasStartedToIgnoreStaysIgnored)
{
    Register();
    StartDevice({.usb = false, .faults = {kPacedPackets}});
    const fs::path page = state_.path() / "page.pnm";
    const fs::path messages = state_.path() / "messages";
    InterruptedScan scan({"--device", device_, "--io", io_, "--mode", "grey", "--output", page.string()}, messages,
                         SIGHUP);
    ASSERT_TRUE(scan.started());
    ASSERT_TRUE(TraceLineBegins(*emulator_, kMidPagePacket));
    const auto sent = std::chrono::steady_clock::now();
    scan.Send(SIGHUP);
    EXPECT_EQ(scan.Wait(sent), 0) << FileText(messages);
    EXPECT_TRUE(ToolLines(FileText(messages)).empty()) << FileText(messages);
    ExpectSamePage(ReadPnm(page), EmulatorPage(1));
}

// Something other than a plain file at the device's lock file's name bars
// every scan of the device until it is removed: the tool names the path and
// what stands there, and claims no wait that never happened.
TEST_F(ScanTool, ALockNameThatHoldsNoPlainFileIsNamedForWhatItIs)
{
    Register();
    StartDevice({.usb = false});
    const fs::path locks = state_.path() / "locks";
    fs::create_directory(locks);
    ASSERT_EQ(chmod(locks.c_str(), 01777), 0);
    const fs::path file = MachineLock::FilePath(DeviceLockName(device_));
    ASSERT_EQ(file.parent_path(), locks);
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a folder", [&] { fs::create_directory(file); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0666), 0); }},
        {"a symbolic link", [&] { fs::create_symlink(state_.path() / "elsewhere", file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const ScanRun run = Scan(DeviceArgs() + " --wait 2000 --output " + Quoted(state_.path() / "page.png"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.text.find("TERR_SCANNER_LOCK_FAILED"), std::string::npos) << run.text;
        EXPECT_NE(run.text.find("scan: the device's lock file " + file.string() + " is " + c.what +
                                ", not a plain file; it is refused until it is removed"),
                  std::string::npos)
            << run.text;
        EXPECT_EQ(run.text.find("waited for"), std::string::npos) << "nothing was waited for: " << run.text;
        EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << "what stands there stays";
        EXPECT_FALSE(fs::exists(state_.path() / "elsewhere")) << "nothing is made through a link";
        fs::remove(file);
    }
    EXPECT_EQ(Scan(DeviceArgs() + kSmallWindow + " --output " + Quoted(state_.path() / "page.png")).status, 0)
        << "once it is removed";
}

// A page may end short of the height the driver announced, as a feeder that
// measures its sheet ends it: a file's header tells the rows the page had,
// a stream's the height it announced before the rows, the rest of them
// white and said so.
TEST_F(ScanTool, APageThatEndsShortHasAHeaderThatTellsItsRows)
{
    Register();
    for (const char* format : {"pnm", "png"}) {
        SCOPED_TRACE(format);
        StartDevice({.caps = "feeder", .faults = {"short-page:20#1"}});
        const fs::path folder = state_.path() / "sheets";
        fs::remove_all(folder);
        fs::create_directory(folder);
        const ScanRun run = Scan(DeviceArgs() + kSmallWindow + " --source feeder --output " +
                                 Quoted(folder / ("sheet." + std::string(format))));
        ASSERT_EQ(run.status, 0) << run.text;
        EXPECT_NE(run.text.find("page 1: 20 rows"), std::string::npos) << run.text;
        EXPECT_EQ(run.text.find("white rows"), std::string::npos) << run.text;
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            const fs::path sheet = folder / ("sheet-" + std::to_string(page) + "." + format);
            const std::optional<PnmImage> got =
                std::string(format) == "png" ? ReadPng(sheet) : std::optional<PnmImage>(ReadPnm(sheet));
            ASSERT_TRUE(got) << "a PNG whose chunks and rows agree with its header";
            ExpectSamePage(*got, EmulatorPage(page));
            EXPECT_EQ(got->height, page == 1 ? 20 : 50);
        }
    }

    StartDevice({.caps = "feeder", .faults = {"short-page:20#1"}});
    const fs::path messages = state_.path() / "messages";
    const ScanRun run = Scan(DeviceArgs() + kSmallWindow + " --source feeder --output -", " 2>" + Quoted(messages));
    ASSERT_EQ(run.status, 0) << FileText(messages);
    EXPECT_NE(FileText(messages).find("page 1 ended after 20 of the 50 rows announced; standard output got 30 white "
                                      "rows for the rest"),
              std::string::npos)
        << FileText(messages);
    const std::vector<PnmImage> pages = PnmPagesOf(run.text);
    ASSERT_EQ(pages.size(), 3u) << "every page whole after its header";
    PnmImage first = EmulatorPage(1);
    ASSERT_EQ(first.height, 20);
    first.samples.resize(first.samples.size() + size_t(30) * first.width, 0xFF);
    first.height = 50;
    ExpectSamePage(pages[0], first);
    ExpectSamePage(pages[1], EmulatorPage(2));
    ExpectSamePage(pages[2], EmulatorPage(3));
}

// Duplex: the feeder is asked before each sheet only; its last back side,
// which comes after the feeder is already empty, is written like every page.
TEST_F(ScanTool, ADuplexJobWritesBothSidesOfEverySheet)
{
    Register();
    const fs::path shapes = state_.path() / "shapes";
    fs::create_directory(shapes);
    for (bool usb : {true, false}) {
        for (int sheets : {1, 3}) {
            SCOPED_TRACE(testing::Message() << sheets << " sheets " << TransportName(usb));
            const std::string caps =
                ShapeFile(shapes, "FEEDER", "shape['feederSheets'] = " + std::to_string(sheets));
            ASSERT_FALSE(caps.empty());
            StartDevice({.usb = usb, .caps = caps});
            const fs::path out = state_.path() / "sides" / "side.pnm";
            fs::remove_all(out.parent_path());
            fs::create_directory(out.parent_path());
            const ScanRun run = Scan(DeviceArgs() + kSmallWindow + " --source duplex --output " + Quoted(out));
            ASSERT_EQ(run.status, 0) << run.text;
            std::vector<std::string> want;
            for (int page = 1; page <= 2 * sheets; ++page) {
                SCOPED_TRACE(page);
                const std::string name = "side-" + std::to_string(page) + ".pnm";
                want.push_back(name);
                EXPECT_NE(run.text.find("page " + std::to_string(page) + ": 50 rows"), std::string::npos) << run.text;
                ExpectSamePage(ReadPnm(out.parent_path() / name), EmulatorPage(page));
            }
            std::sort(want.begin(), want.end());
            EXPECT_EQ(Names(out.parent_path()), want) << run.text;
            EXPECT_FALSE(fs::exists(pages_ / ("page-1-" + std::to_string(2 * sheets + 1) + ".pnm")));
        }
    }
}

TEST_F(ScanTool, AFeederJobEndsWhenTheFeederSaysItIsEmpty)
{
    Register();
    StartDevice({.caps = "feeder"});
    const fs::path out = state_.path() / "sheet.pnm";
    const ScanRun run = Scan(DeviceArgs() + " --source feeder" + kSmallWindow + " --output " + Quoted(out));
    ASSERT_EQ(run.status, 0) << run.text;
    for (int page = 1; page <= 3; ++page)
        ExpectSamePage(ReadPnm(state_.path() / ("sheet-" + std::to_string(page) + ".pnm")), EmulatorPage(page));
    EXPECT_FALSE(fs::exists(state_.path() / "sheet-4.pnm"));
    for (const std::string& line : emulator_->traceLines())
        EXPECT_EQ(line.find("feeder-empty"), std::string::npos) << "no job was asked of an empty feeder: " << line;

    // Nothing in the feeder: the tool says so and scans nothing.
    const ScanRun empty = Scan(DeviceArgs() + " --source feeder --output " + Quoted(out));
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.text.find("the feeder is empty"), std::string::npos) << empty.text;
}

// A page counts only once the driver reports its end: a device that sends
// every row and then goes on, or falls silent, gets a clear error and
// leaves no file.
TEST_F(ScanTool, APageThatNeverEndsIsNotWritten)
{
    Register();
    constexpr char kSays[] = "page 1 never ended: the device sent its 50 rows but no end of page; it is not written";
    for (bool usb : {true, false}) {
        // Rows again and again without an end; every row, then silence.
        for (const char* fault : {"endless-page", "unended-page"}) {
            SCOPED_TRACE(testing::Message() << fault << " " << TransportName(usb));
            StartDevice({.usb = usb, .faults = {fault}});
            const fs::path folder = state_.path() / "unended";
            fs::remove_all(folder);
            fs::create_directory(folder);
            const ScanRun run = Scan(DeviceArgs() + kSmallWindow + " --output " + Quoted(folder / "page.png"));
            EXPECT_EQ(run.status, 1) << run.text;
            EXPECT_NE(run.text.find(kSays), std::string::npos) << run.text;
            EXPECT_EQ(run.text.find("page 1: "), std::string::npos) << run.text;
            EXPECT_TRUE(Names(folder).empty()) << "no file, and no temporary one";
        }
    }
}

// A value the device does not offer is named with the range it reports.
TEST_F(ScanTool, ARefusedGeometryNamesTheValueAndTheDevicesRange)
{
    Register();
    struct Case {
        const char* caps;
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"flatbed", " --resolution 2400 --mode grey --area 0,0,300,150",
         "the resolution 2400 dpi is outside the 75 to 1200 dpi that the device reports for its flatbed"},
        {"flatbed", " --resolution 100 --mode grey --area 0,0,9000,150",
         "the window's width 9000 is outside the widths 0 to 2550 (in 1/300 inch) that the device reports for its "
         "flatbed"},
        {"flatbed", " --resolution 100 --mode grey --area 2500,0,300,150",
         "the window's right edge 2800 is beyond the width 2550 (in 1/300 inch) that the device reports for its "
         "flatbed"},
        {"feeder", " --source feeder --resolution 2400 --mode grey --area 0,0,300,150",
         "the resolution 2400 dpi is outside the 75 to 1200 dpi that the device reports for its feeder"},
        {"adapter", " --source adapter-positive --resolution 151 --area 0,0,300,150",
         "the resolution 151 dpi is outside the 300 to 4800 dpi that the device reports for its transparent-media "
         "adapter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        StartDevice({.caps = c.caps});
        const ScanRun run = Scan(DeviceArgs() + c.args + " --output " + Quoted(state_.path() / "page.png"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.text.find("asking for the page geometry failed"), std::string::npos) << run.text;
        EXPECT_NE(run.text.find(c.says), std::string::npos) << run.text;
    }
}

// A machine root that cannot be read is reported as such, with its file,
// and not as a registry that describes no device.
TEST_F(ScanTool, ARegistryThatCannotBeReadIsNamed)
{
    Register();
    const fs::path root = state_.path() / "registry" / "HKEY_LOCAL_MACHINE.reg";
    const std::string good = FileText(root);
    ASSERT_NE(good.find("CreateFileName"), std::string::npos);
    std::string random(4096, '\0');
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"random octets", [&] { std::ofstream(root, std::ios::binary) << random; }},
        {"empty", [&] { std::ofstream(root, std::ios::binary).flush(); }},
        {"cut inside a value",
         [&] { std::ofstream(root, std::ios::binary) << good.substr(0, good.find("CreateFileName") + 20); }},
        {"a folder", [&] { fs::create_directory(root); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", root); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        c.spoil();
        for (const std::string& args : {DeviceArgs() + " --output " + Quoted(state_.path() / "page.png"),
                                        std::string("--list")}) {
            SCOPED_TRACE(args);
            const ScanRun run = Scan(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.text.find("the registry that describes the devices could not be read: " + root.string()),
                      std::string::npos)
                << run.text;
            EXPECT_EQ(run.text.find("describes no device"), std::string::npos) << run.text;
        }
        fs::remove_all(root);
        std::ofstream(root, std::ios::binary) << good;
    }
    EXPECT_EQ(Scan(DeviceArgs() + kSmallWindow + " --output " + Quoted(state_.path() / "page.png")).status, 0);
}

// The page is never held: each row goes out as it arrives, PNM as it is and
// PNG compressed, so that a 600 dpi colour page of the whole flatbed (over
// 100 MiB) costs a few MiB to a file and to a stream alike.
TEST_F(ScanTool, ALargePageCostsAFewRowsOfMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and allocator are no measure of the tool's";
#endif
    Register();
    StartDevice({.keepPages = false});
    // 8.5 by 11.7 inches at 600 dots per inch, three octets a pixel.
    constexpr long kPageBytes = 5100L * 7020 * 3;
    for (const char* name : {"large.png", "large.pnm", "-"}) {
        SCOPED_TRACE(name);
        const bool stream = std::string(name) == "-";
        const fs::path out = stream ? fs::path("-") : state_.path() / name;
        const MeasuredRun run = MeasureScan({"--device", device_, "--io", io_, "--resolution", "600", "--output",
                                             out.string()});
        ASSERT_EQ(run.status, 0);
        if (std::string(name).ends_with(".pnm")) {
            std::ifstream f(out, std::ios::binary);
            std::string magic;
            int width = 0, height = 0;
            f >> magic >> width >> height;
            EXPECT_EQ(long(width) * height * 3, kPageBytes);
            EXPECT_EQ(long(fs::file_size(out)), kPageBytes + 17) << "the header and every row";
        }
        EXPECT_LE(run.peakBytes, kPeakBytesBound)
            << "peak " << run.peakBytes / 1024 << " KiB for a page of " << kPageBytes / 1024 << " KiB";
        std::cout << name << ": peak " << run.peakBytes / 1024 << " KiB for a page of " << kPageBytes / 1024
                  << " KiB\n";
        if (!stream) fs::remove(out);
    }
}

}  // namespace
