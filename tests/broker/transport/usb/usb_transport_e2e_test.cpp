// The USB transport through the whole broker against the emulator's USB mode:
// the root reference fetched over the channel, then calls whose messages are
// longer than one device transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "broker/core/arg_list.h"
#include "broker/core/call_info.h"
#include "broker/core/mapping.h"
#include "broker/core/nembro_request.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/qvl_object.h"
#include "broker/core/system_exception.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/startup/broker_init.h"
#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/usb/dot4iop_profile.h"
#include "broker/transport/usb/usb_device_layer.h"
#include "broker/transport/usb/usb_limits.h"
#include "broker/transport/usb/usb_transport.h"
#include "broker/transport/usb/usbiop_profile.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/emulator_process.h"
#include "tests/support/emulator_trace.h"
#include "tests/support/loopback_address.h"

namespace {

using qv::test::EmulatorOptions;
using qv::test::EmulatorProcess;
using qv::test::LoopbackAddress;

// The broker started once for the whole test program.
class BrokerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        int argc = 1;
        char name[] = "test";
        char* argv[] = {name, nullptr};
        _QVL_ORB::init(&argc, argv, _Nembro_String());
    }
    void TearDown() override { _QVL_ORB::shutdown(); }
};
const ::testing::Environment* const kBroker = ::testing::AddGlobalTestEnvironment(new BrokerEnvironment);

// `echoString` on the emulator's probe: the answer, or "<failed>".
std::string echo(const _Nembro_Object& target, const std::string& text)
{
    _QVL_FixedArgList<1> args{_QVL_Mapping::instance()};
    _Nembro_CallInfo info;
    _Nembro_String in(text.c_str());
    _Nembro_String out;
    args.arg_at(0).set("text", qv::ArgIn, _Nembro_Value::fromObject(&in), qv::storage::Borrow);
    args.resultArg().setUnnamed(qv::ArgOut, _Nembro_Value::fromObject(&out), qv::storage::Borrow);
    _Nembro_Request request(target, _Nembro_String("echoString"), &args, &info);
    if (!request.invoke() || info.exception() != nullptr) return "<failed>";
    return out.c_str() != nullptr ? std::string(out.c_str(), out.length()) : std::string();
}

// The sizes of the DATA frames the host sent, in order. The emulator traces
// a frame when it reads it, and reads a message's closing empty transfer only
// when it looks for the next message, so that one is waited for.
std::vector<uint32_t> dataFrames(const EmulatorProcess& emu)
{
    EXPECT_TRUE(qv::test::WaitForTraceLine(emu, "usb-data 0"));
    std::vector<uint32_t> sizes;
    const std::string prefix = "usb-data ";
    for (const std::string& line : emu.traceLines())
        if (line.rfind(prefix, 0) == 0) sizes.push_back(static_cast<uint32_t>(std::stoul(line.substr(prefix.size()))));
    return sizes;
}

class UsbTransport : public ::testing::Test {
protected:
    EmulatorOptions usb(std::vector<std::string> faults = {}) const
    {
        return {.address = address_.text(), .usb = true, .faults = std::move(faults)};
    }

    // The root reference over the channel; the test fails when it is not one.
    _QVL_Object root(const EmulatorProcess& emu)
    {
        _QVL_Environment env;
        _QVL_Object ref;
        UsbIOP::GetObjectReference(emu.usbPath().c_str(), ref, env);
        EXPECT_EQ(env.exception(), nullptr);
        return ref;
    }

    LoopbackAddress address_;
    ScopedTimeoutScale scale_{kEmulatorTimeoutScale};
};

TEST_F(UsbTransport, CallRoundTripsOverTheChannel)
{
    EmulatorProcess emu(usb());
    _QVL_Object probe = root(emu);
    ASSERT_FALSE(probe._is_nil());
    EXPECT_EQ(echo(probe, "over usb"), "over usb");
    EXPECT_TRUE(qv::test::WaitForTraceLine(emu, "request usb echoString 0 1"));
    // Every message ends with one zero-length transfer.
    const std::vector<uint32_t> frames = dataFrames(emu);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_GT(frames[frames.size() - 2], 0u);
    EXPECT_EQ(frames.back(), 0u);
}

TEST_F(UsbTransport, ABoundReferenceOverTheChannelNamesNoTcpEndPoint)
{
    EmulatorProcess emu(usb());
    _QVL_Object probe = root(emu);
    ASSERT_FALSE(probe._is_nil());
    ASSERT_EQ(echo(probe, "bound"), "bound");
    _Nembro_Transport_ListeningPoint* point = probe.bound_listen_point();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->transport_kind(), _Nembro_Transport_ListeningPoint::Usb);
    EXPECT_FALSE(IIOP_Transport::end_point_of(point).has_value());
    EXPECT_EQ(IIOP_Transport::ListeningPoint::_narrow(point), nullptr);
}

TEST_F(UsbTransport, LongMessagesLeaveInFullBuffersThenTheRestThenAnEmptyTransfer)
{
    EmulatorProcess emu(usb());
    _QVL_Object probe = root(emu);
    ASSERT_FALSE(probe._is_nil());
    // Both the request and its reply exceed one device buffer.
    const std::string text(kRawDeviceBufferSize + 5000, 'x');
    EXPECT_EQ(echo(probe, text), text);

    const std::vector<uint32_t> frames = dataFrames(emu);
    ASSERT_GE(frames.size(), 3u);
    const size_t n = frames.size();
    EXPECT_EQ(frames[n - 3], static_cast<uint32_t>(kRawDeviceBufferSize));
    EXPECT_GT(frames[n - 2], 5000u);
    EXPECT_LT(frames[n - 2], static_cast<uint32_t>(kRawDeviceBufferSize));
    EXPECT_EQ(frames[n - 1], 0u);
}

// A device that keeps the caller waiting by what it sends: the call ends
// within the reply bound of its send (210 s scaled to about two), give or
// take one transfer's own wait, and fails.
TEST_F(UsbTransport, EveryCallEndsWithinTheReplyBoundWhateverTheDeviceSends)
{
    ScopedTimeoutScale waits("0.01");
    // Without a bound on the whole reply: half a minute of one-octet
    // transfers, or strays for ever, each well within a transfer's wait.
    for (const char* fault : {"trickle-reply:500@echoString", "stray-replies:300@echoString"}) {
        SCOPED_TRACE(fault);
        EmulatorProcess emu(usb({fault}));
        _QVL_Object probe = root(emu);
        ASSERT_FALSE(probe._is_nil());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(echo(probe, "slow"), "<failed>");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
    }
}

// A reference holding `profiles` in order.
_QVL_Object referenceOf(const std::vector<_IOP_Profile>& profiles)
{
    _IOP_ProfileList list;
    for (const _IOP_Profile& p : profiles) list.append(p);
    _IOP_IOR* record = _IOP_IOR::find_or_create(_Nembro_String(), list);
    _QVL_Object ref(record);
    if (record != nullptr) record->_release();
    return ref;
}

TEST_F(UsbTransport, BindTriesEveryChannelInOrderAndSharesOneConnectionPerDevice)
{
    EmulatorProcess emu(usb());
    UsbIOP_Transport::Info transport(UsbIdentity{"host", "host", "host"});
    std::vector<char> text(kRootReferenceBufferSize, 0);
    ASSERT_EQ(UsbDev_GetObjectReference(kUsbBindingRaw, emu.usbPath().c_str(), text.data(), kRootReferenceBufferSize), 1);
    _IOP_IOR* rootRecord = nullptr;
    ASSERT_EQ(_IOP_IOR::from_string(_Nembro_String(text.data()), &rootRecord), 1);
    _QVL_Object root(rootRecord);
    rootRecord->_release();
    _IOP_ProfileIter first = rootRecord->profiles_with_tag(kUsbProfileTag);
    _IOP_Profile* rootProfile = nullptr;
    ASSERT_EQ(first.get_ptr(&rootProfile), 1);
    _UsbIOP_Profile* device = _UsbIOP_Profile::narrow(*rootProfile);
    ASSERT_NE(device, nullptr);
    const UsbIdentity identity = device->identity();
    const _IOP_OctetSeq key = device->object_key();

    // A 1284.4 channel that cannot open, then a USB profile whose first
    // interface is not the recorded one and whose second is.
    UsbListeningPoints points;
    points.append({0x08, 0x06, 0x50});
    points.append(device->listening_points()[0]);
    _IOP_Profile dot4 = _IOP_Profile::adopt(new _Dot4IOP_Profile(identity, "SCAN", 1, key));
    _IOP_Profile usbProfile = _IOP_Profile::adopt(new _UsbIOP_Profile(identity, points, key));
    _QVL_Object target = referenceOf({dot4, usbProfile});
    _IOP_Profile bound;
    _Nembro_CallInfo info;
    ASSERT_EQ(transport.bind(bound, target, info), 1);
    EXPECT_EQ(_UsbIOP_Profile::narrow(bound), _UsbIOP_Profile::narrow(usbProfile));
    EXPECT_EQ(dot4.client(), nullptr);
    ASSERT_NE(usbProfile.client(), nullptr);
    EXPECT_EQ(rootProfile->client(), usbProfile.client());
    // The channel opened through the second interface.
    auto* channel = static_cast<UsbIOP_Transport::ListeningPoint*>(usbProfile.client()->bound_listen_point());
    ASSERT_NE(channel, nullptr);
    const UsbDeviceBinding opened = channel->binding();
    EXPECT_EQ(opened.kind, kUsbBindingRaw);
    EXPECT_EQ(*static_cast<const UsbIOP::ListeningPoint*>(opened.data), points[1]);
    EXPECT_EQ(opened.identity, identity);

    // No recorded device is left: another reference to the device binds
    // only through the shared connection.
    UsbListeningPoints unrelated;
    unrelated.append({0, 0, 0});
    _IOP_Profile other = _IOP_Profile::adopt(new _UsbIOP_Profile(identity, unrelated, key));
    _IOP_Profile otherBound;
    ASSERT_EQ(transport.bind(otherBound, referenceOf({other}), info), 1);
    EXPECT_EQ(other.client(), usbProfile.client());

    // A profile without listening points opens nothing.
    _IOP_Profile empty = _IOP_Profile::adopt(new _UsbIOP_Profile({"x", "y", "z"}, UsbListeningPoints(), key));
    _IOP_Profile none;
    EXPECT_EQ(transport.bind(none, referenceOf({empty}), info), 0);
    EXPECT_FALSE(none.valid());
}

TEST_F(UsbTransport, RootExchangeFailuresAreReportedInTheEnvironment)
{
    _QVL_Environment env;
    _QVL_Object ref;
    UsbIOP::GetObjectReference("/nonexistent/qv-usb-device", ref, env);
    const _Nembro_SystemException* failure = _Nembro_SystemException::_narrowException(env.exception());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->minor(), _Nembro_SystemException::CommunicationFailure);
    EXPECT_TRUE(ref._is_nil());
}

} // namespace
