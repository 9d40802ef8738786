/*
 * Builds profile bodies octet by octet, reads them through the profile factories and checks what
 * is accepted, how object keys are classed and what is written back. The factories are there only
 * between the module's start and end callbacks, which the fixture puts around each of its tests.
 * Profiles with the same host text and port share one connection record, found through a
 * process-wide table. That record holds the client and lasts until its last profile lets go, even
 * if the table has ended before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/tcp/bidi_iiop_profile.h"
#include "broker/transport/tcp/iiop_connection_table.h"
#include "broker/transport/tcp/iiop_profile.h"
#include "broker/transport/tcp/iiop_profile_module.h"
#include "tests/broker/transport/reference/counted_client.h"
#include "tests/broker/transport/reference/encaps_builder.h"

namespace {

using encaps_test::Bytes;
using encaps_test::Encaps;
using encaps_test::bytesOf;
using encaps_test::seqOf;

// The broker's own key is an encapsulation nested in the body: the mark, then the instance and
// object identifiers as sequences. Its byte order is chosen apart from the body's.
Bytes brokerKey(const std::string& instance, const std::string& object, bool littleEndian = true)
{
    return Encaps(littleEndian).raw("IIOP1.0").seq(instance).seq(object).bytes;
}

// The defaults give version 1.0, the one these tests expect to be accepted. Passing other version
// octets makes a body that is refused.
Bytes iiopBody(const std::string& host, uint16_t port, const Bytes& key, bool littleEndian = true, uint8_t major = 1,
               uint8_t minor = 0)
{
    return Encaps(littleEndian).octet(major).octet(minor).seq(host).ushort(port).seq(key).bytes;
}

// Null and empty strings both come out empty, so a test that must tell them apart asks is_null
// itself.
std::string text(const _Nembro_String& s) { return s.is_null() ? std::string() : std::string(s.c_str()); }

class TcpProfiles : public ::testing::Test {
protected:
    void SetUp() override { iiopProfileModuleCallback(0); }
    void TearDown() override { iiopProfileModuleCallback(1); }

    static _IOP_Profile read(const Bytes& body, ULONG tag = kIiopProfileTag)
    {
        // The tag selects the factory that reads the body. A refused body shows as a profile whose
        // valid() is 0.
        return _IOP_Profile::create(tag, seqOf(body));
    }
};

TEST_F(TcpProfiles, ReceivedKeyIsKeptAndWrittenBackOctetForOctet)
{
    // The zero and 0xFF octets would be cut off or changed if the key were handled as text
    // anywhere on its way.
    const Bytes key = {'o', 'b', 'j', 0, 0xFF, 7};
    const Bytes body = iiopBody("scanner.lan", 9500, key);
    _IOP_Profile p = read(body);
    _IIOP_Profile* iiop = _IIOP_Profile::narrow(p);
    ASSERT_NE(iiop, nullptr);
    EXPECT_EQ(iiop->key_kind(), _IIOP_Profile::ReceivedKey);
    EXPECT_EQ(text(iiop->host()), "scanner.lan");
    EXPECT_EQ(iiop->port(), 9500);
    EXPECT_TRUE(iiop->instance_id().is_null());
    EXPECT_EQ(bytesOf(iiop->object_key()), key);
    EXPECT_EQ(bytesOf(p.body()), body);
    // The profile also narrows to its base kind, at the same object. The bidirectional kind is no
    // relative of it and answers null.
    EXPECT_EQ(_GIOP_Profile::narrow(p), static_cast<_GIOP_Profile*>(iiop));
    EXPECT_EQ(_BiDiIIOP_Profile::narrow(p), nullptr);
}

TEST_F(TcpProfiles, BodiesThatAreNotVersionOneZeroOrAreCutShortAreRefused)
{
    // The last octet of this body is the key's only one. Without it the key still announces a
    // length of 1 with nothing behind it.
    const Bytes good = iiopBody("h", 1, {'k'});
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"version 1.1", iiopBody("h", 1, {'k'}, true, 1, 1)},
        {"version 1.2", iiopBody("h", 1, {'k'}, true, 1, 2)},
        {"version 0.0", iiopBody("h", 1, {'k'}, true, 0, 0)},
        {"empty body", {}},
        {"key cut short", Bytes(good.begin(), good.end() - 1)},
        {"host length past the body", Encaps().octet(1).octet(0).ulong(0x7FFFFFFF).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.body).valid(), 0);
    }
}

TEST_F(TcpProfiles, RefusedBodyFailsTheWholeReference)
{
    // A whole reference with a single profile, whose body has version 1.1. The parse must fail and
    // leave the record null, not yield a reference that lacks the profile.
    _IOP_EncapsOutStream out(256);
    _Nembro_String type("IDL:Scan2:1.0");
    out.write(type);
    out.write_ulong(1);
    out.write_ulong(kIiopProfileTag);
    seqOf(iiopBody("h", 1, {'k'}, true, 1, 1)).marshal(out);
    _IOP_IOR* record = nullptr;
    const _Nembro_String ior = _Nembro_String("IOR:") + out.to_octet_seq().to_hex();
    EXPECT_EQ(_IOP_IOR::from_string(ior, &record), 0);
    EXPECT_EQ(record, nullptr);
}

TEST_F(TcpProfiles, BrokerKeyGivesBothIdentifiersAndIsRebuiltInThisHostsOrder)
{
    // The key kind decides what is kept: from a broker key the two identifiers are taken, and the
    // key is built again from them when the body is written.
    const Bytes littleBody = iiopBody("10.0.0.5", 9000, brokerKey("inst-1", "obj-22"));
    _IOP_Profile little = read(littleBody);
    _IIOP_Profile* iiop = _IIOP_Profile::narrow(little);
    ASSERT_NE(iiop, nullptr);
    EXPECT_EQ(iiop->key_kind(), _IIOP_Profile::BrokerKey);
    EXPECT_EQ(text(little->instance_id()), "inst-1");
    EXPECT_EQ(text(little->object_id()), "obj-22");
    EXPECT_EQ(bytesOf(little.body()), littleBody);

    // A big-endian sender's profile comes back written in this host's order.
    _IOP_Profile big = read(iiopBody("10.0.0.5", 9000, brokerKey("inst-1", "obj-22", false), false));
    ASSERT_EQ(big.valid(), 1);
    EXPECT_EQ(text(big->object_id()), "obj-22");
    // The expected octets are little-endian, so this comparison counts on a little-endian host.
    EXPECT_EQ(bytesOf(big.body()), littleBody);
}

TEST_F(TcpProfiles, KeysNotExactlyInTheBrokerFormAreKeptAsReceived)
{
    // Each key below would lose something if it were rebuilt from two identifiers. An octet after
    // the second sequence would be dropped, and "a", NUL, "b" would end at the NUL in a C string.
    const Bytes form = brokerKey("i", "o");
    Bytes trailing = form;
    trailing.push_back(0);
    struct Case {
        const char* name;
        Bytes key;
    } cases[] = {
        {"other mark", Encaps().raw("IIOP1.1").seq("i").seq("o").bytes},
        {"mark only", Encaps().raw("IIOP1.0").bytes},
        {"one sequence", Encaps().raw("IIOP1.0").seq("i").bytes},
        {"octet after the second sequence", trailing},
        {"NUL inside an identifier", Encaps().raw("IIOP1.0").seq(std::string("a\0b", 3)).seq("o").bytes},
        {"shorter than the mark", {1, 'I', 'I'}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = iiopBody("h", 2, c.key);
        _IOP_Profile p = read(body);
        _IIOP_Profile* iiop = _IIOP_Profile::narrow(p);
        // An unfamiliar key is no reason to refuse the profile. It only leaves the identifiers
        // null.
        ASSERT_NE(iiop, nullptr);
        EXPECT_EQ(iiop->key_kind(), _IIOP_Profile::ReceivedKey);
        EXPECT_TRUE(p->object_id().is_null());
        EXPECT_EQ(bytesOf(p.body()), body);
    }
}

TEST_F(TcpProfiles, ServerSideProfileWritesTheBrokerKeyForm)
{
    // This profile is made from its parts, not read. Its octets must equal the hand-built ones, so
    // that a reader will recognise the broker key.
    _IOP_Profile p = _IIOP_Profile::make(_Nembro_String("127.0.0.9"), 1234, _Nembro_String("me"),
                                         _Nembro_String("root"));
    ASSERT_EQ(p.valid(), 1);
    EXPECT_EQ(bytesOf(_IIOP_Profile::narrow(p)->object_key()), brokerKey("me", "root"));
    EXPECT_EQ(bytesOf(p.body()), iiopBody("127.0.0.9", 1234, brokerKey("me", "root")));
}

TEST_F(TcpProfiles, ProfilesOfOneHostTextAndPortShareOneConnection)
{
    int shutdowns = 0;
    int destroyed = 0;
    // Sizes are compared with this count, so records left by other holders do not matter.
    const uint32_t before = IiopConnectionTable::size();
    {
        _IOP_Profile a = read(iiopBody("dev", 9500, {'a'}));
        _IOP_Profile b = read(iiopBody("dev", 9500, {'b'}));
        _IOP_Profile byAddress = read(iiopBody("192.168.1.7", 9500, {'a'}));
        _IOP_Profile otherPort = read(iiopBody("dev", 9501, {'a'}));
        // Four profiles make three records: a and b share the one for "dev" and 9500, while the
        // address text and port 9501 get one each. Host texts are compared as written.
        EXPECT_EQ(IiopConnectionTable::size(), before + 3);
        _IIOP_Profile* first = _IIOP_Profile::narrow(a);
        EXPECT_EQ(first->connection(), _IIOP_Profile::narrow(b)->connection());

        auto* client = new CountedClient(&shutdowns, &destroyed);
        first->set_client(client);
        EXPECT_EQ(b.client(), client);
        EXPECT_EQ(byAddress.client(), nullptr);
        EXPECT_EQ(otherPort.client(), nullptr);

        // Storing the held client again keeps exactly the one reference.
        client->_add_ref();
        // set_client takes over one reference from its caller and gives up the one it held. The
        // count goes from 1 to 2 by the added reference and back to 1 here.
        first->set_client(client);
        EXPECT_EQ(client->_ref_count(), 1);

        // Resetting one profile drops the client from the shared record, so a loses it too. The
        // client is released without a shutdown.
        b.reset();
        EXPECT_EQ(a.client(), nullptr);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(shutdowns, 0);

        first->set_client(new CountedClient(&shutdowns, &destroyed));
        a = _IOP_Profile();
        EXPECT_EQ(shutdowns, 0);  // b still holds the record
    }
    // The record's last profile shut its client down and left the table.
    EXPECT_EQ(shutdowns, 1);
    // One client went with the reset, the other with the record's end.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(IiopConnectionTable::size(), before);
}

TEST_F(TcpProfiles, RecordsOutliveTheTableAndAFreshTableNeverMixesWithThem)
{
    int shutdowns = 0;
    int destroyed = 0;
    _IOP_Profile old = read(iiopBody("dev", 7, {'a'}));
    _IIOP_Profile::narrow(old)->set_client(new CountedClient(&shutdowns, &destroyed));
    ::testing::internal::CaptureStderr();
    // Ends the table while a profile still uses one of its records. The table empties, but the
    // profile keeps the record and its client.
    iiopConnTableModuleCallback(1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "table = 0\n");
    EXPECT_EQ(IiopConnectionTable::size(), 0u);
    EXPECT_NE(old.client(), nullptr);

    _IOP_Profile fresh = read(iiopBody("dev", 7, {'a'}));
    EXPECT_NE(_IIOP_Profile::narrow(fresh)->connection(), _IIOP_Profile::narrow(old)->connection());
    EXPECT_EQ(fresh.client(), nullptr);
    // The old record has the same host and port as the fresh one. If its end removed the table's
    // entry by those alone, it would take out the wrong record.
    old = _IOP_Profile();
    EXPECT_EQ(destroyed, 1);
    // Releasing the stray record left the new table's record in place.
    EXPECT_EQ(IiopConnectionTable::size(), 1u);
}

TEST_F(TcpProfiles, BidirectionalBodyRoundTripsItsListenPoints)
{
    // The body is a count followed by a host and a port for each listen point.
    const Bytes body = Encaps().ulong(2).seq("10.1.1.1").ushort(9500).seq("host-b").ushort(80).bytes;
    _IOP_Profile p = read(body, kBiDiIiopProfileTag);
    _BiDiIIOP_Profile* bidi = _BiDiIIOP_Profile::narrow(p);
    ASSERT_NE(bidi, nullptr);
    ASSERT_EQ(bidi->listen_points().length(), 2u);
    EXPECT_EQ(text(bidi->listen_points()[1].host), "host-b");
    EXPECT_EQ(bidi->listen_points()[1].port, 80);
    EXPECT_EQ(bytesOf(p.body()), body);
    EXPECT_EQ(p.client(), nullptr);
    EXPECT_TRUE(p->instance_id().is_null());
    EXPECT_EQ(_IIOP_Profile::narrow(p), nullptr);
    EXPECT_EQ(_GIOP_Profile::narrow(p), nullptr);

    // A count of zero is a complete body and makes a valid profile without listen points.
    _IOP_Profile empty = read(Encaps().ulong(0).bytes, kBiDiIiopProfileTag);
    ASSERT_EQ(empty.valid(), 1);
    EXPECT_EQ(_BiDiIIOP_Profile::narrow(empty)->listen_points().length(), 0u);
}

TEST_F(TcpProfiles, BidirectionalBodyAnnouncingMoreThanItHoldsIsRefused)
{
    // Three listen points are announced and two are there. The next body announces over four
    // billion with no octets behind the count.
    EXPECT_EQ(read(Encaps().ulong(3).seq("a").ushort(1).seq("b").ushort(2).bytes, kBiDiIiopProfileTag).valid(), 0);
    EXPECT_EQ(read(Encaps().ulong(0xFFFFFFFF).bytes, kBiDiIiopProfileTag).valid(), 0);
}

TEST(TcpProfileFactories, TagZeroIsAPlainProfileUntilTheModuleStartsAndAfterItEnds)
{
    // No fixture here, since the test starts and ends the module itself. It needs the module to be
    // ended beforehand, which the fixture's TearDown sees to.
    const Bytes body = iiopBody("h", 1, {'k'});
    // The profile is a temporary, so the narrowed pointer is only compared with null and not kept.
    EXPECT_EQ(_IIOP_Profile::narrow(_IOP_Profile::create(kIiopProfileTag, seqOf(body))), nullptr);
    iiopProfileModuleCallback(0);
    EXPECT_NE(_IIOP_Profile::narrow(_IOP_Profile::create(kIiopProfileTag, seqOf(body))), nullptr);
    iiopProfileModuleCallback(1);
    EXPECT_EQ(_IIOP_Profile::narrow(_IOP_Profile::create(kIiopProfileTag, seqOf(body))), nullptr);
}

} // namespace
