/*
 * Checks the octets that the Device, Scan, Scan2 and Scan2Ex proxies send and read, against a
 * scripted link in place of a device. Expected bodies are built by hand with Cdr and paired with a
 * call in an Exchange; the fixture installs the reply, runs the call, then decodes the last
 * message sent and compares it. The link's point is the shared state: it holds the current
 * responder and the list of sent messages, so a responder has to be set before the call it serves.
 * Further tests cover how the interfaces identify themselves, how references are narrowed, and
 * what a failed query leaves in the caller's proxy.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "broker/core/call_components.h"
#include "broker/core/system_exception.h"
#include "broker/transport/reference/iop_ior.h"
#include "protocol/scan/scan.h"
#include "protocol/scan2/device.h"
#include "protocol/scan2/scan2.h"
#include "protocol/scan2/scan2_ex.h"
#include "tests/broker/transport/giop/giop_scripted_connection.h"
#include "tests/protocol/capability_samples.h"
#include "tests/protocol/record_samples.h"
#include "tests/protocol/record_wire.h"
#include "tests/protocol/sent_request.h"

namespace {

using giop_test::replyMessage;
using giop_test::ScriptedLink;
using protocol_test::Bytes;
using protocol_test::SentRequest;
using protocol_test::wireOf;

// A request or reply body written by hand, little-endian, aligned from its
// first octet. Every record in these bodies follows a 4-aligned item, and no
// member is wider than 4, so a record's own octets from an aligned start
// stand unchanged inside a body.
class Cdr {
public:
    Cdr& ulong(uint32_t v)
    {
        align();
        protocol_test::putLE32(bytes_, v);
        return *this;
    }
    // The two's complement bits go out unchanged, so -3 is written as 0xFFFFFFFD.
    Cdr& lng(int32_t v) { return ulong(static_cast<uint32_t>(v)); }
    // Its length without a NUL, then its characters.
    Cdr& text(const std::string& s)
    {
        ulong(static_cast<uint32_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    // The record is encoded on its own by wireOf and pasted in after padding, which gives the
    // right octets only under the alignment conditions stated above the class. The cast is there
    // because wireOf is handed a non-const reference.
    Cdr& record(const _Nembro_TxType& r)
    {
        align();
        const Bytes w = wireOf(const_cast<_Nembro_TxType&>(r));
        bytes_.insert(bytes_.end(), w.begin(), w.end());
        return *this;
    }
    // Adds neither padding nor a length, so the caller writes any count in front and sees to the
    // alignment.
    Cdr& raw(const Bytes& b)
    {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // Lets a finished chain stand where Bytes are expected, as in the fields of an Exchange. It
    // returns a copy, because the chain usually hangs on a temporary that is gone at the end of
    // the statement.
    operator Bytes() const { return bytes_; }

private:
    // Padding comes only ahead of the next aligned item and not after the last one, so a body ends
    // at its last real octet. A text of 13 characters makes 4 + 13 = 17 octets; a ulong after it
    // first pads to 20, but a body that ends there stays 17 long.
    void align()
    {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    Bytes bytes_;
};

// A second-generation USB ticket: 79 octets with no tone map, 335 with one.
ScanSettings2 usbTicket2(bool withToneMap)
{
    ScanSettings2 s;
    protocol_test::fillTicketCommon(s);
    if (withToneMap) {
        unsigned char gamma[256];
        for (int i = 0; i < 256; ++i) gamma[i] = static_cast<unsigned char>(255 - i);
        // The array lives only to the end of this block, so the table needs octets of its own.
        s.gammaTable().replace(gamma, 256, qv::storage::Copy);
    }
    s.transportType(1);
    s.reservationId(0x51);
    s.usbClass(255);
    s.usbSubclass(204);
    return s;
}

// What a device makes of a ticket it accepts: a resolution it can do.
template <class Settings>
Settings acceptedFrom(const Settings& ticket)
{
    Settings accepted = ticket;
    accepted.xResolution(300);
    accepted.yResolution(300);
    return accepted;
}

// Every proxy bound to the one scripted device; a Scan2 and a Scan2Ex take
// the reference as QueryInterface's answer would bind them.
struct Proxies {
    explicit Proxies(const _Nembro_Object& reference) : device(reference), scan(reference)
    {
        // Assigning through the base replaces just the reference part; the objects stay a Scan2
        // and a Scan2Ex and call through their own stubs.
        static_cast<_QVL_Object&>(scan2) = reference;
        static_cast<_QVL_Object&>(scan2ex) = reference;
    }
    Device device;
    Scan scan;
    Scan2 scan2;
    Scan2Ex scan2ex;
};

// One operation as it travels: the request body it must send, the reply body
// the device answers with (none for a oneway), and the call, which checks
// what the reply left in the caller's storage.
struct Exchange {
    // Labels the failure trace. It is separate from the operation because several exchanges send
    // the same one, such as GetBufferInfo with and without a tone map.
    std::string name;
    std::string operation;
    // Kept apart from the reply, since an empty reply does not mean a oneway: the userReadyToScan
    // modifier gets a reply whose body is empty.
    bool oneway;
    Bytes request;
    Bytes reply;
    // Runs with an environment that the caller of the exchange owns and checks for exceptions
    // afterwards, so the lambdas check only results and outputs.
    std::function<void(Proxies&, _QVL_Environment&)> call;
};

// The member pointer picks the proxy at call time, so one body serves both Scan and Scan2. The
// lambda captures by value because the Exchange outlives this function's locals. In the reply, a
// 79-octet ticket after the 4-octet result ends at 83, so one octet of padding comes before the
// width at 84.
template <class I, class Settings>
Exchange bufferInfo(const std::string& name, I Proxies::*proxy, const Settings& ticket)
{
    const Settings accepted = acceptedFrom(ticket);
    return {name, "GetBufferInfo", false, Cdr().record(ticket),
            Cdr().ulong(0).record(accepted).ulong(2550).ulong(3300).ulong(7650),
            [=](Proxies& p, _QVL_Environment& env) {
                // The ticket is both input and output: it goes out as given and must come back
                // holding the record from the reply. The three numbers in the reply all differ, so
                // outputs stored in the wrong order would show.
                Settings settings = ticket;
                uint32_t width = 0, height = 0, bytesPerLine = 0;
                EXPECT_EQ((p.*proxy).GetBufferInfo(settings, width, height, bytesPerLine, env), 0u);
                EXPECT_EQ(wireOf(settings), wireOf(const_cast<Settings&>(accepted)));
                EXPECT_EQ(width, 2550u);
                EXPECT_EQ(height, 3300u);
                EXPECT_EQ(bytesPerLine, 7650u);
            }};
}

// The eleven operations both scan interfaces share, each under the
// interface's own stubs.
template <class I, class Settings, class Capabilities>
std::vector<Exchange> scanExchanges(const std::string& prefix, I Proxies::*proxy, const Settings& ticket,
                                    const Capabilities& capabilities)
{
    const Settings accepted = acceptedFrom(ticket);
    const ScanStatus status = protocol_test::filledScanStatus();
    return {
        {prefix + "userReadyToScan modifier", "_set_userReadyToScan", false, Cdr().ulong(3), Bytes{},
         [=](Proxies& p, _QVL_Environment& env) { (p.*proxy).userReadyToScan(3, env); }},
        {prefix + "userReadyToScan accessor", "_get_userReadyToScan", false, Bytes{}, Cdr().ulong(2),
         [=](Proxies& p, _QVL_Environment& env) { EXPECT_EQ((p.*proxy).userReadyToScan(env), 2u); }},
        {prefix + "Reserve", "Reserve", false, Cdr().ulong(120), Cdr().ulong(0).ulong(0x51),
         [=](Proxies& p, _QVL_Environment& env) {
             // The id is an output only. Its starting 7 must not appear in the request, which is
             // expected to carry just the 120, and must be replaced by the 0x51 of the reply.
             uint32_t id = 7;
             EXPECT_EQ((p.*proxy).Reserve(id, 120, env), 0u);
             EXPECT_EQ(id, 0x51u);
         }},
        {prefix + "Unreserve", "Unreserve", false, Cdr().ulong(0x51), Cdr().ulong(4),
         [=](Proxies& p, _QVL_Environment& env) { EXPECT_EQ((p.*proxy).Unreserve(0x51, env), 4u); }},
        {prefix + "SubmitJob", "SubmitJob", false, Cdr().record(ticket),
         Cdr().ulong(0).record(accepted).ulong(33),
         [=](Proxies& p, _QVL_Environment& env) {
             Settings settings = ticket;
             uint32_t jobId = 0;
             EXPECT_EQ((p.*proxy).SubmitJob(settings, jobId, env), 0u);
             EXPECT_EQ(wireOf(settings), wireOf(const_cast<Settings&>(accepted)));
             EXPECT_EQ(jobId, 33u);
         }},
        {prefix + "GetCapabilities", "GetCapabilities", false, Bytes{}, Cdr().ulong(0).record(capabilities),
         [=](Proxies& p, _QVL_Environment& env) {
             // Starts as a default record, so the comparison holds only if the reply's whole
             // record was read into it.
             Capabilities answer;
             EXPECT_EQ((p.*proxy).GetCapabilities(answer, env), 0u);
             EXPECT_EQ(wireOf(answer), wireOf(const_cast<Capabilities&>(capabilities)));
         }},
        bufferInfo(prefix + "GetBufferInfo", proxy, ticket),
        {prefix + "GetStatus", "GetStatus", false, Bytes{}, Cdr().ulong(1).record(status),
         [=](Proxies& p, _QVL_Environment& env) {
             ScanStatus answer;
             // A result other than 0 does not end the reading: the status record behind it must
             // still reach the caller.
             EXPECT_EQ((p.*proxy).GetStatus(answer, env), 1u);
             EXPECT_EQ(answer.adfState(), 2u);
             EXPECT_EQ(answer.currentJobId(), 77u);
         }},
        {prefix + "CancelJob", "CancelJob", true, Cdr().ulong(33), Bytes{},
         [=](Proxies& p, _QVL_Environment& env) { (p.*proxy).CancelJob(33, env); }},
        {prefix + "StartPage", "StartPage", true, Cdr().ulong(34), Bytes{},
         [=](Proxies& p, _QVL_Environment& env) { (p.*proxy).StartPage(34, env); }},
        {prefix + "GetSpfFile", "GetSpfFile", false, Bytes{}, Cdr().ulong(0).text("SPF\x01 file").ulong(1),
         [=](Proxies& p, _QVL_Environment& env) {
             // The text has 9 octets, one of them the unprintable 0x01, which must pass through
             // unchanged. With the result and the length in front it ends at 17, so three octets
             // of padding come before the encryption value at 20.
             _Nembro_String file;
             uint32_t encryption = 0;
             EXPECT_EQ((p.*proxy).GetSpfFile(file, encryption, env), 0u);
             EXPECT_STREQ(file.c_str(), "SPF\x01 file");
             EXPECT_EQ(encryption, 1u);
         }},
    };
}

// An object reference as a device writes it: its type id and one profile of
// a tag this side has no factory for, which is kept as it came.
Bytes referenceTo(const std::string& typeId)
{
    // The 4 after the tag is the length of the profile data and has to match the octets given to
    // raw.
    return Cdr().text(typeId).ulong(1).ulong(0x51560001).ulong(4).raw({1, 2, 3, 4});
}

// Gives an empty string both for a proxy without a binding and for a type id without characters,
// since building a std::string from a null pointer is undefined.
std::string typeIdOf(const _QVL_Object& reference)
{
    const _IOP_IOR* record = reference._binding();
    return record != nullptr && record->type_id().c_str() ? record->type_id().c_str() : "";
}

std::vector<Exchange> allExchanges()
{
    ScanSettings firstTicket = protocol_test::filledScanSettings();
    // The first-generation interface gets the twin of the capabilities that Scan2 uses below, in
    // its own record type.
    std::vector<Exchange> all = scanExchanges("Scan::", &Proxies::scan, firstTicket,
                                              protocol_test::twinOf(protocol_test::filledScanCapabilities2()));
    for (Exchange& e : scanExchanges("Scan2::", &Proxies::scan2, usbTicket2(false),
                                     protocol_test::filledScanCapabilities2()))
        all.push_back(e);
    // The longer ticket moves what follows it: 4 + 335 ends at 339, so the width starts at 340.
    all.push_back(bufferInfo("Scan2::GetBufferInfo with a tone map", &Proxies::scan2, usbTicket2(true)));
    // A negative answer shows that the orientation is read as a signed number.
    all.push_back({"Scan2::QueryTMAOrientation", "QueryTMAOrientation", false, Cdr().ulong(0x51),
                   Cdr().ulong(0).lng(-3), [](Proxies& p, _QVL_Environment& env) {
                       int32_t orientation = 0;
                       EXPECT_EQ(p.scan2.QueryTMAOrientation(0x51, orientation, env), 0u);
                       EXPECT_EQ(orientation, -3);
                   }});

    const ScanCapabilities2x extended = protocol_test::filledScanCapabilities2x();
    all.push_back({"Scan2Ex::GetCapabilitiesEx", "GetCapabilitiesEx", false, Bytes{},
                   Cdr().ulong(0).record(extended), [=](Proxies& p, _QVL_Environment& env) {
                       ScanCapabilities2x answer;
                       // Set to something other than the expected 2, so the check below passes
                       // only if the reply supplied the value.
                       answer.mayNeedRealignment(0);
                       EXPECT_EQ(p.scan2ex.GetCapabilitiesEx(answer, env), 0u);
                       EXPECT_EQ(answer.mayNeedRealignment(), 2u);
                       EXPECT_EQ(wireOf(answer), wireOf(const_cast<ScanCapabilities2x&>(extended)));
                   }});
    const RealignmentInfo info = protocol_test::filledRealignmentInfo();
    all.push_back({"Scan2Ex::GetRealignmentInfo", "GetRealignmentInfo", false, Bytes{},
                   Cdr().ulong(0).record(info), [=](Proxies& p, _QVL_Environment& env) {
                       RealignmentInfo answer;
                       EXPECT_EQ(p.scan2ex.GetRealignmentInfo(answer, env), 0u);
                       EXPECT_EQ(wireOf(answer), wireOf(const_cast<RealignmentInfo&>(info)));
                   }});
    const RealignmentData held = protocol_test::filledRealignmentData();
    // The answer is one offset longer than the request and has another read position, so a call
    // that left the caller's record alone, or kept its old sequence length, would fail the
    // comparison.
    RealignmentData next = held;
    next.offsets().append(192);
    next.offset_read(3);
    all.push_back({"Scan2Ex::GetRealignmentData", "GetRealignmentData", false, Cdr().record(held),
                   Cdr().ulong(0).record(next), [=](Proxies& p, _QVL_Environment& env) {
                       RealignmentData data = held;
                       EXPECT_EQ(p.scan2ex.GetRealignmentData(data, env), 0u);
                       EXPECT_EQ(wireOf(data), wireOf(const_cast<RealignmentData&>(next)));
                   }});

    // The reply body is the reference itself, with no result number in front. The proxy is a Scan
    // although Scan2 is asked for: the id argument decides what is requested, and the type id is
    // taken from the answer rather than from the proxy's class.
    all.push_back({"Device::QueryInterface into a proxy of another class", "QueryInterface", false,
                   Cdr().text("IDL:Scan2:1.0"), referenceTo("IDL:Scan2:1.0"), [](Proxies& p, _QVL_Environment& env) {
                       Scan found;
                       p.device.QueryInterface(Scan2::_repositoryId(), found, env);
                       EXPECT_FALSE(found._is_nil());
                       EXPECT_EQ(typeIdOf(found), "IDL:Scan2:1.0");
                   }});
    // The two zeros are an empty type id and a profile count of 0, which together make a nil
    // reference. The proxy starts out bound, so the test shows that such an answer unbinds it.
    all.push_back({"Device::QueryInterface answered without profiles", "QueryInterface", false,
                   Cdr().text("IDL:Scan2Ex:1.0"), Cdr().ulong(0).ulong(0), [](Proxies& p, _QVL_Environment& env) {
                       Scan2Ex found(p.scan2ex);
                       ASSERT_FALSE(found._is_nil());
                       p.device.QueryInterface(Scan2Ex::_repositoryId(), found, env);
                       EXPECT_TRUE(found._is_nil());
                   }});
    return all;
}

// A reference to a device of another broker, bound through `link`.
_Nembro_Object deviceThrough(ScriptedLink& link)
{
    _Nembro_Object reference = giop_test::referenceThrough(link.profile, true);
    reference._binding()->set_instance_id(_Nembro_String("a device's broker"));
    return reference;
}

class ScanInterfaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSystemExceptionIds(0);
        reference = deviceThrough(link);
    }
    void TearDown() override { reference = _Nembro_Object(); }

    // Answers each request with `body` after a successful reply header.
    void answer(const Bytes& body)
    {
        // The body is captured by copy because the responder stays installed after this method
        // returns, until another one replaces it. The request's own id goes into the reply so that
        // the client can match the two.
        link.point->respond = [body](uint32_t id) { return replyMessage(id, 0, body); };
    }
    // With nothing sent yet it decodes an empty message, since calling back() on an empty vector
    // is undefined. Tests that depend on a new message check the count first, or they might look
    // at an older one.
    SentRequest lastRequest() const
    {
        const std::vector<Bytes> sent = link.point->sent();
        return SentRequest(sent.empty() ? Bytes{} : sent.back());
    }
    // Gives -1 when the environment holds no system exception, so a test can compare the result
    // directly with an exception kind.
    int32_t kind(const _QVL_Environment& env) const
    {
        const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(env.exception());
        return s != nullptr ? s->minor() : -1;
    }

    // Declared before the reference, so it is destroyed after it and outlasts whatever the
    // reference still holds of the link.
    ScriptedLink link;
    _Nembro_Object reference;
};

// Every operation of the four interfaces: its name, whether it awaits a
// reply, the octets of its request body and what its reply's body leaves in
// the caller's variables and records. A oneway is answered by nothing; a
// client that waited for a reply would fail for want of one.
TEST_F(ScanInterfaces, EveryOperationSendsAndReadsItsBodies)
{
    // One set of proxies serves all the exchanges. The QueryInterface calls write into proxies of
    // their own, so these stay bound throughout.
    Proxies proxies(reference);
    for (const Exchange& e : allExchanges()) {
        SCOPED_TRACE(e.name);
        if (e.oneway) link.point->respond = nullptr;
        else answer(e.reply);
        // The count must grow by exactly one, which rules out both a call that sent nothing and
        // one that sent an additional request, such as a repeat.
        const size_t before = link.point->sent().size();
        _QVL_Environment env;
        e.call(proxies, env);
        EXPECT_EQ(env.exception(), nullptr);
        // Fatal, because without a new message the checks below would judge the request of an
        // earlier exchange.
        ASSERT_EQ(link.point->sent().size(), before + 1);
        const SentRequest sent = lastRequest();
        ASSERT_TRUE(sent.decoded);
        EXPECT_EQ(sent.operation(), e.operation);
        EXPECT_EQ(sent.header.responseExpected, e.oneway ? 0 : 1);
        // Cdr counts alignment from the start of the body, while the sender counts it within the
        // whole message. The two agree only when the body starts on a multiple of 4.
        EXPECT_EQ(sent.bodyOffset() % 4, 0u);
        EXPECT_EQ(sent.body(), e.request);
        // Nothing of the reply may be left over, or the next exchange on this connection would
        // begin with stale octets.
        EXPECT_EQ(link.point->unread(), 0u);
    }
}

// The tone map accounts for the whole difference between the second-generation sizes: 79 + 256 =
// 335.
TEST(ScanInterfaceTickets, BufferInfoTicketsAreTheSizesDevicesTake)
{
    ScanSettings2 bare = usbTicket2(false);
    ScanSettings2 toned = usbTicket2(true);
    ScanSettings first = protocol_test::filledScanSettings();
    EXPECT_EQ(wireOf(bare).size(), 79u);
    EXPECT_EQ(wireOf(toned).size(), 335u);
    EXPECT_EQ(wireOf(first).size(), 348u);
}

// Realignment offsets come in runs: each request carries back what the
// previous reply left, both offset sequences included.
TEST_F(ScanInterfaces, RealignmentRequestCarriesThePreviousReplyBack)
{
    Proxies proxies(reference);
    RealignmentData data;
    // The caller states the full size of 4 before the first request. The scripted runs then
    // deliver two offsets each, with the read position going from 2 to 4.
    data.offsets_size(4);
    RealignmentData firstRun;
    for (uint16_t v : {1, 2, 3}) firstRun.channel_offsets().append(v);
    for (uint16_t v : {16, 32}) firstRun.offsets().append(v);
    firstRun.offsets_size(4);
    firstRun.offset_read(2);
    RealignmentData secondRun = firstRun;
    // Emptied first, so the second run holds only 48 and 64 rather than all four offsets. The
    // channel offsets stay as they were in the first run.
    secondRun.offsets().setLength(0);
    for (uint16_t v : {48, 64}) secondRun.offsets().append(v);
    secondRun.offset_read(4);

    _QVL_Environment env;
    // Copied before the call, because the call overwrites the record that its request was made
    // from.
    const RealignmentData initial = data;
    answer(Cdr().ulong(0).record(firstRun));
    ASSERT_EQ(proxies.scan2ex.GetRealignmentData(data, env), 0u);
    EXPECT_EQ(lastRequest().body(), Bytes(Cdr().record(initial)));
    answer(Cdr().ulong(0).record(secondRun));
    ASSERT_EQ(proxies.scan2ex.GetRealignmentData(data, env), 0u);
    // The record is passed back untouched between the calls, so the second request must equal the
    // first reply's record octet for octet. The explicit Bytes is needed because EXPECT_EQ does
    // not apply Cdr's conversion itself.
    EXPECT_EQ(lastRequest().body(), Bytes(Cdr().record(firstRun)));
    EXPECT_EQ(wireOf(data), wireOf(secondRun));
}

// What each interface names itself by, in its type code and to the broker
// that makes a proxy of it while reading a reference.
TEST(ScanInterfaceStatics, EachInterfaceHasItsOwnIdentity)
{
    struct Case {
        const char* id;
        const _Nembro_String& (*repositoryId)();
        const _Nembro_TypeRef& (*typeCode)();
        const _Nembro_BoundType& (*boundType)();
    };
    const Case cases[] = {
        {"IDL:Device:1.0", &Device::_repositoryId, &Device::_typeCode, &Device::_staticBoundType},
        {"IDL:Scan:1.0", &Scan::_repositoryId, &Scan::_typeCode, &Scan::_staticBoundType},
        {"IDL:Scan2:1.0", &Scan2::_repositoryId, &Scan2::_typeCode, &Scan2::_staticBoundType},
        {"IDL:Scan2Ex:1.0", &Scan2Ex::_repositoryId, &Scan2Ex::_typeCode, &Scan2Ex::_staticBoundType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(c.repositoryId().c_str(), c.id);
        // Fatal, because the cast on the next line is valid only for an object reference type.
        ASSERT_EQ(c.typeCode().kind(), qv::tk_objref);
        const auto* t = static_cast<const _Nembro_IDL_ObjrefType*>(c.typeCode().type());
        EXPECT_STREQ(t->id().c_str(), c.id);
        EXPECT_EQ(t->name().length(), 0u);

        // The bound type makes a value knowing nothing but itself, as when a reference is read.
        // The result must be a nil proxy that can be reached both as the common base and as its
        // own class.
        _Nembro_Value made;
        c.boundType().newValue(made);
        auto* fresh = static_cast<_QVL_Object*>(made.narrow(_QVL_Object::_staticBoundType()));
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(fresh->_is_nil());
        EXPECT_NE(made.narrow(c.boundType()), nullptr);
        // The value must not narrow to any of the other three interfaces, so a Scan2Ex does not
        // pass for a Scan2 here.
        for (const Case& other : cases) {
            if (&other != &c) {
                EXPECT_EQ(made.narrow(other.boundType()), nullptr) << other.id;
            }
        }
        made.release();
    }
}

// A root reference becomes a Device or, from a first-generation device, a
// Scan only when its object says so; each asks under its own id.
TEST_F(ScanInterfaces, RootIsNarrowedByAskingItsObject)
{
    struct Case {
        const char* id;
        std::function<bool(_QVL_Object&, _QVL_Environment&)> narrowsToBound;
    };
    const Case cases[] = {
        {"IDL:Device:1.0",
         [](_QVL_Object& root, _QVL_Environment& env) { return !Device::_narrow(root, env)._is_nil(); }},
        {"IDL:Scan:1.0", [](_QVL_Object& root, _QVL_Environment& env) { return !Scan::_narrow(root, env)._is_nil(); }},
    };
    // A plain object rather than a proxy of either interface, so narrowing cannot be settled
    // locally and has to send _is_a.
    _QVL_Object root;
    root = reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The yes comes before the no on the same root, so an answer remembered from the first
        // round would make the second one fail. The reply body is a single octet.
        for (uint8_t says : {1, 0}) {
            answer({says});
            _QVL_Environment env;
            EXPECT_EQ(c.narrowsToBound(root, env), says == 1);
            EXPECT_EQ(env.exception(), nullptr);
            const SentRequest sent = lastRequest();
            EXPECT_EQ(sent.operation(), "_is_a");
            EXPECT_EQ(sent.body(), Bytes(Cdr().text(c.id)));
        }
        // A nil root has no object to ask: the narrow must report InvalidObjRef by itself and
        // leave the count of sent messages as it was.
        const size_t asked = link.point->sent().size();
        _QVL_Object nil;
        _QVL_Environment env;
        EXPECT_FALSE(c.narrowsToBound(nil, env));
        EXPECT_EQ(kind(env), _Nembro_SystemException::InvalidObjRef);
        EXPECT_EQ(link.point->sent().size(), asked);
    }
}

// A proxy that already has the wanted class is narrowed without a request. Comparing binding
// pointers shows that the result shares the same record and is not merely equal to it.
TEST_F(ScanInterfaces, NarrowOfAProxyOfTheInterfaceAsksNothing)
{
    _QVL_Environment env;
    Device device(reference);
    EXPECT_EQ(Device::_narrow(device, env)._binding(), reference._binding());
    Scan scan(reference);
    EXPECT_EQ(Scan::_narrow(scan, env)._binding(), reference._binding());
    EXPECT_TRUE(link.point->sent().empty());
}

// A query that fails before its reply is read leaves the caller's proxy as
// it was; one whose answer cannot be read as a reference leaves it nil,
// never bound to half a reference. A failed send breaks its connection, so
// each case has a device of its own.
TEST(ScanInterfaceQueries, FailedQueryLeavesTheProxyKeptOrNil)
{
    // This test does not use the fixture, so it makes the call that SetUp makes elsewhere.
    InitSystemExceptionIds(0);
    struct Case {
        const char* name;
        // Runs once the proxies are bound and before the query, so it affects only the query.
        std::function<void(giop_test::ScriptedPoint&)> script;
        bool keptBound;
    };
    const Case cases[] = {
        {"request not sent", [](giop_test::ScriptedPoint& point) { point.failSends(1); }, true},
        {"reference cut short",
         [](giop_test::ScriptedPoint& point) {
             // Announces 40 octets of profile data and then ends. The id, count, tag and length
             // can all be read, in 32 octets, and the failure comes only inside the profile, when
             // part of the reference has already been taken in.
             const Bytes cut = Cdr().text("IDL:Scan2:1.0").ulong(1).ulong(0x51560001).ulong(40);
             point.respond = [cut](uint32_t id) { return replyMessage(id, 0, cut); };
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink link;
        const _Nembro_Object reference = deviceThrough(link);
        {
            Proxies proxies(reference);
            // A bound copy to start from; on a nil proxy, being kept and being cleared would look
            // alike.
            Scan2 found = proxies.scan2;
            c.script(*link.point);
            _QVL_Environment env;
            // Only one send is made to fail, so rebinding is turned off beforehand to let that
            // failure reach the caller as an exception.
            env.callInfo().bindingPolicy()->rebind = 0;
            proxies.device.QueryInterface(Scan2::_repositoryId(), found, env);
            EXPECT_NE(_Nembro_SystemException::_narrowException(env.exception()), nullptr);
            EXPECT_EQ(found._is_nil(), !c.keptBound);
            if (c.keptBound) {
                // Still being bound is not enough: it must be the very binding that the proxy had
                // before the query.
                EXPECT_EQ(found._binding(), reference._binding());
            }
        }
    }
}

}  // namespace
