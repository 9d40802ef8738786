/*
 * Checks how object references are read from and written to "IOR:" text, and how the records and
 * profiles behind them are shared. Reading interns: equal profiles become one object, and a record
 * with the same profiles and a matching type id is found again instead of made anew. Most tests
 * build text with a helper, read it into a guard that owns one reference, and compare pointers and
 * reference counts. Those counts are exact, so an extra holder or a missed release anywhere in a
 * test shows up as a wrong number.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "broker/core/idl_types.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/type_ref.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/reference/iop_profile_base.h"

namespace {

constexpr ULONG kTagA = 0x1111;
constexpr ULONG kTagB = 0x2222;

// A null string is mapped to an empty one, because building a std::string from a null pointer is
// undefined.
std::string text(const _Nembro_String& s) { return s.is_null() ? std::string() : std::string(s.c_str()); }

// "IOR:" text of an encapsulated reference with the given type id and
// {tag, body} profiles, written little-endian by hand.
struct Profile {
    ULONG tag;
    std::string body;
};
std::string iorText(const std::string& typeId, const std::vector<Profile>& profiles)
{
    _IOP_EncapsOutStream out(256);
    _Nembro_String id(typeId.c_str());
    out.write(id);
    out.write_ulong(static_cast<uint32_t>(profiles.size()));
    for (const Profile& p : profiles) {
        out.write_ulong(p.tag);
        // The length goes before the octets and comes from size(), so an empty body is a zero with
        // nothing after it.
        out.write_ulong(static_cast<uint32_t>(p.body.size()));
        out.write_chars(p.body.data(), static_cast<uint32_t>(p.body.size()));
    }
    return "IOR:" + text(out.to_octet_seq().to_hex());
}

// Reads `ior` into a record; the test owns the record's reference.
struct Read {
    int result = -1;
    // Stays null for a failed read and for a nil reference, so the destructor releases only a
    // reference it was given. The struct must not be copied, since two copies would release the
    // same reference twice.
    _IOP_IOR* record = nullptr;
    explicit Read(const std::string& ior) { result = _IOP_IOR::from_string(_Nembro_String(ior.c_str()), &record); }
    ~Read()
    {
        if (record != nullptr) record->_release();
    }
};

TEST(StringifiedReference, NilReferenceIsByteOrderPaddingAndNothingElse)
{
    _Nembro_String out;
    ASSERT_EQ(_IOP_IOR::to_string(out, nullptr, _Nembro_TypeRef()), 1);
    // The 24 digits are 12 octets: the byte order 01, three of padding, a type id length of zero
    // and a profile count of zero.
    EXPECT_EQ(text(out), "IOR:010000000000000000000000");
    Read back(text(out));
    EXPECT_EQ(back.result, 1);
    // Nil is a successful read without a record, so callers must check the pointer as well as the
    // result.
    EXPECT_EQ(back.record, nullptr);
}

TEST(StringifiedReference, MalformedTextTable)
{
    const std::string good = iorText("IDL:Scan2:1.0", {{kTagA, "key"}});
    // Case matters in the prefix but not in the digits, and an odd last digit is dropped. The
    // count FFFFFF7F is 0x7FFFFFFF in little-endian order and must be refused, not trusted as a
    // size. Cutting 4 digits removes 2 octets, which leaves 1 of the 3 that "key" announces.
    struct Case {
        const char* name;
        std::string ior;
        int result;
    } cases[] = {
        {"prefix alone", "IOR:", 0},
        {"shorter than the prefix", "IO", 0},
        {"lower-case prefix", "ior:" + good.substr(4), 0},
        {"lower-case digits", "IOR:" + [&] {
             std::string s = good.substr(4);
             for (char& c : s) c = static_cast<char>(std::tolower(c));
             return s;
         }(), 1},
        {"trailing unpaired digit", good + "F", 1},
        {"profile count past the octets", iorText("", {}).substr(0, 20) + "FFFFFF7F", 0},
        {"body cut short", good.substr(0, good.size() - 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r(c.ior);
        EXPECT_EQ(r.result, c.result);
        if (c.result == 1) {
            ASSERT_NE(r.record, nullptr);
            EXPECT_EQ(text(r.record->type_id()), "IDL:Scan2:1.0");
        } else {
            EXPECT_EQ(r.record, nullptr);
        }
    }
}

TEST(StringifiedReference, NonDigitsCountAsZero)
{
    // "0G" is the octet 0x00: a big-endian nil reference.
    Read nil("IOR:0G0000000000000000000000");
    EXPECT_EQ(nil.result, 1);
    EXPECT_EQ(nil.record, nullptr);
}

TEST(StringifiedReference, UnknownTagsComeBackUnchangedAndUpperCase)
{
    const std::string ior = iorText("IDL:Device:1.0", {{kTagA, "\x01\xAB\xcd"}, {kTagB, ""}});
    Read r(ior);
    ASSERT_EQ(r.result, 1);
    ASSERT_NE(r.record, nullptr);
    EXPECT_EQ(r.record->profiles().count(), 2u);
    _Nembro_String again;
    ASSERT_EQ(_IOP_IOR::to_string(again, r.record, _Nembro_TypeRef()), 1);
    EXPECT_EQ(text(again), ior);
    // The search starts after the prefix. The rewritten text equals this one, so the check covers
    // both.
    EXPECT_EQ(ior.find_first_of("abcdef", 4), std::string::npos);
}

TEST(StringifiedReference, SharedProfileTwiceIsHeldOnceAndWrittenOnce)
{
    Read r(iorText("IDL:X:1.0", {{kTagA, "same"}, {kTagA, "same"}}));
    ASSERT_NE(r.record, nullptr);
    // Equal tag and body give the same profile object, and a list holds an object only once.
    EXPECT_EQ(r.record->profiles().count(), 1u);
    _Nembro_String again;
    ASSERT_EQ(_IOP_IOR::to_string(again, r.record, _Nembro_TypeRef()), 1);
    EXPECT_EQ(text(again), iorText("IDL:X:1.0", {{kTagA, "same"}}));
}

TEST(ReferenceRecords, SameProfilesShareARecordAndANilTypeIdMatchesAny)
{
    const std::string ior = iorText("IDL:Scan:1.0", {{kTagA, "shared"}});
    Read first(ior);
    Read second(ior);
    ASSERT_NE(first.record, nullptr);
    EXPECT_EQ(first.record, second.record);
    // One reference for each of the two reads, though there is a single record.
    EXPECT_EQ(first.record->_ref_count(), 2);

    Read untyped(iorText("", {{kTagA, "shared"}}));
    EXPECT_EQ(untyped.record, first.record);
    // The record that was found keeps its own type id; the untyped read does not clear it.
    EXPECT_EQ(text(untyped.record->type_id()), "IDL:Scan:1.0");

    // A different type id that is not empty gets a record of its own, even with the same profiles.
    Read otherType(iorText("IDL:Other:1.0", {{kTagA, "shared"}}));
    EXPECT_NE(otherType.record, first.record);
    // Both records hold the one default profile.
    _IOP_Profile p;
    first.record->profiles().first(&p);
    // Four reads made two records, and the profile knows each record that holds it.
    EXPECT_EQ(p->records().count(), 2u);
}

TEST(ReferenceRecords, ListsMatchAsSetsOfProfileObjectsAndAnEmptyListMakesNothing)
{
    _IOP_Profile a = _IOP_Profile::create(kTagA, _IOP_OctetSeq(_Nembro_String("a")));
    _IOP_Profile b = _IOP_Profile::create(kTagA, _IOP_OctetSeq(_Nembro_String("b")));
    _IOP_ProfileList ab, ba, aa;
    ab.append(a);
    ab.append(b);
    // Prepending a and then b gives the order b, a, the reverse of the first list.
    ba.prepend(a);
    ba.prepend(b);
    aa.append(a);
    aa.append(a);
    EXPECT_EQ(aa.count(), 1u);
    EXPECT_EQ(_IOP_IOR::equal_profiles(ab, ba), 1);
    // Every profile of the second list is in the first, but not the other way round, so the two
    // are not equal.
    EXPECT_EQ(_IOP_IOR::equal_profiles(ab, aa), 0);
    EXPECT_EQ(_IOP_IOR::find_or_create(_Nembro_String("IDL:E:1.0"), _IOP_ProfileList()), nullptr);

    _IOP_IOR* first = _IOP_IOR::find_or_create(_Nembro_String("IDL:E:1.0"), ab);
    _IOP_IOR* second = _IOP_IOR::find_or_create(_Nembro_String("IDL:E:1.0"), ba);
    EXPECT_EQ(first, second);
    // Each call handed out a reference, even when it found an existing record, so both pointers
    // must be released.
    second->_release();
    first->_release();
}

TEST(ReferenceRecords, RecordLeavesItsProfilesWithTheLastRelease)
{
    // Declared outside the block, so that this handle keeps the profile alive after the record has
    // gone.
    _IOP_Profile kept;
    {
        Read r(iorText("IDL:Y:1.0", {{kTagA, "leaving"}}));
        r.record->profiles().first(&kept);
        EXPECT_EQ(kept->records().count(), 1u);
    }
    EXPECT_EQ(kept->records().count(), 0u);
    // Only this handle is left, so the record gave back its reference when it was destroyed.
    EXPECT_EQ(kept->_ref_count(), 1);
}

TEST(ReferenceRecords, NilTypeIdIsWrittenAsTheStaticObjectType)
{
    InitStaticTypeCodes(0);
    Read r(iorText("", {{kTagB, "k"}}));
    ASSERT_NE(r.record, nullptr);
    _Nembro_String out;
    ASSERT_EQ(_IOP_IOR::to_string(out, r.record, qv::ObjectTypeCode()), 1);
    EXPECT_EQ(text(out), iorText("IDL:CORBA/Object:1.0", {{kTagB, "k"}}));
    // The same record written with a type of kind 3 has an empty type id again, so the id supplied
    // above went into the text and not into the record.
    ASSERT_EQ(_IOP_IOR::to_string(out, r.record, _Nembro_TypeRef::forKind(3)), 1);
    EXPECT_EQ(text(out), iorText("", {{kTagB, "k"}}));
}

TEST(ProfileIter, VisitsOnlyTheTagAskedForInListOrder)
{
    Read r(iorText("IDL:Z:1.0", {{kTagA, "1"}, {kTagB, "2"}, {kTagA, "3"}}));
    ASSERT_NE(r.record, nullptr);
    std::string seen;
    _IOP_ProfileIter walk = r.record->profiles_with_tag(kTagA);
    // get() fills the handle without moving on and returns 0 at the end, so next() is needed after
    // every visit.
    for (_IOP_Profile p; walk.get(&p); walk.next()) seen += text(p.body().to_string());
    EXPECT_EQ(seen, "13");
    seen.clear();
    _IOP_ProfileIter all = r.record->all_profiles();
    for (_IOP_Profile p; all.get(&p); all.next()) seen += text(p.body().to_string());
    EXPECT_EQ(seen, "123");
    _IOP_Profile none;
    // With no profile of that tag, the first get() already reports the end.
    EXPECT_EQ(r.record->profiles_with_tag(0x3333).get(&none), 0);
}

// A client that counts how many holders it has.
class CountedClient : public _Nembro_Transport_RPC_Client {
public:
    explicit CountedClient(int* destroyed) : destroyed_(destroyed) {}
    ~CountedClient() override { ++*destroyed_; }
    int invoke(_Nembro_Request&) override { return 0; }
    _Nembro_Transport_ListeningPoint* bound_listen_point() override { return nullptr; }

private:
    int* destroyed_;
};

TEST(ReferenceRecords, SetClientKeepsTheHeldClientAliveAndTheRecordReleasesIt)
{
    int destroyed = 0;
    // The new client starts with one reference, which belongs to the test until it is released
    // below.
    auto* client = new CountedClient(&destroyed);
    {
        Read r(iorText("IDL:C:1.0", {{kTagA, "client"}}));
        r.record->set_client(client);
        client->_release();  // the record's reference is now the only one
        // Setting the held client again is the risky case: with a count of 1, letting go of the
        // old reference before taking the new one would destroy the client in between.
        r.record->set_client(client);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(client->_ref_count(), 1);
        EXPECT_EQ(r.record->client(), client);
    }
    // Leaving the block released the record, and the record released its client, exactly once.
    EXPECT_EQ(destroyed, 1);
}

// Threads reading and dropping references that share one default profile
// and one record: the count taken on a found object and the last release
// never cross, so every record seen is whole and everything is freed.
TEST(ReferenceRecords, ConcurrentReadsAndReleasesShareSafely)
{
    iorLockModuleCallback(0);
    profileLockModuleCallback(0);
    const std::string ior = iorText("IDL:Scan2:1.0", {{kTagA, "threads"}});
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each pass may drop the last reference and the next one build everything again, so 4
            // x 500 = 2000 reads give a look-up many chances to meet a final release.
            for (int i = 0; i < 500; ++i) {
                Read r(ior);
                if (r.result != 1 || r.record == nullptr || r.record->profiles().count() != 1) ++failures;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Nothing is left interned: a fresh read makes a fresh profile.
    Read after(ior);
    _IOP_Profile p;
    after.record->profiles().first(&p);
    // A reference lost track of in the threads would have kept the old profile interned, and this
    // count would be higher.
    EXPECT_EQ(p->_ref_count(), 2);  // the record's and this handle's
    EXPECT_EQ(after.record->_ref_count(), 1);
    profileLockModuleCallback(1);
    iorLockModuleCallback(1);
}

} // namespace
