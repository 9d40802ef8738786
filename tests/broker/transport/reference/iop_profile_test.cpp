/*
 * Exercises the profile handle in its two ways of being filled. A tag without a factory gives a
 * default profile, interned by tag and body, so equal reads share one counted object. A tag with a
 * registered factory gives whatever that factory creates, or the nil handle when it refuses. The
 * factory registry is shared by the process, so the factory test depends on the order in which its
 * factories are built and destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "broker/transport/reference/iop_default_profile.h"
#include "broker/transport/reference/iop_profile.h"
#include "broker/transport/reference/iop_profile_factory.h"

namespace {

// Takes the length from strlen, so the closing zero is left out and "body" gives four octets. The
// const_cast only fits the constructor's parameter type: a string literal must not be written
// through it.
_IOP_OctetSeq octets(const char* text)
{
    return _IOP_OctetSeq(static_cast<uint32_t>(std::strlen(text)),
                         reinterpret_cast<unsigned char*>(const_cast<char*>(text)), 1);
}

// A profile of a factory's own, to tell registered factories apart.
class MarkedProfile : public _IOP_ProfileBase {
public:
    MarkedProfile(ULONG tag, int mark) : _IOP_ProfileBase(tag), mark(mark) {}
    _IOP_OctetSeq body() const override { return {}; }
    _Nembro_Transport_RPC_Client* client() override { return nullptr; }
    void reset() override {}
    void* _castById(qv::ClassId) override { return nullptr; }
    int mark;
};

class MarkedFactory : public _IOP_ProfileFactory {
public:
    MarkedFactory(ULONG tag, int mark) : _IOP_ProfileFactory(tag), mark_(mark) {}
    // Makes a new object on each call and interns nothing, which is how the test tells it from the
    // default path.
    _IOP_ProfileBase* create(ULONG tag, const _IOP_OctetSeq& body) override
    {
        if (body.length() == 0) return nullptr;  // refuses an empty body
        return new MarkedProfile(tag, mark_);
    }

private:
    int mark_;
};

constexpr ULONG kUnknownTag = 0x1234;

TEST(DefaultProfile, EqualTagAndBodyShareOneProfileUntilTheLastHolderLeaves)
{
    _IOP_Profile a = _IOP_Profile::create(kUnknownTag, octets("body"));
    _IOP_Profile b = _IOP_Profile::create(kUnknownTag, octets("body"));
    ASSERT_EQ(a.valid(), 1);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a->_ref_count(), 2);
    _IOP_ProfileBase* shared = a.get();
    a = _IOP_Profile();
    // The raw pointer holds no reference; it can be read here only because b still keeps the
    // object alive.
    EXPECT_EQ(shared->_ref_count(), 1);
    // Still interned: a third read finds the same object.
    _IOP_Profile c = _IOP_Profile::create(kUnknownTag, octets("body"));
    EXPECT_EQ(c.get(), shared);
    b = _IOP_Profile();
    c = _IOP_Profile();
    // Gone from the table: a fresh read makes a fresh profile with count 1.
    _IOP_Profile d = _IOP_Profile::create(kUnknownTag, octets("body"));
    // The count is tested instead of the address, since a new object may land where the freed one
    // was.
    EXPECT_EQ(d->_ref_count(), 1);
}

TEST(DefaultProfile, BodiesOfOneLengthOrOneTagOnlyAreDistinctProfiles)
{
    // The bodies of a and b differ only in their last octet, so length alone cannot tell them
    // apart.
    _IOP_Profile a = _IOP_Profile::create(kUnknownTag, octets("abcd"));
    _IOP_Profile b = _IOP_Profile::create(kUnknownTag, octets("abce"));
    _IOP_Profile c = _IOP_Profile::create(kUnknownTag + 1, octets("abcd"));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(b.body().compare(octets("abce")), 0);
    EXPECT_EQ(c.tag(), kUnknownTag + 1);
}

TEST(DefaultProfile, KeepsAnEmptyBodyAndAnswersOnlyItsOwnClassId)
{
    // Unlike MarkedFactory, the default path accepts an empty body.
    _IOP_Profile p = _IOP_Profile::create(kUnknownTag, _IOP_OctetSeq());
    ASSERT_EQ(p.valid(), 1);
    EXPECT_EQ(p.body().length(), 0u);
    EXPECT_EQ(p.client(), nullptr);
    EXPECT_TRUE(p->instance_id().is_null());
    EXPECT_EQ(p->_castById(_IOP_DefaultProfile::classId()), p.get());
    EXPECT_EQ(p->_castById(_Nembro_String::classId()), nullptr);
}

TEST(ProfileFactories, TagWithoutFactoryGetsTheRawBodyAndALaterFactoryReplacesTheFirst)
{
    constexpr ULONG tag = 0;
    _IOP_Profile raw = _IOP_Profile::create(tag, octets("raw"));
    ASSERT_NE(raw->_castById(_IOP_DefaultProfile::classId()), nullptr);
    EXPECT_EQ(raw.body().compare(octets("raw")), 0);

    // Constructing a factory registers it, with no further call.
    MarkedFactory first(tag, 1);
    EXPECT_EQ(find_factory(tag), &first);
    {
        // The inner scope makes the second factory die while the first is still alive.
        MarkedFactory second(tag, 2);
        EXPECT_EQ(find_factory(tag), &second);
        _IOP_Profile made = _IOP_Profile::create(tag, octets("x"));
        // The cast holds because the second factory made this profile; mark 2 rules out the first.
        EXPECT_EQ(static_cast<MarkedProfile*>(made.get())->mark, 2);
        // Decoding the same body twice gives two profiles.
        EXPECT_FALSE(made == _IOP_Profile::create(tag, octets("x")));
        // A factory that refuses the body gives the nil handle.
        EXPECT_EQ(_IOP_Profile::create(tag, _IOP_OctetSeq()).valid(), 0);
    }
    // The deleted factory left the registry; the first one is not put back.
    EXPECT_EQ(find_factory(tag), nullptr);
}

TEST(ProfileHandle, CopiesAndAssignmentsKeepCountsRight)
{
    _IOP_Profile p = _IOP_Profile::create(kUnknownTag, octets("handle"));
    _IOP_ProfileBase* raw = p.get();
    {
        _IOP_Profile copy(p);
        EXPECT_EQ(raw->_ref_count(), 2);
        // p holds the other reference, so a reference lost in self-assignment would show as a
        // count of 1, not as a freed object.
        copy = copy;
        EXPECT_EQ(raw->_ref_count(), 2);
        copy = _IOP_Profile();
        EXPECT_EQ(raw->_ref_count(), 1);
    }
    _IOP_Profile nil1, nil2;
    EXPECT_TRUE(nil1 == nil2);
    EXPECT_EQ(nil1.valid(), 0);
}

} // namespace
