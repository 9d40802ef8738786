/*
 * Checks the state that travels with a call: an environment, the named components of its call
 * info, the exception it holds, and the lists that turn repository ids into exceptions.
 * CountedException counts its live instances, and the fixture requires that count to be zero again
 * after each test, so an exception that is leaked or deleted once too often shows up in the test
 * that caused it. The fixture also sets up the system exception ids before each test, because
 * several tests make system exceptions or look them up. The time value test at the end needs none
 * of this and stands outside the fixture.
 */
#include <gtest/gtest.h>

#include <new>

#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/nembro_status.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_time_val.h"
#include "broker/core/representation_list.h"
#include "broker/core/system_exception.h"
#include "tests/broker/core/test_record.h"

namespace {

// A user exception that counts its live instances, so that the tests see who
// deleted what.
class CountedException : public _Nembro_AddressableException {
public:
    // Stack instances count as well as heap ones: a test that holds `mine` on its stack and has
    // one copy stored sees 2.
    static inline int live = 0;
    CountedException() { ++live; }
    // The bases start afresh instead of being copied. The class has no state of its own, so
    // counting is all that a copy has to do.
    CountedException(const CountedException&) : _Nembro_TxType(), _Nembro_ExceptionBase(), _Nembro_AddressableException()
    {
        ++live;
    }
    ~CountedException() override { --live; }

    uint32_t exceptionCategory() const override { return 1; }
    void _raise() const override {}
    int setMember(uint32_t, const _Nembro_Value&, int32_t) override { return 0; }
    _Nembro_Value getMember(uint32_t) const override { return {}; }
    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    // The clone goes through the copy constructor, so it raises `live` until whoever receives the
    // value releases it.
    _Nembro_Value _clone() const override { return _Nembro_Value::fromObject(new (std::nothrow) CountedException(*this)); }

    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType&)
    {
        return out.setObject(new (std::nothrow) CountedException);
    }
    // Bound once, on first use, so later calls return the same object and tests can compare
    // against it. The type reference is the base class's, so the repository id of this exception
    // comes from the name passed to a list's add(), not from here.
    static const _Nembro_BoundType& _staticBoundType()
    {
        static const _Nembro_BoundType bound = _QVL_Mapping::instance().bindType(
            _Nembro_AddressableException::_addressableBoundType().typeRef(), 1, &_factory);
        return bound;
    }
};

// A factory for something that is no exception, so that findException() has a made value to
// reject.
_Nembro_Value& makeRange(_Nembro_Value& out, const _Nembro_BoundType&)
{
    return out.setObject(new (std::nothrow) TestRange);
}

class CallInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSystemExceptionIds(0);
        // Starts from zero even if an earlier test failed and left its count wrong.
        CountedException::live = 0;
    }
    // Runs after the test body has returned, so its environments and stack exceptions are already
    // destroyed and zero is the right count.
    void TearDown() override { EXPECT_EQ(CountedException::live, 0); }
};

TEST_F(CallInfoTest, NewEnvironmentAllowsOneRebindIsNotOnewayAndHoldsNoException)
{
    _QVL_Environment env;
    EXPECT_EQ(env.exception(), nullptr);
    ASSERT_NE(env.callInfo().findBindingPolicy(), nullptr);
    EXPECT_EQ(env.callInfo().findBindingPolicy()->rebind, 1);
    ASSERT_NE(env.callInfo().findCallDuration(), nullptr);
    EXPECT_EQ(env.callInfo().findCallDuration()->oneway, 0);
    EXPECT_EQ(env.callInfo().onewayFlag(), 0);
}

TEST_F(CallInfoTest, AddRefusesNullAndDuplicateNamesAndClonesWhenNotTaking)
{
    _Nembro_CallInfo info;
    // Components on the stack are made with 0, so dropping the last reference must not delete
    // them; the heap component of the next test is made with 1.
    _Nembro_BindingPolicy first(0), second(0);
    first.rebind = 1;
    EXPECT_EQ(info.add("BindingPolicy", nullptr, 1), 0);
    // With 1 as the last argument the call info holds this very object and counts a reference on
    // it.
    EXPECT_EQ(info.add("BindingPolicy", &first, 1), 1);
    EXPECT_EQ(first.references(), 1);
    EXPECT_EQ(info.add("BindingPolicy", &second, 1), 0);
    EXPECT_EQ(info.findBindingPolicy(), &first);

    // With 0 as the last argument a clone is stored. The original keeps its count of 0, and the
    // clone is marked to be deleted with its last reference.
    _Nembro_CallDuration duration(0);
    duration.oneway = 1;
    EXPECT_EQ(info.add("CallDuration", &duration, 0), 1);
    _Nembro_CallDuration* stored = info.findCallDuration();
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &duration);
    EXPECT_EQ(stored->oneway, 1);
    EXPECT_EQ(stored->deleteWhenUnreferenced(), 1);
    EXPECT_EQ(duration.references(), 0);
    EXPECT_EQ(info.onewayFlag(), 1);

    EXPECT_EQ(info.remove("CallDuration"), 1);
    EXPECT_EQ(info.remove("CallDuration"), 0);
    EXPECT_EQ(info.findCallDuration(), nullptr);
    EXPECT_EQ(info.onewayFlag(), 0);
    // `info` is declared before `first` and so destroyed after it. Removing the entry here keeps
    // the destructor of `info` from releasing a component that is already gone.
    EXPECT_EQ(info.remove("BindingPolicy"), 1);
    EXPECT_EQ(first.references(), 0);
}

TEST_F(CallInfoTest, SharedComponentLivesUntilItsLastEntryGoes)
{
    auto* shared = new (std::nothrow) _Nembro_BindingPolicy(1);
    ASSERT_NE(shared, nullptr);
    auto a = std::make_unique<_Nembro_CallInfo>();
    _Nembro_CallInfo b;
    ASSERT_EQ(a->add("BindingPolicy", shared, 1), 1);
    ASSERT_EQ(b.add("BindingPolicy", shared, 1), 1);
    EXPECT_EQ(shared->references(), 2);
    // Destroying one call info gives back one reference only. The last goes with `b`, which
    // deletes the component, so the test has no delete.
    a.reset();
    EXPECT_EQ(shared->references(), 1);
    EXPECT_EQ(b.findBindingPolicy(), shared);
}

TEST_F(CallInfoTest, SetExceptionCopiesTakesOrKeepsByMode)
{
    _QVL_Environment env;
    CountedException mine;
    ASSERT_EQ(env.setException(&mine, qv::storage::Copy), 1);
    EXPECT_NE(env.exception(), nullptr);
    EXPECT_NE(env.exception(), &mine);
    EXPECT_EQ(CountedException::live, 2);

    // Ownership passes to the environment. The count goes from 2 to 3 with the new object and back
    // to 2 as the stored copy is deleted.
    auto* given = new (std::nothrow) CountedException;
    ASSERT_EQ(env.setException(given, qv::storage::Take), 1);
    EXPECT_EQ(env.exception(), given);
    EXPECT_EQ(CountedException::live, 2); // the copy was deleted
    // Storing the held pointer again must not delete it first, or the environment would keep a
    // dangling pointer.
    ASSERT_EQ(env.setException(given, qv::storage::Take), 1);
    EXPECT_EQ(env.exception(), given);
    EXPECT_EQ(CountedException::live, 2); // storing the held one changed nothing

    // Even a borrowed exception is copied, so the environment does not depend on how long `mine`
    // lives.
    ASSERT_EQ(env.setException(&mine, qv::storage::Borrow), 1);
    EXPECT_NE(env.exception(), &mine);
    EXPECT_EQ(CountedException::live, 2); // `given` deleted, a copy of `mine` held

    // An unknown mode fails, yet the exception held before is dropped all the same: only `mine` is
    // left alive.
    EXPECT_EQ(env.setException(&mine, 7), 0);
    EXPECT_EQ(env.exception(), nullptr);
    EXPECT_EQ(CountedException::live, 1);

    ASSERT_EQ(env.setException(&mine, qv::storage::Copy), 1);
    env.clearException();
    EXPECT_EQ(env.exception(), nullptr);
    EXPECT_EQ(CountedException::live, 1);
    ASSERT_EQ(env.setException(&mine, qv::storage::Copy), 1); // the environment's destructor deletes it
}

TEST_F(CallInfoTest, FromRepositoryIdMakesSystemExceptionsOrAsksTheAttachedList)
{
    _Nembro_CallException c(0);
    // A system exception is made from its id alone, with no list attached, and its completion
    // status starts as MAYBE. The caller owns the result and must release it.
    _Nembro_ExceptionBase* made =
        c.fromRepositoryId("IDL:CORBA/Transient:1.0", _Nembro_CallException::SystemExceptionId);
    const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(made);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->minor(), _Nembro_SystemException::Transient);
    EXPECT_EQ(s->completed().status(), _Nembro_CompletionStatus::MAYBE);
    qv::ReleaseValue(made);
    EXPECT_EQ(c.fromRepositoryId("IDL:CORBA/Nothing:1.0", _Nembro_CallException::SystemExceptionId), nullptr);

    EXPECT_EQ(c.fromRepositoryId("IDL:Test/Counted:1.0", _Nembro_CallException::UserExceptionId), nullptr);
    _QVL_RepresentationList list;
    ASSERT_EQ(list.add("IDL:Test/Counted:1.0", CountedException::_staticBoundType()), 1);
    c.setRepresentations(&list);
    _Nembro_ExceptionBase* user = c.fromRepositoryId("IDL:Test/Counted:1.0", _Nembro_CallException::UserExceptionId);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->exceptionCategory(), 1u);
    EXPECT_EQ(CountedException::live, 1);
    qv::ReleaseValue(user);
    // The kind passed in decides where to look, not the form of the id: asked for as a user
    // exception, a system id goes to the list, which has no such entry.
    EXPECT_EQ(c.fromRepositoryId("IDL:CORBA/Transient:1.0", _Nembro_CallException::UserExceptionId), nullptr);
}

TEST_F(CallInfoTest, RepresentationListsAskTheirParentAndReleaseWhatIsNoException)
{
    _QVL_RepresentationList parent;
    ASSERT_EQ(parent.add("IDL:Test/Counted:1.0", CountedException::_staticBoundType()), 1);
    ASSERT_EQ(parent.add("IDL:Test/Record:1.0", _QVL_Mapping::instance().bindType(TestRange::_typeCode(), 1, &makeRange)),
              1);
    // A child starts empty and passes on to its parent what it does not find itself.
    _QVL_RepresentationList child(parent, _QVL_RepresentationList::Child);
    EXPECT_EQ(child.length(), 0u);
    EXPECT_EQ(child.parent(), &parent);

    _Nembro_ExceptionBase* e = child.findException("IDL:Test/Counted:1.0");
    ASSERT_NE(e, nullptr);
    qv::ReleaseValue(e);
    // A record is no exception: what was made is released, not leaked.
    EXPECT_EQ(child.findException("IDL:Test/Record:1.0"), nullptr);
    EXPECT_EQ(child.findException("IDL:Test/Unknown:1.0"), nullptr);

    // Copying a child keeps its link to the parent, while copying a list without a parent takes
    // over its two entries and has no parent either.
    _QVL_RepresentationList copy(child, _QVL_RepresentationList::Copy);
    EXPECT_EQ(copy.parent(), &parent);
    _QVL_RepresentationList flat(parent, _QVL_RepresentationList::Copy);
    EXPECT_EQ(flat.length(), 2u);
    EXPECT_EQ(flat.parent(), nullptr);
    flat.clear();
    _Nembro_Value none;
    EXPECT_TRUE(flat.create(none, "IDL:Test/Counted:1.0").isEmpty());
}

TEST_F(CallInfoTest, ExceptionTypeBindsToTheClassTheListMakesForItsId)
{
    _QVL_RepresentationList parent;
    ASSERT_EQ(parent.add("IDL:Test/Counted:1.0", CountedException::_staticBoundType()), 1);
    _QVL_RepresentationList list(parent, _QVL_RepresentationList::Child);
    // The exception types have no members. The single slots only give the constructor arrays to
    // point at, and the zeros at the end leave ownership with the test.
    _Nembro_String names[1];
    const _Nembro_TypeRef* types[1] = {};
    _Nembro_IDL_ExceptType known("IDL:Test/Counted:1.0", "Counted", 0, names, types, 0, 0);
    _Nembro_IDL_ExceptType unknown("IDL:Test/Other:1.0", "Other", 0, names, types, 0, 0);
    _Nembro_BoundType bound;
    EXPECT_TRUE(list.boundTypeFor(bound, _Nembro_TypeRef(&known)));
    EXPECT_EQ(bound, CountedException::_staticBoundType());
    EXPECT_EQ(bound.factory(), CountedException::_staticBoundType().factory());
    EXPECT_FALSE(list.boundTypeFor(bound, _Nembro_TypeRef(&unknown)));
    EXPECT_FALSE(list.boundTypeFor(bound, TestRange::_typeCode()));
}

TEST_F(CallInfoTest, RepresentationScopeDetachesTheListWhenTheCallEnds)
{
    _QVL_Environment env;
    _QVL_RepresentationList outer;
    env.setRepresentations(&outer);
    {
        _QVL_RepresentationList onTheStubsStack(_QVL_RepresentationList::registry(), _QVL_RepresentationList::Child);
        // Declared after the list, so destroyed before it: the environment gets `outer` back while
        // the inner list still exists.
        _QVL_Environment::RepresentationScope scope(env, onTheStubsStack);
        EXPECT_EQ(env.callInfo().callException()->representations(), &onTheStubsStack);
    }
    EXPECT_EQ(env.callInfo().callException()->representations(), &outer);
}

TEST_F(CallInfoTest, CheckExceptionMapsTheKindAndClears)
{
    struct Case {
        int32_t minor;
        uint32_t status;
    };
    // Minor codes 1, 2, 3, 4 and 11 have a status of their own; the others tried, among them 9999
    // and -1, fall back to NEMBRO_SYSTEM_EXCEPTION.
    const Case cases[] = {
        {0, NEMBRO_SYSTEM_EXCEPTION},   {1, NEMBRO_BAD_PARAMETER},     {2, NEMBRO_COMM_FAILURE},
        {3, NEMBRO_INVALID_OBJREF},     {4, NEMBRO_NONEXISTENT_OBJECT}, {5, NEMBRO_SYSTEM_EXCEPTION},
        {6, NEMBRO_SYSTEM_EXCEPTION},   {7, NEMBRO_SYSTEM_EXCEPTION},  {8, NEMBRO_SYSTEM_EXCEPTION},
        {9, NEMBRO_SYSTEM_EXCEPTION},   {10, NEMBRO_SYSTEM_EXCEPTION}, {11, NEMBRO_NO_PERMISSION},
        {12, NEMBRO_SYSTEM_EXCEPTION},  {9999, NEMBRO_SYSTEM_EXCEPTION}, {-1, NEMBRO_SYSTEM_EXCEPTION},
    };
    _QVL_Environment env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minor);
        _Nembro_SystemException e(c.minor);
        ASSERT_EQ(env.setException(&e, qv::storage::Copy), 1);
        EXPECT_EQ(env.check_exception(), c.status);
        EXPECT_EQ(env.exception(), nullptr);
    }
    // With no exception held the answer is success, which also shows that the last case was
    // cleared.
    EXPECT_EQ(env.check_exception(), NEMBRO_SUCCESS);

    // Anything that is no system exception is a failure too, never success.
    CountedException user;
    ASSERT_EQ(env.setException(&user, qv::storage::Copy), 1);
    EXPECT_EQ(env.check_exception(), NEMBRO_SYSTEM_EXCEPTION);
    EXPECT_EQ(env.exception(), nullptr);
}

TEST_F(CallInfoTest, TimeoutIsCopiedIntoTheCallDuration)
{
    _QVL_Environment env;
    // The time value is a temporary that dies with this statement, so its numbers have to be
    // copied.
    env.setTimeout(_QVL_TimeVal(50, 0));
    const _Nembro_CallDuration* d = env.callInfo().findCallDuration();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->seconds, 50u);
    EXPECT_EQ(d->subSeconds, 0u);
    EXPECT_EQ(d->oneway, 0);
}

TEST_F(CallInfoTest, CallExceptionCloneHoldsItsOwnCopy)
{
    _Nembro_CallException c(0);
    CountedException e;
    ASSERT_EQ(c.setException(&e, qv::storage::Copy), 1);
    _QVL_RepresentationList list;
    c.setRepresentations(&list);
    std::unique_ptr<_Nembro_CallInfo::Component> clone(c.clone());
    auto* copy = _Nembro_CallException::cast(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone shares the list pointer but clones the exception: `e`, the copy in `c` and the
    // copy in the clone make three.
    EXPECT_EQ(copy->representations(), &list);
    ASSERT_NE(copy->exception(), nullptr);
    EXPECT_NE(copy->exception(), c.exception());
    EXPECT_EQ(CountedException::live, 3);
    EXPECT_EQ(_Nembro_CallDuration::cast(clone.get()), nullptr);
}

TEST(QvlTimeVal, CapsAndCarries)
{
    struct Case {
        uint32_t seconds, subSeconds, wantSeconds, wantSub;
    };
    // 100000 subseconds make a second, and only more than that is carried: 5 s and 250000 become 7
    // s and 50000, while 5 s and 100000 stay as they are. Past 0x7FFFFFFF seconds the value is
    // held at the cap with no subseconds.
    const Case cases[] = {
        {0x80000000, 7, 0x7FFFFFFF, 0},   // past the cap
        {5, 250000, 7, 50000},            // two and a half seconds carried
        {5, 100000, 5, 100000},           // exactly one second stays
        {0x7FFFFFFF, 0, 0x7FFFFFFF, 0},   // at the cap
        {0x7FFFFFFF, 200000, 0x7FFFFFFF, 0}, // a carry past the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        uint32_t s = 0, sub = 0;
        _QVL_TimeVal(c.seconds, c.subSeconds).get(s, sub);
        EXPECT_EQ(s, c.wantSeconds);
        EXPECT_EQ(sub, c.wantSub);
    }
    _QVL_TimeVal standard;
    EXPECT_EQ(standard.seconds(), 65535u);
    EXPECT_EQ(standard.subSeconds(), 0u);
}

} // namespace
