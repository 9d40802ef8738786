/*
 * Checks how octet bodies tagged as USB or dot4 become profiles, how those profiles are written
 * back, and how profiles of one device share a connection record and its client. Small builders
 * put together a body field by field, the fixture's read() hands it to the profile factory under a
 * tag, and narrow() shows which class took it. Reading depends on module state:
 * usbProfileModuleCallback(0) must run before a body is recognised, and
 * usbProfileModuleCallback(1) ends that. The connection table is shared by the whole process, so
 * the sharing tests also watch its size and when clients are destroyed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/tcp/iiop_profile.h"
#include "broker/transport/usb/dot4iop_profile.h"
#include "broker/transport/usb/usb_connection_table.h"
#include "broker/transport/usb/usb_profile_module.h"
#include "broker/transport/usb/usbiop_profile.h"
#include "tests/broker/transport/reference/counted_client.h"
#include "tests/broker/transport/reference/encaps_builder.h"

namespace {

using encaps_test::Bytes;
using encaps_test::bytesOf;
using encaps_test::Encaps;
using encaps_test::seqOf;

// The three octets usbBody writes for one listening point, in this order and with no length in
// front of them.
struct Point {
    uint8_t c, s, p;
};

// Turns a null string into an empty one, because std::string must not be built from a null
// pointer. A comparison with "" therefore accepts both null and empty; where the difference
// matters, a test asks is_null() itself.
std::string text(const _Nembro_String& s) { return s.is_null() ? std::string() : std::string(s.c_str()); }

// Builds an object key in the broker's own form: the mark without a length, then two counted
// identifiers. Passing a mark of the other transport gives a key that is well formed but must not
// be recognised.
Bytes brokerKey(const std::string& mark, const std::string& instance, const std::string& object)
{
    return Encaps().raw(mark).seq(instance).seq(object).bytes;
}

// The start common to USB and dot4 bodies: two version octets, then three counted identity
// strings. It returns the builder rather than the octets, so that callers can append the rest or
// stop early to get a truncated body. Only the first string varies, which is enough to name a
// different device.
Encaps identityPart(uint8_t major = 1, uint8_t minor = 0, const std::string& first = "maker")
{
    Encaps e;
    e.octet(major).octet(minor).seq(first).seq("model").seq("serial-7");
    return e;
}

// Appends the point count, the points and the key to the identity. The key comes last, so removing
// the final octet of the body leaves a key shorter than its stated length.
Bytes usbBody(const std::vector<Point>& points, const Bytes& key, const std::string& first = "maker")
{
    Encaps e = identityPart(1, 0, first);
    e.ulong(static_cast<uint32_t>(points.size()));
    for (const Point& p : points) e.octet(p.c).octet(p.s).octet(p.p);
    return e.seq(key).bytes;
}

// Has a channel name and a single channel number where the USB body has its list of points; the
// key is again last.
Bytes dot4Body(const std::string& channel, uint8_t number, const Bytes& key, const std::string& first = "maker")
{
    return identityPart(1, 0, first).seq(channel).octet(number).seq(key).bytes;
}

// Starts the profile module before each test and ends it afterwards, so no test inherits
// registered factories from the one before.
class UsbProfiles : public ::testing::Test {
protected:
    void SetUp() override { usbProfileModuleCallback(0); }
    void TearDown() override { usbProfileModuleCallback(1); }

    // The tag selects the factory and defaults to USB, so a dot4 body has to be passed with
    // kDot4ProfileTag.
    static _IOP_Profile read(const Bytes& body, ULONG tag = kUsbProfileTag)
    {
        return _IOP_Profile::create(tag, seqOf(body));
    }
};

TEST_F(UsbProfiles, UsbBodyWithReceivedKeyIsReadWholeAndWrittenBackOctetForOctet)
{
    // This key does not begin with a broker mark, so it must be kept as received. The zero and
    // 0xFF octets would expose any handling of the key as text.
    const Bytes key = {'k', 0, 0xFF};
    const Bytes body = usbBody({{0xFF, 0x01, 0x02}, {0x07, 0x01, 0x04}}, key);
    _IOP_Profile p = read(body);
    // The narrowed pointer is never released here; it refers to the profile that p holds, so p has
    // to outlive it.
    _UsbIOP_Profile* usb = _UsbIOP_Profile::narrow(p);
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->key_kind(), _UsbIOP_Profile::ReceivedKey);
    EXPECT_EQ(text(usb->identity().first), "maker");
    EXPECT_EQ(text(usb->identity().second), "model");
    EXPECT_EQ(text(usb->identity().third), "serial-7");
    const UsbListeningPoints points = usb->listening_points();
    ASSERT_EQ(points.length(), 2u);
    EXPECT_EQ(points[0], (UsbIOP::ListeningPoint{0xFF, 0x01, 0x02}));
    EXPECT_EQ(points[1], (UsbIOP::ListeningPoint{0x07, 0x01, 0x04}));
    EXPECT_TRUE(usb->instance_id().is_null());
    EXPECT_EQ(bytesOf(usb->object_key()), key);
    EXPECT_EQ(bytesOf(p.body()), body);
    EXPECT_EQ(_GIOP_Profile::narrow(p), static_cast<_GIOP_Profile*>(usb));
    EXPECT_EQ(_Dot4IOP_Profile::narrow(p), nullptr);
    EXPECT_EQ(_IIOP_Profile::narrow(p), nullptr);
}

TEST_F(UsbProfiles, UsbBodyWithoutListeningPointsIsKept)
{
    const Bytes body = usbBody({}, {'k'});
    _IOP_Profile p = read(body);
    ASSERT_NE(_UsbIOP_Profile::narrow(p), nullptr);
    EXPECT_EQ(_UsbIOP_Profile::narrow(p)->listening_points().length(), 0u);
    EXPECT_EQ(bytesOf(p.body()), body);
}

TEST_F(UsbProfiles, BodiesThatAreNotVersionOneZeroOrAreCutShortAreRefused)
{
    // The key states three octets but two remain after the cut. The dot4 key below states one and
    // has none left.
    Bytes cutKey = usbBody({{1, 2, 3}}, {'a', 'b', 'c'});
    cutKey.pop_back();
    Bytes cutDot4 = dot4Body("scan", 3, {'a'});
    cutDot4.pop_back();
    // Each body breaks one rule. For example, a count of 2 followed by the octets 1, 2, 3 holds
    // just one point, and the count of 2^32-1 is followed by nothing, so a count has to be checked
    // against the octets that remain.
    const struct {
        const char* name;
        ULONG tag;
        Bytes body;
    } cases[] = {
        {"usb version 1.1", kUsbProfileTag, identityPart(1, 1).ulong(0).seq(Bytes{'k'}).bytes},
        {"usb version 2.0", kUsbProfileTag, identityPart(2, 0).ulong(0).seq(Bytes{'k'}).bytes},
        {"usb count beyond the points", kUsbProfileTag, identityPart().ulong(2).octet(1).octet(2).octet(3).bytes},
        {"usb count of 2^32-1", kUsbProfileTag, identityPart().ulong(0xFFFFFFFF).bytes},
        {"usb key cut short", kUsbProfileTag, cutKey},
        {"usb identity cut short", kUsbProfileTag, Encaps().octet(1).octet(0).seq("maker").bytes},
        {"dot4 version 1.1", kDot4ProfileTag, identityPart(1, 1).seq("scan").octet(3).seq(Bytes{'k'}).bytes},
        {"dot4 key cut short", kDot4ProfileTag, cutDot4},
        {"dot4 without channel number", kDot4ProfileTag, identityPart().seq("scan").bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _IOP_Profile p = read(c.body, c.tag);
        EXPECT_EQ(_UsbIOP_Profile::narrow(p), nullptr);
        EXPECT_EQ(_Dot4IOP_Profile::narrow(p), nullptr);
    }
}

TEST_F(UsbProfiles, EachClassTakesOnlyItsOwnMarkAsTheBrokerKeyForm)
{
    // A key counts as a broker key only when the mark belongs to the profile's class, both
    // identifiers follow, nothing comes after them and neither contains a NUL. Otherwise the
    // profile stays valid and keeps the key as raw octets. The NUL case gives the string length 5
    // explicitly, since a plain literal would end at "in".
    const struct {
        const char* name;
        ULONG tag;
        Bytes key;
        bool brokerKey;
    } cases[] = {
        {"usb mark", kUsbProfileTag, brokerKey("USBIOP1.0", "inst", "obj"), true},
        {"tcp mark in a usb profile", kUsbProfileTag, brokerKey("IIOP1.0", "inst", "obj"), false},
        {"dot4 mark in a usb profile", kUsbProfileTag, brokerKey("DOT4IOP1.0", "inst", "obj"), false},
        {"usb mark with an octet after", kUsbProfileTag,
         Encaps().raw("USBIOP1.0").seq("inst").seq("obj").octet(0).bytes, false},
        {"usb mark with one identifier", kUsbProfileTag, Encaps().raw("USBIOP1.0").seq("inst").bytes, false},
        {"usb identifier with a NUL", kUsbProfileTag, brokerKey("USBIOP1.0", std::string("in\0st", 5), "obj"),
         false},
        {"dot4 mark", kDot4ProfileTag, brokerKey("DOT4IOP1.0", "inst", "obj"), true},
        {"usb mark in a dot4 profile", kDot4ProfileTag, brokerKey("USBIOP1.0", "inst", "obj"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = c.tag == kUsbProfileTag ? usbBody({{1, 2, 3}}, c.key) : dot4Body("scan", 3, c.key);
        _IOP_Profile p = read(body, c.tag);
        ASSERT_EQ(p.valid(), 1);
        _GIOP_Profile* giop = _GIOP_Profile::narrow(p);
        ASSERT_NE(giop, nullptr);
        EXPECT_EQ(text(p->instance_id()), c.brokerKey ? "inst" : "");
        EXPECT_EQ(text(p->object_id()), c.brokerKey ? "obj" : "");
        // Rebuilt or kept, the key and the body are what came in (this host
        // writes little-endian like the sender here).
        EXPECT_EQ(bytesOf(giop->object_key()), c.key);
        EXPECT_EQ(bytesOf(p.body()), body);
    }
}

TEST_F(UsbProfiles, BrokerKeysPadToTheInstanceIdLength)
{
    // Mark after the byte-order octet, then padding up to a four-octet boundary.
    const UsbIdentity id{"a", "b", "c"};
    _IOP_Profile usb = _UsbIOP_Profile::make(id, UsbListeningPoints(), "i", "o");
    ASSERT_EQ(usb.valid(), 1);
    // "USBIOP1.0" has nine octets and fills offsets 1 to 9, so offsets 10 and 11 are padding and
    // the length of "i" starts at 12. Its low octet comes first, hence the 1 there.
    const Bytes usbKey = bytesOf(_UsbIOP_Profile::narrow(usb)->object_key());
    ASSERT_GE(usbKey.size(), 16u);
    EXPECT_EQ(Bytes(usbKey.begin() + 10, usbKey.begin() + 12), (Bytes{0, 0}));
    EXPECT_EQ(usbKey[12], 1);

    _IOP_Profile dot4 = _IOP_Profile::adopt(new _Dot4IOP_Profile(id, "scan", 3, "i", "o"));
    const Bytes dot4Key = bytesOf(_Dot4IOP_Profile::narrow(dot4)->object_key());
    ASSERT_GE(dot4Key.size(), 16u);
    // "DOT4IOP1.0" is one octet longer and fills offsets 1 to 10, which leaves a single padding
    // octet before the length at 12.
    EXPECT_EQ(dot4Key[11], 0);
    EXPECT_EQ(dot4Key[12], 1);
}

TEST_F(UsbProfiles, Dot4ProfilesOfBothKindsSurviveAWriteAndARead)
{
    const Bytes body = dot4Body("SCAN-CH", 9, {'r', 'a', 'w'});
    _IOP_Profile received = read(body, kDot4ProfileTag);
    _Dot4IOP_Profile* dot4 = _Dot4IOP_Profile::narrow(received);
    ASSERT_NE(dot4, nullptr);
    EXPECT_EQ(dot4->key_kind(), _Dot4IOP_Profile::ReceivedKey);
    EXPECT_EQ(text(dot4->identity().third), "serial-7");
    EXPECT_EQ(text(dot4->channel_name()), "SCAN-CH");
    EXPECT_EQ(dot4->channel_number(), 9);
    EXPECT_EQ(bytesOf(received.body()), body);
    EXPECT_EQ(_UsbIOP_Profile::narrow(received), nullptr);

    // Built from two identifiers instead of a key, so the object key is generated. Reading the
    // written body back must find the mark and recover both identifiers, which gives BrokerKey
    // rather than ReceivedKey.
    _IOP_Profile made = _IOP_Profile::adopt(new _Dot4IOP_Profile({"x", "y", "z"}, "PRINT", 4, "inst-1", "obj-1"));
    _IOP_Profile again = read(bytesOf(made.body()), kDot4ProfileTag);
    _Dot4IOP_Profile* back = _Dot4IOP_Profile::narrow(again);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->key_kind(), _Dot4IOP_Profile::BrokerKey);
    EXPECT_EQ(text(back->instance_id()), "inst-1");
    EXPECT_EQ(text(back->object_id()), "obj-1");
    EXPECT_EQ(text(back->channel_name()), "PRINT");
    EXPECT_EQ(back->channel_number(), 4);
}

TEST_F(UsbProfiles, UsbProfilesOfOneDeviceShareTheClientButKeepTheirOwnPoints)
{
    int shutdowns = 0;
    int destroyed = 0;
    // Sizes are compared with this starting value, so records already in the table do not disturb
    // the result.
    const uint32_t before = UsbConnectionTable::size();
    {
        _IOP_Profile a = read(usbBody({{1, 1, 1}}, {'a'}));
        const Bytes secondBody = usbBody({{2, 2, 2}, {3, 3, 3}}, {'b'});
        _IOP_Profile b = read(secondBody);
        _IOP_Profile other = read(usbBody({{1, 1, 1}}, {'a'}, "other-maker"));
        // Three profiles make two records: a and b have the same identity although their points
        // and keys differ, while other differs from a only in its first identity string.
        EXPECT_EQ(UsbConnectionTable::size(), before + 2);
        _UsbIOP_Profile* first = _UsbIOP_Profile::narrow(a);
        _UsbIOP_Profile* second = _UsbIOP_Profile::narrow(b);
        EXPECT_EQ(first->connection(), second->connection());
        EXPECT_EQ(second->listening_points().length(), 2u);
        EXPECT_EQ(bytesOf(b.body()), secondBody);

        auto* client = new CountedClient(&shutdowns, &destroyed);
        first->set_client(client);
        EXPECT_EQ(b.client(), client);
        EXPECT_EQ(other.client(), nullptr);
        // set_client takes over one reference from its caller. The extra reference added here is
        // the one handed over in the next call, and setting the client the record already holds
        // must leave the count at 1 instead of leaking or destroying it.
        client->_add_ref();
        second->set_client(client);
        EXPECT_EQ(client->_ref_count(), 1);

        // Resetting one profile drops the client from the shared record, so a loses it too. A new
        // client is set afterwards so that the end of the scope has one to release.
        b.reset();
        EXPECT_EQ(a.client(), nullptr);
        EXPECT_EQ(destroyed, 1);
        first->set_client(new CountedClient(&shutdowns, &destroyed));
    }
    // The last profile released its record's client without shutting it down.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(shutdowns, 0);
    EXPECT_EQ(UsbConnectionTable::size(), before);
}

TEST_F(UsbProfiles, Dot4ProfilesShareWhenTheIdentityAndTheNameOrTheNumberAgree)
{
    // Agreement on either name or number is enough, so sharing is not transitive: SCAN/2 and
    // PRINT/1 both join the record of SCAN/1 although they have nothing in common with each other.
    const struct {
        const char* name;
        std::string first;
        std::string channel;
        uint8_t number;
        bool shares;
    } cases[] = {
        {"same name and number", "maker", "SCAN", 1, true},
        {"same name only", "maker", "SCAN", 2, true},
        {"same number only", "maker", "PRINT", 1, true},
        {"neither", "maker", "PRINT", 2, false},
        {"other identity", "other", "SCAN", 1, false},
    };
    _IOP_Profile base = read(dot4Body("SCAN", 1, {'k'}), kDot4ProfileTag);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = dot4Body(c.channel, c.number, {'k'}, c.first);
        // p ends with each round while base stays alive, so every case is matched against the
        // record of SCAN/1 and not against one left by an earlier case.
        _IOP_Profile p = read(body, kDot4ProfileTag);
        _Dot4IOP_Profile* dot4 = _Dot4IOP_Profile::narrow(p);
        ASSERT_NE(dot4, nullptr);
        EXPECT_EQ(dot4->connection() == _Dot4IOP_Profile::narrow(base)->connection(), c.shares);
        // Sharing a record never changes what the profile names.
        EXPECT_EQ(text(dot4->channel_name()), c.channel);
        EXPECT_EQ(dot4->channel_number(), c.number);
        EXPECT_EQ(bytesOf(p.body()), body);
    }
}

TEST_F(UsbProfiles, RecordsOutliveTheirTableAndAFreshTableNeverMixesWithThem)
{
    int shutdowns = 0;
    int destroyed = 0;
    _IOP_Profile old = read(usbBody({{1, 1, 1}}, {'a'}));
    _UsbIOP_Profile::narrow(old)->set_client(new CountedClient(&shutdowns, &destroyed));
    // Empties the connection table but leaves the profile factories registered, so the read below
    // still yields a USB profile. The old profile keeps its record and client alive by itself.
    usbConnTableModuleCallback(1);
    EXPECT_EQ(UsbConnectionTable::size(), 0u);
    EXPECT_NE(old.client(), nullptr);

    _IOP_Profile fresh = read(usbBody({{1, 1, 1}}, {'a'}));
    EXPECT_NE(_UsbIOP_Profile::narrow(fresh)->connection(), _UsbIOP_Profile::narrow(old)->connection());
    EXPECT_EQ(fresh.client(), nullptr);
    // Dropping the last profile of the old record destroys its client. The table must still hold
    // one entry afterwards: the old record has the same identity as the fresh one and must not
    // remove it when it goes.
    old = _IOP_Profile();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(UsbConnectionTable::size(), 1u);
}

// Uses no fixture, because the first check needs the module not yet started.
TEST(UsbProfileFactories, BothTagsArePlainProfilesUntilTheModuleStartsAndAfterItEnds)
{
    const Bytes usb = usbBody({{1, 2, 3}}, {'k'});
    const Bytes dot4 = dot4Body("c", 1, {'k'});
    // Creates both profiles anew on each call, since the class is chosen at creation. The profiles
    // are temporaries, so the narrowed pointers are only compared with null and never kept.
    auto known = [&] {
        return std::make_pair(_UsbIOP_Profile::narrow(_IOP_Profile::create(kUsbProfileTag, seqOf(usb))) != nullptr,
                              _Dot4IOP_Profile::narrow(_IOP_Profile::create(kDot4ProfileTag, seqOf(dot4))) != nullptr);
    };
    EXPECT_EQ(known(), std::make_pair(false, false));
    usbProfileModuleCallback(0);
    EXPECT_EQ(known(), std::make_pair(true, true));
    usbProfileModuleCallback(1);
    EXPECT_EQ(known(), std::make_pair(false, false));
}

} // namespace
