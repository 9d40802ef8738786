// The host program as a user runs it: the driver registered in the test's
// state folder, a device described in its registry, and the program's exit
// status and messages for a page, a missing device and a busy one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/com_ptr.h"
#include "platform/device_class_key.h"
#include "platform/dll_entry_points.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/emulator_process.h"
#include "tests/support/foreign_account.h"
#include "tests/support/loopback_address.h"
#include "tests/support/scoped_state_folder.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;

struct ScanRun {
    int status;
    std::string text;  // standard output and error together
};

ScanRun Scan(const std::string& args)
{
    const std::string command = std::string(SCAN_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char chunk[4096];
    size_t n = 0;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

void SetText(const std::string& key, const char* name, const std::string& text)
{
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, text.c_str(),
                              static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
}

class ScanTool : public ::testing::Test {
protected:
    ScanTool()
    {
        ::setenv("QVAIO_LOCK_FOLDER", (state_.path() / "locks").c_str(), 1);
        emulator_.emplace(qv::test::EmulatorOptions{.address = address_.text(), .usb = true, .device = "scan2ex",
                                                    .caps = "flatbed"});
        const std::string instance = DeviceClassKeyPath(&GUID_DEVCLASS_IMAGE) + "\\0000";
        SetText(instance, "CreateFileName", emulator_->usbPath());
        device_ = emulator_->usbPath();
    }
    ~ScanTool() override { ::unsetenv("QVAIO_LOCK_FOLDER"); }

    std::string DeviceArgs() const { return "--device '" + device_ + "' --io usb"; }

    ScopedStateFolder state_;
    ScopedTimeoutScale scale_{kEmulatorTimeoutScale};
    qv::test::LoopbackAddress address_;
    std::optional<qv::test::EmulatorProcess> emulator_;
    std::string device_;
};

TEST_F(ScanTool, ScansAPageIntoAFileOfTheNamedFormat)
{
    EXPECT_EQ(Scan("--help").status, 0);
    EXPECT_NE(Scan("--help").text.find("--source flatbed|feeder|duplex"), std::string::npos);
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
    HMODULE module = LoadLibraryA(DRIVER_MODULE_PATH);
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
        const ScanRun busy = Scan(DeviceArgs() + " --wait 100");
        EXPECT_EQ(busy.status, 1);
        EXPECT_NE(busy.text.find("TERR_SCANNER_LOCK_FAILED"), std::string::npos) << busy.text;
        scanner->UnlockScanner(session, &code);
        scanner->CloseScannerSession(session, &code);
    }
    FreeLibrary(module);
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
}

TEST_F(ScanTool, TheOutputReplacesWhatOthersPlantedAndIsNeverWrittenThrough)
{
    ASSERT_EQ(Scan(std::string("--driver ") + DRIVER_MODULE_PATH + " --register").status, 0);
    const fs::path shared = state_.path() / "shared";
    fs::create_directory(shared);
    const fs::path victim = state_.path() / "victim";
    { std::ofstream(victim) << "the user's own file"; }
    struct Case {
        const char* name;
        bool link;
    };
    const Case cases[] = {{"a planted link", true}, {"a planted file open to all", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = shared / "page.pnm";
        fs::remove(out);
        ino_t planted = 0;
        if (c.link) {
            fs::create_symlink(victim, out);
        } else {
            { std::ofstream(out) << "planted"; }
            chmod(out.c_str(), 0666);
            struct stat st{};
            stat(out.c_str(), &st);
            planted = st.st_ino;
        }
        const ScanRun run = Scan(DeviceArgs() + " --mode grey --area 0,0,300,150 --output '" + out.string() + "'");
        ASSERT_EQ(run.status, 0) << run.text;
        struct stat st{};
        ASSERT_EQ(lstat(out.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself is replaced";
        EXPECT_NE(st.st_ino, planted) << "a new file, not the planted one";
        EXPECT_EQ(st.st_mode & 0002, 0u) << "not writable by others";
        std::ifstream f(out, std::ios::binary);
        std::string magic;
        f >> magic;
        EXPECT_EQ(magic, "P5");
    }
    std::ifstream v(victim);
    std::string text;
    std::getline(v, text);
    EXPECT_EQ(text, "the user's own file");
    for (const auto& entry : fs::directory_iterator(shared))
        EXPECT_EQ(entry.path().filename(), "page.pnm") << "no temporary file is left";
}

TEST_F(ScanTool, AFeederJobEndsWhenTheFeederSaysItIsEmpty)
{
    ASSERT_EQ(Scan(std::string("--driver ") + DRIVER_MODULE_PATH + " --register").status, 0);
    emulator_.reset();
    emulator_.emplace(qv::test::EmulatorOptions{.address = address_.text(), .usb = true, .device = "scan2ex",
                                                .caps = "feeder"});
    SetText(DeviceClassKeyPath(&GUID_DEVCLASS_IMAGE) + "\\0000", "CreateFileName", emulator_->usbPath());
    device_ = emulator_->usbPath();
    const fs::path out = state_.path() / "sheet.pnm";
    const ScanRun run = Scan(DeviceArgs() + " --source feeder --mode grey --area 0,0,300,150 --output '" +
                             out.string() + "'");
    ASSERT_EQ(run.status, 0) << run.text;
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(fs::exists(state_.path() / ("sheet-" + std::to_string(page) + ".pnm"))) << page;
    EXPECT_FALSE(fs::exists(state_.path() / "sheet-4.pnm"));
    for (const std::string& line : emulator_->traceLines())
        EXPECT_EQ(line.find("feeder-empty"), std::string::npos) << "no job was asked of an empty feeder: " << line;

    // Nothing in the feeder: the tool says so and scans nothing.
    const ScanRun empty = Scan(DeviceArgs() + " --source feeder --output '" + out.string() + "'");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.text.find("the feeder is empty"), std::string::npos) << empty.text;
}

}  // namespace
