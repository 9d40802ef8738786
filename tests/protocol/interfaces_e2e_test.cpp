#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "broker/broker.h"
#include "broker/transport/tcp/iiop_listening_point.h"
#include "protocol/scan/scan.h"
#include "protocol/scan2/device.h"
#include "protocol/scan2/scan2.h"
#include "protocol/scan2/scan2_ex.h"
#include "tests/broker/transport/tcp/iiop_test_calls.h"
#include "tests/protocol/record_wire.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"

namespace {

const ::testing::Environment* const kBroker = ::testing::AddGlobalTestEnvironment(new iiop_test::BrokerEnvironment);

// Protocol codes the calls below use.
constexpr uint32_t kPlaten = 3;
constexpr uint32_t kGrey = 6;
constexpr uint32_t kNoCompression = 1;
constexpr uint32_t kTcp = 2;
constexpr uint32_t kUserReadyWait = 2;

int32_t exceptionKind(const _QVL_Environment& env)
{
    const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(env.exception());
    return s != nullptr ? s->minor() : (env.exception() != nullptr ? -2 : -1);
}

// An emulated device of the test's own, serving `shape`, and its root
// reference as the driver fetches it from the fixed port.
struct EmulatedDevice {
    explicit EmulatedDevice(const std::string& shape, const std::string& caps = {})
        : emulator(qv::test::EmulatorOptions{.address = address.text(), .device = shape, .caps = caps})
    {
        _QVL_Environment env;
        IIOP::GetObjectReference(_Nembro_String(address.text().c_str()), root, env);
        EXPECT_EQ(env.exception(), nullptr);
        EXPECT_FALSE(root._is_nil());
    }
    // The trace lines that begin with `prefix`.
    int traced(const std::string& prefix) const
    {
        const std::vector<std::string> lines = emulator.traceLines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    // The first trace line that begins with `prefix`; empty without one.
    std::string line(const std::string& prefix) const
    {
        for (const std::string& l : emulator.traceLines())
            if (l.rfind(prefix, 0) == 0) return l;
        return {};
    }

    qv::test::LoopbackAddress address;
    qv::test::EmulatorProcess emulator;
    _QVL_Object root;
};

// What each shape's root is and what its Device hands out for each scan
// interface; a bound answer is called once to show it reaches the device.
TEST(ScanInterfacesE2e, EachShapeAnswersNarrowAndQueries)
{
    struct Case {
        const char* shape;
        bool device;
        bool scan2;
        bool scan2ex;
        bool scan;
    };
    const Case cases[] = {
        {"scan2ex", true, true, true, false},  {"scan2", true, true, false, false},
        {"device-scan1", true, false, false, true}, {"neither", true, false, false, false},
        {"scan1", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        EmulatedDevice emulated(c.shape);
        _QVL_Environment env;
        Device device = Device::_narrow(emulated.root, env);
        EXPECT_EQ(exceptionKind(env), -1);
        ASSERT_EQ(device._is_nil(), !c.device);

        Scan2 scan2;
        Scan2Ex scan2ex;
        Scan scan;
        if (c.device) {
            // Each proxy is bound first, to show that a nil answer unbinds it.
            static_cast<_QVL_Object&>(scan2) = emulated.root;
            static_cast<_QVL_Object&>(scan2ex) = emulated.root;
            static_cast<_QVL_Object&>(scan) = emulated.root;
            device.QueryInterface(Scan2::_repositoryId(), scan2, env);
            device.QueryInterface(Scan2Ex::_repositoryId(), scan2ex, env);
            device.QueryInterface(Scan::_repositoryId(), scan, env);
            EXPECT_EQ(exceptionKind(env), -1);
            EXPECT_EQ(emulated.traced("query-interface tcp"), 3);
        } else {
            scan = Scan::_narrow(emulated.root, env);
            EXPECT_EQ(exceptionKind(env), -1);
        }
        EXPECT_EQ(scan2._is_nil(), !c.scan2);
        EXPECT_EQ(scan2ex._is_nil(), !c.scan2ex);
        EXPECT_EQ(scan._is_nil(), !c.scan);

        if (c.scan2) {
            EXPECT_EQ(scan2.userReadyToScan(env), 1u);
        }
        if (c.scan) {
            EXPECT_EQ(scan.userReadyToScan(env), 1u);
        }
        ScanCapabilities2x extended;
        if (c.scan2ex) {
            EXPECT_EQ(scan2ex.GetCapabilitiesEx(extended, env), 0u);
        }
        EXPECT_EQ(exceptionKind(env), -1);
        EXPECT_EQ(emulated.traced("request tcp _get_userReadyToScan"), (c.scan2 ? 1 : 0) + (c.scan ? 1 : 0));
        EXPECT_EQ(emulated.traced("request tcp GetCapabilitiesEx"), c.scan2ex ? 1 : 0);
    }
}

// The platen's 8-bit grey mode at its lowest resolution, which every
// capability shape offers, read from either generation's answer.
struct GreyMode {
    bool found = false;
    uint32_t coordinates = 0;
    int32_t resolution = 0;
    uint32_t greyChannel = 0;
};

template <class Mode>
void take(GreyMode& g, const Mode& m, int32_t lowest)
{
    if (g.found || m.colorModeType() != kGrey || m.bitDepth() != 8 || m.greyChannels().length() == 0) return;
    g = {true, 0, lowest, m.greyChannels()[0]};
}

GreyMode platenGrey(ScanCapabilities2& caps)
{
    GreyMode g;
    for (uint32_t i = 0; i < caps.inputSources().length(); ++i) {
        InputSource2& s = caps.inputSources()[i];
        if (s.inputSourceType() != kPlaten) continue;
        for (uint32_t j = 0; j < s.colorModes().length(); ++j)
            take(g, s.colorModes()[j], s.colorModes()[j].minimumXResolution());
    }
    g.coordinates = caps.coordinates();
    return g;
}

GreyMode platenGrey(ScanCapabilities& caps)
{
    GreyMode g;
    for (uint32_t i = 0; i < caps.inputSources().length(); ++i) {
        InputSource& s = caps.inputSources()[i];
        if (s.inputSourceType() != kPlaten) continue;
        for (uint32_t j = 0; j < s.colorModes().length(); ++j)
            take(g, s.colorModes()[j], s.colorModes()[j].xResolution().minimum());
    }
    g.coordinates = caps.coordinates();
    return g;
}

void bindTo(ScanSettings2& s, const IIOP::ListenPoint& end)
{
    s.port(end.port);
    s.hostName(end.host);
}

void bindTo(ScanSettings& s, const IIOP::ListenPoint& end)
{
    s.ipBinding().port(end.port);
    s.ipBinding().hostname(end.host);
}

// Half an inch square of the platen in grey, its image to come on the
// connection `end` names.
template <class Settings>
Settings greyTicket(const GreyMode& g, uint32_t reservationId, const IIOP::ListenPoint& end)
{
    const int32_t halfInch = 150 << (g.coordinates - 1);
    Settings s;
    s.xResolution(g.resolution);
    s.yResolution(g.resolution);
    s.xStart(0);
    s.xExtent(halfInch);
    s.yStart(0);
    s.yExtent(halfInch);
    s.compression(kNoCompression);
    s.compressionQFactor(0);
    s.colorMode(kGrey);
    s.inputSource(kPlaten);
    s.greyChannel(g.greyChannel);
    s.bitDepth(8);
    s.coordinates(g.coordinates);
    s.transportType(kTcp);
    s.reservationId(reservationId);
    bindTo(s, end);
    return s;
}

// The end point under which the device sees the connection `scan` is bound
// through; a call must have been made on it.
IIOP::ListenPoint endPointOf(const _QVL_Object& scan)
{
    const std::optional<IIOP::ListenPoint> end = IIOP_Transport::end_point_of(scan.bound_listen_point());
    EXPECT_TRUE(end.has_value());
    return end.value_or(IIOP::ListenPoint{});
}

// The operations both scan interfaces share, each called once on a device
// and its answer checked, from the user-ready attribute to a job whose page
// is started; the page is cancelled by the caller, after any realignment.
template <class I, class Settings, class Capabilities>
struct SharedOperations {
    I& scan;
    EmulatedDevice& emulated;
    _QVL_Environment env{};

    void attribute()
    {
        scan.userReadyToScan(kUserReadyWait, env);
        EXPECT_EQ(scan.userReadyToScan(env), kUserReadyWait);
        EXPECT_EQ(emulated.traced("user-ready tcp 2"), 1);
    }
    Capabilities capabilities()
    {
        Capabilities caps;
        EXPECT_EQ(scan.GetCapabilities(caps, env), 0u);
        EXPECT_FALSE(caps.modelId().is_null());
        EXPECT_GT(caps.inputSources().length(), 0u);
        return caps;
    }
    void spfFile(uint32_t result, uint32_t encryption)
    {
        _Nembro_String file("left from before");
        uint32_t got = 99;
        EXPECT_EQ(scan.GetSpfFile(file, got, env), result);
        if (result == 0) {
            EXPECT_GT(file.length(), 0u);
            EXPECT_EQ(got, encryption);
        }
    }
    uint32_t reserve()
    {
        uint32_t id = 0;
        EXPECT_EQ(scan.Reserve(id, 60, env), 0u);
        EXPECT_NE(id, 0u);
        return id;
    }
    // Submits a grey half inch bound to this connection; the job's id.
    uint32_t submit(const GreyMode& grey, uint32_t reservationId)
    {
        EXPECT_TRUE(grey.found);
        Settings asked = greyTicket<Settings>(grey, reservationId, endPointOf(scan));
        Settings ticket = asked;
        uint32_t width = 0, height = 0, bytesPerLine = 0;
        EXPECT_EQ(scan.GetBufferInfo(ticket, width, height, bytesPerLine, env), 0u);
        const uint32_t side = static_cast<uint32_t>(grey.resolution / 2);
        EXPECT_EQ(width, side);
        EXPECT_EQ(height, side);
        EXPECT_EQ(bytesPerLine, side);

        ScanStatus idle;
        EXPECT_EQ(scan.GetStatus(idle, env), 0u);
        EXPECT_EQ(idle.currentJobId(), 0u);
        uint32_t jobId = 0;
        EXPECT_EQ(scan.SubmitJob(ticket, jobId, env), 0u);
        EXPECT_NE(jobId, 0u);
        EXPECT_EQ(protocol_test::wireOf(ticket), protocol_test::wireOf(asked));
        const std::string binding = emulated.line("binding tcp");
        EXPECT_EQ(binding.substr(binding.rfind(' ') + 1), "matched") << binding;
        ScanStatus running;
        EXPECT_EQ(scan.GetStatus(running, env), 0u);
        EXPECT_EQ(running.currentJobId(), jobId);
        EXPECT_EQ(scan.Unreserve(reservationId, env), 0u);
        return jobId;
    }
    // Oneway: sent with no reply awaited, as the device's trace shows.
    void startPage(uint32_t jobId)
    {
        scan.StartPage(jobId, env);
        EXPECT_EQ(exceptionKind(env), -1);
        EXPECT_EQ(emulated.traced("request tcp StartPage"), 1);
        EXPECT_EQ(emulated.traced("page-start " + std::to_string(jobId)), 1);
    }
    // Oneway too. A page this small may have ended before the cancel comes,
    // and then the device ignores it; either way it arrived.
    void cancel(uint32_t jobId)
    {
        scan.CancelJob(jobId, env);
        EXPECT_EQ(exceptionKind(env), -1);
        EXPECT_EQ(emulated.traced("request tcp CancelJob"), 1);
        EXPECT_EQ(emulated.traced("cancel " + std::to_string(jobId) + " "), 1);
    }
    // Each oneway request went out without asking for a reply.
    void onewaysAskedNoReply()
    {
        for (const std::string& line : emulated.emulator.traceLines()) {
            if (line.rfind("request tcp StartPage", 0) == 0 || line.rfind("request tcp CancelJob", 0) == 0) {
                EXPECT_EQ(line.back(), '0') << line;
            }
        }
    }
};

TEST(ScanInterfacesE2e, Scan2AndScan2ExAnswerEveryOperation)
{
    EmulatedDevice emulated("scan2ex", "adapter");
    _QVL_Environment env;
    Device device = Device::_narrow(emulated.root, env);
    ASSERT_FALSE(device._is_nil());
    Scan2 scan2;
    Scan2Ex scan2ex;
    device.QueryInterface(Scan2::_repositoryId(), scan2, env);
    device.QueryInterface(Scan2Ex::_repositoryId(), scan2ex, env);
    ASSERT_FALSE(scan2._is_nil());
    ASSERT_FALSE(scan2ex._is_nil());

    SharedOperations<Scan2, ScanSettings2, ScanCapabilities2> ops{scan2, emulated};
    ops.attribute();
    ScanCapabilities2 caps = ops.capabilities();
    ScanCapabilities2x extended;
    extended.mayNeedRealignment(0);
    EXPECT_EQ(scan2ex.GetCapabilitiesEx(extended, env), 0u);
    EXPECT_EQ(extended.mayNeedRealignment(), 1u);
    EXPECT_EQ(extended.inputSources().length(), caps.inputSources().length());
    ops.spfFile(4, 0);  // the adapter shape has no SPF file

    const uint32_t reservationId = ops.reserve();
    int32_t orientation = 0;
    EXPECT_EQ(scan2.QueryTMAOrientation(reservationId, orientation, env), 0u);
    EXPECT_EQ(orientation, 1);
    const GreyMode grey = platenGrey(caps);
    const uint32_t jobId = ops.submit(grey, reservationId);
    ops.startPage(jobId);

    // The page waits for its offsets: information first, then the run.
    RealignmentInfo info;
    EXPECT_EQ(scan2ex.GetRealignmentInfo(info, env), 0u);
    EXPECT_EQ(info.needsRealignment(), 1);
    const uint32_t columns = static_cast<uint32_t>(grey.resolution / 2);
    EXPECT_EQ(info.lColumns(), columns);
    EXPECT_EQ(info.lChannels(), 3u);
    RealignmentData data;
    data.offsets_size(info.lColumns());
    EXPECT_EQ(scan2ex.GetRealignmentData(data, env), 0u);
    EXPECT_EQ(data.offsets().length(), columns);
    EXPECT_EQ(data.channel_offsets().length(), 3u);
    EXPECT_EQ(data.offsets_size(), columns);
    EXPECT_EQ(ops.env.exception(), nullptr);
    EXPECT_EQ(env.exception(), nullptr);

    ops.cancel(jobId);
    ops.onewaysAskedNoReply();
}

TEST(ScanInterfacesE2e, FirstGenerationRootIsNarrowedStraightToScanAndAnswersEveryOperation)
{
    EmulatedDevice emulated("scan1");
    _QVL_Environment env;
    EXPECT_TRUE(Device::_narrow(emulated.root, env)._is_nil());
    EXPECT_EQ(env.exception(), nullptr);
    Scan scan = Scan::_narrow(emulated.root, env);
    ASSERT_FALSE(scan._is_nil());
    EXPECT_EQ(emulated.traced("request tcp _is_a"), 2);

    SharedOperations<Scan, ScanSettings, ScanCapabilities> ops{scan, emulated};
    ops.attribute();
    ScanCapabilities caps = ops.capabilities();
    ops.spfFile(0, 1);  // the flatbed shape's SPF file
    const uint32_t reservationId = ops.reserve();
    const uint32_t jobId = ops.submit(platenGrey(caps), reservationId);
    ops.startPage(jobId);
    EXPECT_EQ(ops.env.exception(), nullptr);
    ops.cancel(jobId);
    ops.onewaysAskedNoReply();
}

}  // namespace
