// The scan job client against the emulated device: connecting over TCP and
// USB to every device shape, the refusals, the capability cache and the SPF
// file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "broker/transport/tcp/iiop_transport.h"
#include "scanclient/nembro_scan.h"
#include "tests/broker/transport/tcp/iiop_test_calls.h"
#include "tests/scanclient/client_log.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"

namespace {

// Runs the scan job client against an emulated device and compares both what the client reports
// and what the emulator traced. A test starts a Device with a shape, a capability set and optional
// faults, connects a NembroScan to it, and then reads the interfaces, records, SPF data or log.
// Connect has to come first, because it also runs the capability exchange that fills the cache the
// getters answer from. Registering the broker environment in this initialiser puts it in place
// before the tests run; GoogleTest owns the object afterwards.
const ::testing::Environment* const kBroker = ::testing::AddGlobalTestEnvironment(new iiop_test::BrokerEnvironment);

// One emulator process on a loopback address of its own. shape selects the interfaces the device
// offers, caps the equipment it reports, and faults the calls it answers wrongly or refuses.
struct Device {
    explicit Device(const std::string& shape, const std::string& caps = "flatbed", std::vector<std::string> faults = {},
                    bool usb = false)
        : emulator(qv::test::EmulatorOptions{
              .address = address.text(), .usb = usb, .faults = std::move(faults), .device = shape, .caps = caps})
    {
    }
    // The I/O name the scanner object builds for a network device.
    std::string ioName() const { return "\\name:" + address.text() + "\\port:8290"; }
    // Counts the trace lines that begin with prefix, from the emulator's start, so the counts add
    // up over all sessions with the same Device. A trailing blank in the prefix matters:
    // "GetCapabilities " does not count the GetCapabilitiesEx requests.
    int traced(const std::string& prefix) const
    {
        const std::vector<std::string> lines = emulator.traceLines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    // Must stay declared before emulator: members are initialised in declaration order, and the
    // emulator's options read address.text().
    qv::test::LoopbackAddress address;
    qv::test::EmulatorProcess emulator;
};

// The client connected to `device` over the transport asked for.
std::unique_ptr<NembroScan> client(const Device& device, bool usb)
{
    // The second argument is the I/O type that goes with the name: 1 for a USB path, 5 for a
    // network name.
    return usb ? std::make_unique<NembroScan>(device.emulator.usbPath().c_str(), 1)
               : std::make_unique<NembroScan>(device.ioName().c_str(), 5);
}

TEST(NembroScanConnect, EachDeviceShapeGivesItsInterfaces)
{
    struct Case {
        const char* shape;
        nembro_status status;
        bool device;
        bool scan;
        int32_t scan2;
        int32_t scan2Ex;
    };
    // The client keeps one generation of scan interface. A device with scan2 or scan2ex leaves
    // pd_scanner nil, and device-scan1 and scan1 fill pd_scanner and leave pd_scan2 at 0. With
    // "neither" the device object is obtained but Connect still fails, since there is nothing to
    // scan with; "scan1" connects although it has no device object.
    const Case cases[] = {
        {"scan2ex", NEMBRO_SUCCESS, true, false, 1, 1},
        {"scan2", NEMBRO_SUCCESS, true, false, 1, 0},
        {"device-scan1", NEMBRO_SUCCESS, true, true, 0, 0},
        {"neither", NEMBRO_NONEXISTENT_OBJECT, true, false, 0, 0},
        {"scan1", NEMBRO_SUCCESS, false, true, 0, 0},
    };
    for (bool usb : qv::test::EmulatorChannels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.shape) + (usb ? " over USB" : " over TCP"));
            Device device(c.shape, "flatbed", {}, usb);
            std::unique_ptr<NembroScan> scan = client(device, usb);
            ASSERT_EQ(scan->Connect(), c.status);
            EXPECT_EQ(!scan->Interfaces().pd_device._is_nil(), c.device);
            EXPECT_EQ(!scan->Interfaces().pd_scanner._is_nil(), c.scan);
            EXPECT_EQ(scan->Interfaces().pd_scan2, c.scan2);
            EXPECT_EQ(!scan->Interfaces().pd_scanner2._is_nil(), c.scan2 == 1);
            EXPECT_EQ(scan->Interfaces().pd_scan2Ex, c.scan2Ex);
            EXPECT_EQ(!scan->Interfaces().pd_scanner2Ex._is_nil(), c.scan2Ex == 1);
            // The checks further down dereference pd_pScannerCap, which is null after a failed
            // Connect, so this row has to stop here.
            if (c.status != NEMBRO_SUCCESS) {
                EXPECT_EQ(scan->pd_pScannerCap, nullptr) << "no records without a scan interface";
                continue;
            }
            EXPECT_EQ(scan->pd_got_caps, 1);
            EXPECT_EQ(scan->pd_pScannerCap->wMaximumXResolution, 1200);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(scan->pd_pScannerCap->byModelNumber)),
                      "Emulated FB-24");
            // Only the extended interface delivers resolution values of its own; the other shapes
            // are marked to use the legacy ones.
            EXPECT_EQ(scan->pd_pResCaps[0]->dwUseLegacyValues, c.scan2Ex == 1 ? 0u : 1u);
            EXPECT_FALSE(scan->pd_spf_file.is_null());
            EXPECT_EQ(device.traced(usb ? "root-request usb" : "root-request tcp"), 1);
            EXPECT_EQ(scan->Disconnect(), NEMBRO_SUCCESS);
            const ScanInterfaces& released = scan->Interfaces();
            EXPECT_TRUE(released.pd_device._is_nil() && released.pd_scanner._is_nil() && released.pd_scanner2._is_nil());
        }
    }
}

TEST_F(ClientLog, RefusalsBeforeAnyScanInterface)
{
    Device device("scan2ex");
    struct Case {
        const char* name;
        std::string ioName;
        int32_t ioType;
        nembro_status status;
        const char* line;
    };
    // The first two rows return the same status from different steps, so only the log line tells
    // them apart: an empty host passes the name parser and fails at GetObjectReference, while an
    // empty I/O name already fails in NetIDFromString. The third row uses the running device's
    // valid name, which leaves the I/O type 4 as the only reason for the refusal.
    const Case cases[] = {
        {"an empty name is a missing host", "\\name:\\port:9500", 5, NEMBRO_BAD_PARAMETER,
         " NembroScan:Connect:err: T_IP GetObjectReference f0000002 (1 = Comm failure; 2 = param prob 10 = firewall "
         "detected)"},
        {"an empty I/O name cannot be parsed", "", 5, NEMBRO_BAD_PARAMETER,
         " NembroScan:Connect:err: T_IP NetIDFromString f0000002"},
        {"the lock type cannot connect", device.ioName(), 4, SCAN_STATUS_NOT_SUPPORTED,
         " NembroScan:pd_io_type != USB or T_IP  4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NembroScan scan(c.ioName.c_str(), c.ioType);
        EXPECT_EQ(scan.Connect(), c.status);
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(scan.pd_pScannerCap, nullptr);
    }
    // The prefix also covers "connect service", so neither kind of connection may have been
    // traced.
    EXPECT_EQ(device.traced("connect"), 0) << "nothing reached the device";
    EXPECT_TRUE(logged("NembroScan Constructor entry"));
    EXPECT_TRUE(logged("NembroScan::Connect CheckAndGetCapabilities and exit[4]"));
}

TEST_F(ClientLog, ConnectingToACurrentDeviceLogsEachStep)
{
    Device device("scan2");
    NembroScan scan(device.ioName().c_str(), 5);
    ASSERT_EQ(scan.Connect(), NEMBRO_SUCCESS);
    // The entries are wrapped in std::string because the loop deduces its list type from the
    // elements, which must then all be the same type. The SPF entry takes its length from the
    // client, so the list can be built only after Connect has succeeded.
    for (const std::string& line : {
             "NembroScan:Connect:networkdId.szName = " + device.address.text(),
             "NembroScan:Connect:Calling IIOP::GetObjectReference(" + device.address.text() + ")",
             std::string(" NembroScan::Device supports DozUdad2 interface"),
             std::string(" NembroScan::Connect pd_scanner2Ex is nil; this is fine for devices which don't require "
                         "realignment"),
             std::string("NembroScan::Connect: Obtained Scan  pd_scan2 1 status 0"),
             std::string(" NembroScan::Connect: pd_pResCaps allocated wScanMethod 3"),
             std::string("NembroScan:CheckAndGetCap Device doesn't support scancap2x, skip GetCapabilitiesEx call"),
             std::string("NembroScan:ConvertCapabilitiesTicketStandard: entry, pd_pixel_units 600"),
             std::string("NembroScan:CheckAndGetCapabilities SPF: ReadFile length[") +
                 std::to_string(scan.pd_spf_file.length()) + "] pd_spf_encryption [1]",
             std::string("NembroScan:FillOutControlPanelCaps: byHasControlPanel 1 dwDestinationListEntries 8"),
         })
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_FALSE(logged("NembroScan::Connect: the device's reference names host")) << "the reference names the host asked";
    // The exit line checked next is written by this call, so it cannot move into the list above.
    scan.Disconnect();
    EXPECT_TRUE(logged("NembroScan::Disconnect exit qvNetClose after"));
}

// The same address written with an octal last part reaches the device, whose
// reference names it in decimal: the calls go where the reference says, and
// the difference is noted once.
TEST_F(ClientLog, ReferenceNamingAnotherHostIsNoted)
{
    Device device("scan2");
    const std::string& dotted = device.address.text();
    const std::string prefix = dotted.substr(0, dotted.rfind('.') + 1);
    char octal[8];
    // A last part of 12 becomes "014": the same host in a different spelling. The leading zero
    // makes the text differ even for a part below 8, and the longest result, "0377", fits the
    // buffer with its terminator.
    std::snprintf(octal, sizeof octal, "0%o", std::stoi(dotted.substr(prefix.size())));
    const std::string asked = prefix + octal;
    // No port is given in this name; the note below is expected to report 9500 as the port asked.
    NembroScan scan(("\\name:" + asked).c_str(), 5);
    ASSERT_EQ(scan.Connect(), NEMBRO_SUCCESS);
    const std::vector<std::string> all = lines();
    const std::string note = "NembroScan::Connect: the device's reference names host " + dotted + " port " +
                             std::to_string(device.emulator.servicePort()) + ", not " + asked + " of port 9500";
    // An exact count, because a second copy of the note would be as wrong as none.
    EXPECT_EQ(std::count(all.begin(), all.end(), note), 1) << note;
    scan.Disconnect();
}

TEST(NembroScanConnect, RefusedRootPortIsNoPermission)
{
    // The fault makes the device refuse the root request, the first step towards any interface,
    // and Connect has to report that as a missing permission and not as a general communication
    // failure.
    Device device("scan2ex", "flatbed", {"refuse-root"});
    NembroScan scan(device.ioName().c_str(), 5);
    EXPECT_EQ(scan.Connect(), NEMBRO_NO_PERMISSION);
}

TEST(NembroScanConnect, DisconnectEndsTheNetworkConnection)
{
    Device device("scan2ex");
    // The count belongs to the whole process and not to one client, so the test compares against
    // this starting value instead of a fixed number.
    const uint32_t before = IIOP_Transport::listening_point_count();
    {
        NembroScan scan(device.ioName().c_str(), 5);
        ASSERT_EQ(scan.Connect(), NEMBRO_SUCCESS);
        EXPECT_EQ(IIOP_Transport::listening_point_count(), before + 1);
        EXPECT_EQ(scan.Disconnect(), NEMBRO_SUCCESS);
        EXPECT_EQ(IIOP_Transport::listening_point_count(), before);
    }
    // A second session to the same device connects afresh.
    NembroScan again(device.ioName().c_str(), 5);
    ASSERT_EQ(again.Connect(), NEMBRO_SUCCESS);
    // Two, because the trace still holds the connection of the first session; a reused connection
    // would have left it at one.
    EXPECT_EQ(device.traced("connect service"), 2);
    EXPECT_EQ(again.Disconnect(), NEMBRO_SUCCESS);

    Device firstGeneration("scan1");
    NembroScan old(firstGeneration.ioName().c_str(), 5);
    ASSERT_EQ(old.Connect(), NEMBRO_SUCCESS);
    EXPECT_EQ(old.Disconnect(), NEMBRO_SUCCESS);
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before) << "a first-generation connection ends too";
}

TEST(NembroScanCache, GettersAskTheDeviceOnlyWhileTheCacheLooksUnread)
{
    Device device("scan2ex", "feeder");
    NembroScan scan(device.ioName().c_str(), 5);
    ASSERT_EQ(scan.Connect(), NEMBRO_SUCCESS);
    ADF_CAPABILITIES first{};
    ADF_CAPABILITIES second{};
    ASSERT_EQ(scan.GetAdfCapabilities(&first), NEMBRO_SUCCESS);
    ASSERT_EQ(scan.GetAdfCapabilities(&second), NEMBRO_SUCCESS);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_EQ(first.byHasADF, 1);
    // The single request comes from Connect itself, so both getters were answered from the cache.
    EXPECT_EQ(device.traced("request tcp GetCapabilities "), 1);

    SCANNER_CAPABILITIES scanner{};
    ASSERT_EQ(scan.GetScannerCapabilities(&scanner), NEMBRO_SUCCESS);
    EXPECT_EQ(device.traced("request tcp GetCapabilities "), 1);

    // A zero maximum resolution makes the next getter ask again; the
    // exchange writes over the same records, and the SPF file is kept.
    scan.pd_pScannerCap->wMaximumXResolution = 0;
    RES_CAPABILITIES res{};
    ASSERT_EQ(scan.GetResCapabilities(SCAN_METHOD_ADF, &res), NEMBRO_SUCCESS);
    // The whole exchange is repeated for one getter, including the extended call, even though only
    // the scanner record was changed.
    EXPECT_EQ(device.traced("request tcp GetCapabilities "), 2);
    EXPECT_EQ(device.traced("request tcp GetCapabilitiesEx "), 2);
    EXPECT_EQ(device.traced("request tcp GetSpfFile "), 1);
    EXPECT_EQ(res.dwUseLegacyValues, 0u);
    EXPECT_EQ(res.wScanMethod, SCAN_METHOD_ADF);
    EXPECT_GT(res.wContinuousResolutionCount, 0);
    // The device's value has replaced the zero written above, so later getters find the cache
    // filled again.
    EXPECT_EQ(scan.pd_pScannerCap->wMaximumXResolution, 1200);

    // A device without the adapter has no templates: each such getter asks again.
    QPX3_CAPABILITIES qpx3{};
    ASSERT_EQ(scan.GetQPX3Capabilities(&qpx3), NEMBRO_SUCCESS);
    ASSERT_EQ(scan.GetQPX3Capabilities(&qpx3), NEMBRO_SUCCESS);
    // Two requests so far plus one for each of the two QPX3 calls. The getter still succeeds and
    // reports the missing adapter through byHasQPX.
    EXPECT_EQ(device.traced("request tcp GetCapabilities "), 4);
    EXPECT_EQ(qpx3.byHasQPX, 0);
    scan.Disconnect();
}

TEST(NembroScanCache, AdapterRecordsReachTheirGetters)
{
    Device device("scan2ex", "adapter");
    NembroScan scan(device.ioName().c_str(), 5);
    ASSERT_EQ(scan.Connect(), NEMBRO_SUCCESS);
    TEMPLATE_CAPABILITIES strip{};
    MEDIA_CAPABILITIES slides{};
    QPX_CAPABILITIES qpx{};
    // The index selects the holder: 0 is the strip and 1 the slides. Index 2 is already out of
    // range and is refused further down.
    ASSERT_EQ(scan.GetQPX3HODCapabilities(&strip, 0), NEMBRO_SUCCESS);
    ASSERT_EQ(scan.GetQPX3MediaCapabilities(&slides, 1), NEMBRO_SUCCESS);
    ASSERT_EQ(scan.GetQPXCapabilities(&qpx), NEMBRO_SUCCESS);
    EXPECT_EQ(strip.wTemplateType, TEMPLATE_STRIP);
    EXPECT_EQ(strip.dwMaximumHeight, 2700u);
    EXPECT_EQ(slides.wMaximumXResolution, 4800);
    EXPECT_TRUE(slides.dwScanOptionsSupported & IR);
    EXPECT_EQ(qpx.byHasQPX, 1);
    // Unlike on a device without the adapter, the template records are filled here, so the three
    // getters add no request to the one from Connect.
    EXPECT_EQ(device.traced("request tcp GetCapabilities "), 1);
    EXPECT_EQ(scan.GetQPX3HODCapabilities(&strip, 2), SCAN_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(scan.GetResCapabilities(4, nullptr), SCAN_STATUS_INVALID_PARAMETER);
    scan.Disconnect();
}

TEST(NembroScanSpf, TheFileIsPassedThroughAsItCame)
{
    struct Case {
        const char* caps;
        BYTE encrypted;
    };
    // The encryption flag is only reported. Both files are expected to begin with the same plain
    // text and to come out byte for byte as the client holds them.
    for (const Case c : {Case{"flatbed", 0}, Case{"feeder", 1}}) {
        SCOPED_TRACE(c.caps);
        Device device("scan2ex", c.caps);
        NembroScan scan(device.ioName().c_str(), 5);
        ASSERT_EQ(scan.Connect(), NEMBRO_SUCCESS);
        SPF_CAPABILITIES spf{};
        ASSERT_EQ(scan.GetSPFCapabilities(&spf), NEMBRO_SUCCESS);
        EXPECT_EQ(spf.byEncrypted, c.encrypted);
        // Built with an explicit length, so a zero byte inside the file would not cut the copy
        // short.
        const std::string file(scan.pd_spf_file.c_str(), scan.pd_spf_file.length());
        ASSERT_EQ(spf.dwSPFsize, file.size());
        EXPECT_EQ(file.rfind("[entry 0]\n", 0), 0u);

        // The buffer is 16 bytes longer than the file and prefilled, so a write past the end
        // changes the 0xEE checked below.
        std::vector<BYTE> data(spf.dwSPFsize + 16, 0xEE);
        ASSERT_EQ(scan.GetSPFData(static_cast<uint32_t>(data.size()), data.data()), NEMBRO_SUCCESS);
        EXPECT_EQ(std::string(data.begin(), data.begin() + spf.dwSPFsize), file);
        EXPECT_EQ(data[spf.dwSPFsize], 0xEE) << "nothing past the file's end";
        EXPECT_EQ(device.traced("request tcp GetSpfFile "), 1);
        scan.Disconnect();
    }
}

// The first exchange ends with the SPF step, whose answer is the
// exchange's; a translation that failed before it shows at the next getter,
// which finds the cache unread and asks again.
TEST(NembroScanSpf, DeviceAnswersToTheExchange)
{
    // connect is the answer of Connect, and getter that of the first getter afterwards; getter is
    // read only when connect is NEMBRO_SUCCESS, so the rows with a failed connect just hold 0
    // there.
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        nembro_status connect;
        int32_t gotCaps;
        bool spfFile;
        nembro_status getter;
    };
    // A fault reads as kind:value@operation. Losing the extended answer ends the exchange before
    // the SPF step, so pd_got_caps stays 0 and there is no file; losing the SPF fetch leaves
    // pd_got_caps at 1 but still fails Connect. Result 4 for the SPF file counts as a device
    // without one, and Connect succeeds. For GetCapabilities, result 1 surfaces in the getter as
    // an invalid parameter, and 10, which is no device status, as a system exception.
    const Case cases[] = {
        {"a device without SPF file", {"device-result:4@GetSpfFile"}, NEMBRO_SUCCESS, 1, false, NEMBRO_SUCCESS},
        {"SPF fetch lost", {"system-exception:CommunicationFailure@GetSpfFile"}, NEMBRO_COMM_FAILURE, 1, false, 0},
        {"extended answer lost", {"system-exception:CommunicationFailure@GetCapabilitiesEx"}, NEMBRO_COMM_FAILURE, 0,
         false, 0},
        {"an SPF result that is no device status", {"device-result:10@GetSpfFile"}, NEMBRO_SYSTEM_EXCEPTION, 1, false,
         0},
        {"capabilities refused", {"device-result:1@GetCapabilities"}, NEMBRO_SUCCESS, 1, true,
         SCAN_STATUS_INVALID_PARAMETER},
        {"a capability result that is no device status", {"device-result:10@GetCapabilities"}, NEMBRO_SUCCESS, 1, true,
         NEMBRO_SYSTEM_EXCEPTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device("scan2ex", "flatbed", c.faults);
        NembroScan scan(device.ioName().c_str(), 5);
        EXPECT_EQ(scan.Connect(), c.connect);
        EXPECT_EQ(scan.pd_got_caps, c.gotCaps);
        EXPECT_EQ(!scan.pd_spf_file.is_null(), c.spfFile);
        if (c.connect == NEMBRO_SUCCESS) {
            ADF_CAPABILITIES adf;
            // 0x5A differs from the 0 or 1 a filled record would hold in byHasADF, so an untouched
            // record can be recognised.
            std::memset(&adf, 0x5A, sizeof adf);
            EXPECT_EQ(scan.GetAdfCapabilities(&adf), c.getter);
            if (c.getter != NEMBRO_SUCCESS) {
                EXPECT_EQ(adf.byHasADF, 0x5A) << "a failed getter leaves the record";
            }
        }
        // Of the rows above, only the device without an SPF file gets here: its Connect succeeds,
        // and both SPF getters must then answer that the file is not supported.
        if (!c.spfFile && c.connect == NEMBRO_SUCCESS) {
            SPF_CAPABILITIES spf{};
            BYTE byte = 0;
            EXPECT_EQ(scan.GetSPFCapabilities(&spf), SCAN_STATUS_NOT_SUPPORTED);
            EXPECT_EQ(scan.GetSPFData(1, &byte), SCAN_STATUS_NOT_SUPPORTED);
        }
        scan.Disconnect();
    }
}

}  // namespace
