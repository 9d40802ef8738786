// The scan host end to end over USB under Wine, as a user runs it there: the
// driver registered through its own entry point, a locally attached device
// described by a registry text that the system's importer applies, its device
// path a named pipe of this test that relays each transfer to the emulator's
// still-image channel (the emulator is a Linux program), and every row of the
// page compared with the page that the emulator wrote as the one a correct
// driver delivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"
#include "tests/support/pnm_file.h"
#include "tests/support/scoped_state_folder.h"
#include "tests/support/test_environment.h"
#include "tests/support/usb_pipe_relay_windows.h"
#include "tests/tools/host_programs.h"
#include "tests/tools/page_rows.h"
#include "tests/tools/scan_e2e_limits.h"

namespace {

namespace fs = std::filesystem;

// Where an installation describes the devices of the Imaging class.
constexpr char kImagingClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

// `text` as a REGEDIT4 string value holds it.
std::string RegistryText(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

class ScanOverUsb : public ::testing::Test {
protected:
    void SetUp() override
    {
        work_ = MakeTestFolder("qv-scan-usb-host-");
        pages_ = MakeTestFolder("qv-scan-usb-pages-", qv::test::EmulatorProcess::SharedTemporaryFolder());
        ASSERT_FALSE(work_.empty() || pages_.empty());
        emulator_.emplace(qv::test::EmulatorOptions{.address = address_.text(), .usbTcp = true,
                                                    .device = "scan2ex", .caps = "flatbed",
                                                    .pageDir = pages_.generic_string()});
        relay_.emplace(emulator_->address(), emulator_->usbTcpPort());
        // Named after the emulator's address, so that the tests that share the
        // prefix's registry never meet in it.
        char name[16];
        std::snprintf(name, sizeof name, "%04d", qv::test::LoopbackAddress::HostOf(emulator_->address()));
        instance_ = std::string(kImagingClassKey) + "\\" + name;
        const ProgramRun reg = RunProgram({SCAN_PATH, "--driver", DRIVER_MODULE_PATH, "--register"}, kToolRunTimeout);
        ASSERT_EQ(reg.status, 0) << reg.output;

        const std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + instance_ + "]\r\n\"CreateFileName\"=\"" +
                                 RegistryText(relay_->path()) + "\"\r\n\r\n[HKEY_LOCAL_MACHINE\\" + instance_ +
                                 "\\DeviceData]\r\n\"MovraIOType\"=dword:00000001\r\n\"ModelString\"=\"emulated\"\r\n\r\n";
        const fs::path file = work_ / "device.reg";
        std::ofstream(file, std::ios::binary) << text;
        const ProgramRun import = RunProgram(RegistryImportCommand(file), kToolRunTimeout);
        ASSERT_EQ(import.status, 0) << import.output;
    }

    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, instance_.c_str());
        std::error_code ec;
        for (const fs::path& folder : {work_, pages_})
            if (!folder.empty()) fs::remove_all(folder, ec);
    }

    ScopedStateFolder state_;
    ScopedTimeoutScale scale_{kEmulatorTimeoutScale};
    qv::test::LoopbackAddress address_;
    std::optional<qv::test::EmulatorProcess> emulator_;
    std::optional<qv::test::UsbPipeRelay> relay_;
    fs::path work_, pages_;
    std::string instance_;
};

TEST_F(ScanOverUsb, AColourPageArrivesRowForRow)
{
    const fs::path page = work_ / "page.pnm";
    const ProgramRun run = RunProgram({SCAN_PATH, "--device", relay_->path(), "--io", "usb", "--mode", "colour",
                                       "--resolution", "100", "--output", page.string()},
                                      kScanRunTimeout);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("page 1: 1170 rows"), std::string::npos) << run.output;
    const PnmImage got = ReadPnm(page);
    const PnmImage want = ReadPnm(pages_ / "page-1-1.pnm");
    EXPECT_EQ(want.width, 850) << "the whole letter-size flatbed";
    EXPECT_EQ(got.components, 3);
    ExpectSameGeometry(got, want);
    EXPECT_EQ(FirstDifferentRow(got, want, 0), -1);
}

}  // namespace
