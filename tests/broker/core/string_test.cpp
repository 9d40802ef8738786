/*
 * Tests the broker's string, a handle on a counted body that copies share. Empty input of any kind
 * becomes the nil string, which has no body text, while joining two strings only links their
 * bodies until c_str() needs one flat text. The later tests cover the wire form, a 4-octet count
 * and then the characters without a closing NUL, and require a failed read to leave the old text
 * in place. The body counts are compared exactly, so a lost or extra hold on a body shows at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "broker/core/bound_type.h"
#include "broker/core/nembro_string.h"
#include "broker/core/string_body.h"
#include "broker/core/value.h"
#include "broker/transport/os/os_memory.h"
#include "tests/broker/core/byte_streams.h"

namespace {

// Taken by value, so literals and temporaries can be passed and write() still gets a named string.
std::vector<uint8_t> wireOf(_Nembro_String s)
{
    ByteOutStream out;
    EXPECT_EQ(out.write(s), 1);
    return out.bytes;
}

TEST(NembroString, ConstructionFromTextsAndLengths)
{
    struct Case {
        const char* name;
        const char* text;
        // A length of -1 means that the text's own NUL ends it; with 2, only "he" is taken from
        // "hello".
        int32_t length;
        const char* expect; // null: the nil string
    };
    const Case cases[] = {
        {"null text", nullptr, -1, nullptr},
        {"empty text", "", -1, nullptr},
        {"own length", "hello", -1, "hello"},
        {"prefix of a longer text", "hello", 2, "he"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _Nembro_String s(c.text, c.length);
        if (!c.expect) {
            EXPECT_TRUE(s.is_null());
            EXPECT_EQ(s.length(), 0u);
            EXPECT_EQ(s.c_str(), nullptr);
        } else {
            EXPECT_STREQ(s.c_str(), c.expect);
            EXPECT_EQ(s.length(), std::strlen(c.expect));
        }
    }
}

TEST(NembroString, CopyModeFillsPastAShorterTextWithNul)
{
    _Nembro_String s("ab", 4);
    ASSERT_EQ(s.length(), 4u);
    // Five octets are compared: 'a', 'b', two NULs of filling up to length 4, and the closing NUL
    // behind them.
    EXPECT_EQ(std::memcmp(s.c_str(), "ab\0\0\0", 5), 0);
}

TEST(NembroString, AdoptModeTakesTheBufferAndFreesAnEmptyOne)
{
    char* text = static_cast<char*>(qvOSMalloc(4));
    // Four octets bring the closing NUL along, while the length given below is 3. From then on the
    // string owns the buffer, so the test does not free it.
    std::memcpy(text, "xyz", 4);
    _Nembro_String s(text, 3, qv::storage::Take);
    EXPECT_EQ(s.c_str(), text);

    char* empty = static_cast<char*>(qvOSMalloc(1));
    empty[0] = '\0';
    _Nembro_String nil(empty, -1, qv::storage::Take); // freed at once; the leak checker would see it otherwise
    EXPECT_TRUE(nil.is_null());
}

TEST(NembroString, EqualityAndSharing)
{
    _Nembro_String nil;
    _Nembro_String empty("");
    _Nembro_String a("abc");
    _Nembro_String b("abc");
    _Nembro_String c("abd");
    // Equal because "" already became the nil string when it was constructed.
    EXPECT_TRUE(nil == empty);
    EXPECT_FALSE(nil == a);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    EXPECT_FALSE(a == _Nembro_String("ab"));

    _Nembro_String copy = a;
    EXPECT_EQ(copy.body(), a.body());
    EXPECT_EQ(a.body()->count(), 2);
    // Self-assignment must neither drop nor add a hold. The assignment after it moves one hold
    // from a's body to c's, which gives counts of 1 and 2.
    copy = copy;
    EXPECT_EQ(a.body()->count(), 2);
    copy = c;
    EXPECT_EQ(a.body()->count(), 1);
    EXPECT_EQ(c.body()->count(), 2);
}

TEST(NembroString, ConcatenationSharesNilPartsAndFlattensOnce)
{
    _Nembro_String s("foo");
    _Nembro_String nil;
    // With a nil part there is nothing to join, so the result is another hold on the other part's
    // body: s and left make a count of 2.
    _Nembro_String left = _Nembro_String::concat(nil, s);
    EXPECT_EQ(left.body(), s.body());
    EXPECT_EQ(s.body()->count(), 2);
    EXPECT_EQ((s + nil).body(), s.body());

    _Nembro_String t("barbaz");
    _Nembro_String joined = s + t;
    // The second holder shows that flattening changes the shared body in place: after
    // joined.c_str(), sharer sees the same text pointer without joining again. length() works
    // before that and leaves the body a concatenation.
    _Nembro_String sharer = joined;
    ASSERT_EQ(joined.length(), 9u);
    EXPECT_EQ(joined.body()->kind(), _Nembro_StringBody::Concatenation);
    EXPECT_STREQ(joined.c_str(), "foobarbaz");
    EXPECT_EQ(joined.body()->kind(), _Nembro_StringBody::Text);
    EXPECT_EQ(sharer.c_str(), joined.c_str());
    // The parts no longer count the joined body's hold on them.
    EXPECT_EQ(t.body()->count(), 1);
    EXPECT_TRUE(joined == _Nembro_String("foobarbaz"));
}

TEST(NembroString, LongConcatenationChainsFlattenAndReleaseWithoutRecursion)
{
    _Nembro_String s("x");
    // Each turn puts the whole string so far under a new concatenation, so the links nest 100000
    // deep on the left. A walk that called itself for each level could run out of stack.
    for (int i = 0; i < 100000; ++i) s = s + _Nembro_String("y");
    ASSERT_EQ(s.length(), 100001u);
    EXPECT_EQ(s.c_str()[0], 'x');
    EXPECT_EQ(s.c_str()[100000], 'y');

    _Nembro_String unflattened("x");
    // Here the nesting is on the right, and c_str() is never called, so it is the release that has
    // to unwind the whole chain.
    for (int i = 0; i < 100000; ++i) unflattened = _Nembro_String("y") + unflattened;
    EXPECT_EQ(unflattened.length(), 100001u); // released unflattened when the test ends
}

TEST(NembroString, WireFormHasNoTerminatingNul)
{
    EXPECT_EQ(wireOf("abc"), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(wireOf(_Nembro_String()), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(wireOf(""), (std::vector<uint8_t>{0, 0, 0, 0}));
    _Nembro_String joined = _Nembro_String("ab") + _Nembro_String("c");
    EXPECT_EQ(wireOf(joined), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));
}

TEST(NembroString, ReadsTheWireForm)
{
    // The first string ends after 4 + 3 = 7 octets and the next count starts at 8. The 0xEE is
    // padding that the reader skips without looking at its value.
    ByteInStream in({3, 0, 0, 0, 'a', 'b', 'c', 0xEE, 0, 0, 0, 0});
    _Nembro_String s("old");
    ASSERT_EQ(in.read(s), 1);
    EXPECT_STREQ(s.c_str(), "abc");
    ASSERT_EQ(in.read(s), 1);
    EXPECT_TRUE(s.is_null());
}

// Only no octets is the nil string; octets that travelled are kept, however
// many of them are NUL and wherever they stand.
TEST(NembroString, ReadOctetsAreKeptWhateverTheirFirst)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> wire;
        std::vector<uint8_t> text;  // empty: the nil string
    };
    const Case cases[] = {
        {"first octet NUL", {5, 0, 0, 0, 0, 'a', 'b', 'c', 'd'}, {0, 'a', 'b', 'c', 'd'}},
        {"all NUL", {2, 0, 0, 0, 0, 0}, {0, 0}},
        {"length 0", {0, 0, 0, 0}, {}},
        {"one octet, NUL", {1, 0, 0, 0, 0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteInStream in(c.wire);
        _Nembro_String s("old");
        ASSERT_EQ(in.read(s), 1);
        if (c.text.empty()) {
            EXPECT_TRUE(s.is_null());
            continue;
        }
        ASSERT_EQ(s.length(), c.text.size());
        EXPECT_EQ(std::memcmp(s.c_str(), c.text.data(), c.text.size()), 0);
        EXPECT_EQ(wireOf(s), c.wire) << "written back as it came";
    }
}

TEST(NembroString, BadLengthsFailBeforeAnythingIsReadOrAllocated)
{
    // A stream that knows its end can refuse a length larger than what is left before it reads;
    // one that does not has only the sign check and a cap. The counts are little-endian, so 01 00
    // 00 10 is 0x10000001. A length of 5 passes both checks, so that case fails only after one
    // block read.
    struct Case {
        const char* name;
        std::vector<uint8_t> wire;
        bool knowsEnd;
        int blockReads;
    };
    const Case cases[] = {
        {"2^31, negative as signed", {0x00, 0x00, 0x00, 0x80, 'a'}, false, 0},
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false, 0},
        {"past the octets left", {5, 0, 0, 0, 'a', 'b'}, true, 0},
        {"past the cap of a stream that cannot say", {0x01, 0x00, 0x00, 0x10, 'a'}, false, 0},
        {"stream ends inside the characters", {5, 0, 0, 0, 'a', 'b'}, false, 1},
        {"length missing", {5, 0}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteInStream in(c.wire, c.knowsEnd);
        // The old text must survive each failure, so the new one may replace it only after the
        // whole read has succeeded.
        _Nembro_String s("keep");
        EXPECT_EQ(in.read(s), 0);
        EXPECT_EQ(in.blockReads, c.blockReads);
        EXPECT_STREQ(s.c_str(), "keep");
    }
}

TEST(NembroString, DirectCharacterReadRefusesANegativeLength)
{
    ByteInStream in({'a', 'b'});
    _Nembro_String s("keep");
    // This call skips the reading of the count, so the character read has to check the length
    // itself: 0x80000000 is negative as a signed 32-bit number.
    EXPECT_EQ(s.unmarshalChars(0x80000000u, in), 0);
    EXPECT_EQ(in.blockReads, 0);
    EXPECT_STREQ(s.c_str(), "keep");
}

TEST(NembroString, BoundTypesNarrowAndClone)
{
    _Nembro_String s("abc");
    EXPECT_EQ(s.bound(), 0u);
    // Kind 18 is CORBA's tk_string, and the bound of 0 above stands for a string without a length
    // limit.
    EXPECT_EQ(s._typeRef().kind(), 18);
    EXPECT_NE(_Nembro_String::_staticBoundType(), _Nembro_AddressableString::_addressableBoundType());
    EXPECT_EQ(s._narrow(_Nembro_String::_staticBoundType()), static_cast<void*>(&s));
    EXPECT_EQ(s._narrow(_Nembro_AddressableString::_addressableBoundType()),
              static_cast<void*>(static_cast<_Nembro_AddressableString*>(&s)));
    EXPECT_EQ(s._castById(_Nembro_StringBase::classId()), static_cast<void*>(&s));

    _Nembro_Value copy = s._clone();
    _Nembro_String* clone = _Nembro_String::_narrowValue(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->body(), s.body());
    // Releasing the value destroys the clone, so the clone pointer must not be used after this,
    // and the shared body is back to the one hold of s.
    copy.release();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(s.body()->count(), 1);
}

} // namespace
