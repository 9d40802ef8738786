/*
 * Drives whole calls through a request, from binding the target to the reply, and checks when a
 * failed call is sent again. The fixture registers a transport that hands out scripted links in
 * order, so a test decides which connection each attempt gets and how it behaves. Results arrive
 * in the fixture's value and failures in its environment, while the counters on the transport and
 * links show how many attempts were made. The rule under test is one new binding and one more send
 * at most, and none once a request may have reached the other side.
 */
#include <gtest/gtest.h>

#include <deque>
#include <new>

#include "broker/core/arg_list.h"
#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/mapping.h"
#include "broker/core/nembro_request.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/qvl_request.h"
#include "broker/core/representation_list.h"
#include "broker/core/system_exception.h"
#include "broker/transport/startup/transport_registry.h"
#include "tests/broker/transport/giop/giop_scripted_connection.h"

namespace {

using giop_test::Bytes;
using giop_test::replyMessage;
using giop_test::ScriptedLink;

// A transport that binds each call to the next link it was given, and counts
// what binding asked of it.
class QueueTransport : public _Nembro_Transport_Info {
public:
    std::deque<ScriptedLink*> links;
    int binds = 0;
    int resets = 0;

    // An empty queue makes the bind fail, which is how a test makes its target unreachable. A
    // successful bind uses up the front link, so the next attempt gets another connection; binds
    // counts failed attempts as well.
    int bind(_IOP_Profile& out, const _Nembro_Object&, _Nembro_CallInfo&) override
    {
        ++binds;
        if (links.empty()) return 0;
        out = _IOP_Profile(links.front()->profile);
        links.pop_front();
        return 1;
    }
    _Nembro_String protocol_name() const override { return _Nembro_String("QUEUE1.0"); }
    _Nembro_Transport_RPC_Server* server() override { return nullptr; }
    void reset(const _Nembro_Object&) override { ++resets; }
};

// A user exception without members that the call's list knows.
class Refused : public _Nembro_AddressableException {
public:
    Refused() = default;
    // As the most derived class, Refused must construct the virtual bases itself. It has no
    // members to copy, so all the bases are simply default-constructed.
    Refused(const Refused&) : _Nembro_TxType(), _Nembro_ExceptionBase(), _Nembro_AddressableException() {}
    uint32_t exceptionCategory() const override { return qv::UserExceptionCategory; }
    void _raise() const override {}
    int setMember(uint32_t, const _Nembro_Value&, int32_t) override { return 0; }
    _Nembro_Value getMember(uint32_t) const override { return {}; }
    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    _Nembro_Value _clone() const override { return _Nembro_Value::fromObject(new (std::nothrow) Refused(*this)); }

    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType&)
    {
        return out.setObject(new (std::nothrow) Refused);
    }
    static const _Nembro_BoundType& _staticBoundType()
    {
        // The bound type pairs the base's type code with Refused's own factory, so code that holds
        // only the bound type can create a Refused. As a function-local static it is built once,
        // on the first call.
        static const _Nembro_BoundType bound = _QVL_Mapping::instance().bindType(
            _Nembro_AddressableException::_addressableBoundType().typeRef(), 1, &_factory);
        return bound;
    }
};

Bytes result(uint32_t value)
{
    giop_test::FakeSender out(16);
    out.write_ulong(value);
    out.flush();
    return out.sent();
}

// Answers every request on `link` with `value` as its result.
void answerWith(ScriptedLink& link, uint32_t value)
{
    // The value is captured by copy because the lambda is kept in the link after this function
    // returns. Each reply repeats the id of the request it answers, and status 0 marks a normal
    // result.
    link.point->respond = [value](uint32_t id) { return replyMessage(id, 0, result(value)); };
}

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The exception ids are filled directly, since these tests do not run the broker's
        // start-up and a system exception in a reply is named by its id.
        InitSystemExceptionIds(0);
        ASSERT_EQ(registerTransport(&transport), 1);
        // The result argument borrows value, so a successful call writes straight into the
        // fixture. That is why value is declared before args and so outlives it.
        args.resultArg().setUnnamed(qv::ArgOut, _Nembro_Value::fromULong(&value), qv::storage::Borrow);
    }
    void TearDown() override
    {
        // The reference is dropped while the transport it was bound through is still registered.
        target = _QVL_Object();
        unregisterTransport(&transport);
    }

    // A reference, never called, that the links can reach.
    void reach(ScriptedLink& link) { target = giop_test::referenceThrough(link.profile, false); }
    // A new request is built for each call, so only the target, the arguments and the environment
    // carry state from one call to the next.
    int invoke()
    {
        _QVL_Request request(target, _Nembro_String("Get"), &args, env);
        return request.invoke();
    }
    int32_t kind() const
    {
        const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(env.exception());
        // -1 means that the environment holds no system exception; otherwise the minor code is
        // what the tests compare with the named kinds.
        return s != nullptr ? s->minor() : -1;
    }

    QueueTransport transport;
    uint32_t value = 0;
    _QVL_FixedArgList<0> args{_QVL_Mapping::instance()};
    _QVL_Environment env;
    _QVL_Object target;
};

TEST_F(RequestTest, NilTargetFailsWithInvalidObjRefWithoutBinding)
{
    EXPECT_EQ(invoke(), 0);
    EXPECT_EQ(kind(), _Nembro_SystemException::InvalidObjRef);
    // The status is MAYBE even though nothing was bound or sent, so it cannot be read as a sign
    // that the request went out.
    EXPECT_EQ(_Nembro_SystemException::_narrowException(env.exception())->completed().status(),
              _Nembro_CompletionStatus::MAYBE);
    EXPECT_EQ(transport.binds, 0);
}

TEST_F(RequestTest, UnreachableTargetFailsWithTransientAfterOneResetRound)
{
    ScriptedLink unused;
    // The link only lends its profile to the reference and is never queued, so both binds fail:
    // one bind, one reset, a second bind, then Transient.
    reach(unused);
    EXPECT_EQ(invoke(), 0);
    EXPECT_EQ(kind(), _Nembro_SystemException::Transient);
    EXPECT_EQ(transport.binds, 2);
    EXPECT_EQ(transport.resets, 1);
    EXPECT_EQ(target._binding()->bound_profile().valid(), 0);
}

TEST_F(RequestTest, FirstCallBindsAndLaterCallsGoStraightToTheClient)
{
    ScriptedLink link;
    answerWith(link, 41);
    transport.links = {&link};
    reach(link);
    EXPECT_EQ(invoke(), 1);
    EXPECT_EQ(value, 41u);
    EXPECT_EQ(target._binding()->client(), link.client);

    // A leftover exception is planted to show that invoke() clears the environment before the next
    // call; otherwise a successful call would seem to have failed.
    _Nembro_SystemException stale(_Nembro_SystemException::BadOperation);
    env.setException(&stale, qv::storage::Copy);
    EXPECT_EQ(invoke(), 1);
    EXPECT_EQ(env.exception(), nullptr);
    EXPECT_EQ(transport.binds, 1);
    EXPECT_EQ(link.point->sent().size(), 2u);
}

TEST_F(RequestTest, SystemExceptionRebindsAndSendsOnceMoreKeepingTheNewClient)
{
    ScriptedLink failing, fresh;
    // The first bind gives the failing link, whose send is refused; its profile is reset, and the
    // second bind gives the fresh link, which answers 42. The exception of the first attempt must
    // not remain after that.
    failing.point->failSends(1);
    answerWith(fresh, 42);
    transport.links = {&failing, &fresh};
    reach(failing);
    EXPECT_EQ(invoke(), 1);
    EXPECT_EQ(env.exception(), nullptr);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(failing.profile->resets, 1);
    EXPECT_EQ(target._binding()->client(), fresh.client);
    EXPECT_EQ(target._binding()->bound_profile().get(), fresh.profile);

    // The next call needs no binding: it goes to the new connection.
    EXPECT_EQ(invoke(), 1);
    EXPECT_EQ(transport.binds, 2);
    EXPECT_EQ(fresh.point->sent().size(), 2u);
}

TEST_F(RequestTest, SecondFailureIsTheOneLeftAndNoThirdAttemptFollows)
{
    // The first link fails on sending and the second takes the request but never answers. The
    // third would answer, so any further attempt would show up as a success.
    ScriptedLink first, second, third;
    first.point->failSends(1);
    second.point->runDry(false);
    answerWith(third, 1);
    transport.links = {&first, &second, &third};
    reach(first);
    EXPECT_EQ(invoke(), 0);
    EXPECT_EQ(kind(), _Nembro_SystemException::CommunicationFailure);
    EXPECT_EQ(transport.binds, 2);
    EXPECT_EQ(second.point->sent().size(), 1u);
    EXPECT_TRUE(third.point->sent().empty());
}

TEST_F(RequestTest, CallsThatMustNotBeSentAgainAreNotRetried)
{
    // The return value and the exception are separate answers: a reply that carries an exception
    // still makes invoke() return 1, because a reply did arrive. Callers therefore have to look at
    // the environment too.
    struct Case {
        const char* name;
        void (*script)(ScriptedLink&);
        int result;
        bool userException;
    };
    const Case cases[] = {
        {"reply wait ran out", [](ScriptedLink& l) { l.point->runDry(true); }, 0, false},
        {"connection dropped after the request went", [](ScriptedLink& l) { l.point->runDry(false); }, 0, false},
        {"device answered a system exception",
         [](ScriptedLink& l) {
             l.point->respond = [](uint32_t id) {
                 // The body follows the GIOP order for a system exception: repository id, minor
                 // code, completion status. Reply status 2 below tells the reader to expect it.
                 giop_test::FakeSender body(64);
                 _Nembro_String name("IDL:CORBA/NoPermission:1.0");
                 body.write(name);
                 body.write_ulong(11);
                 body.write_ulong(1);
                 body.flush();
                 return replyMessage(id, 2, body.sent());
             };
         },
         1, false},
        {"user exception",
         [](ScriptedLink& l) {
             l.point->respond = [](uint32_t id) {
                 // Refused has no members, so the repository id is the whole body; it must match
                 // the id added to the list below.
                 giop_test::FakeSender body(64);
                 _Nembro_String name("IDL:Test/Refused:1.0");
                 body.write(name);
                 body.flush();
                 return replyMessage(id, 1, body.sent());
             };
         },
         1, true},
    };
    // The list ties the repository id to the bound type that can create the exception. It is
    // declared before the scope, so it is still there when the scope ends.
    _QVL_RepresentationList list;
    ASSERT_EQ(list.add("IDL:Test/Refused:1.0", Refused::_staticBoundType()), 1);
    _QVL_Environment::RepresentationScope scope(env, list);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedLink link, spare;
        k.script(link);
        answerWith(spare, 1);
        transport.binds = 0;
        // The whole queue is replaced, because the spare of the last case was never bound and its
        // entry would point at a link that no longer exists.
        transport.links = {&link, &spare};
        reach(link);
        EXPECT_EQ(invoke(), k.result);
        ASSERT_NE(env.exception(), nullptr);
        EXPECT_EQ(env.exception()->exceptionCategory(),
                  k.userException ? uint32_t{qv::UserExceptionCategory} : uint32_t{qv::SystemExceptionCategory});
        EXPECT_EQ(transport.binds, 1);
        EXPECT_TRUE(spare.point->sent().empty());
        // link and spare end with this pass of the loop, so the fixture's reference to them is
        // dropped first.
        target = _QVL_Object();
    }
}

TEST_F(RequestTest, InvokeOnewayPutsTheOnewayFlagBack)
{
    ScriptedLink link;
    transport.links = {&link};
    reach(link);
    _QVL_Request request(target, _Nembro_String("CancelJob"), &args, env);
    request.invokeOneway();
    // The flag lives in the environment's call info, which later calls share; left set, it would
    // turn the next ordinary call into a oneway one.
    EXPECT_EQ(env.callInfo().onewayFlag(), 0);
    std::vector<Bytes> sent = link.point->sent();
    ASSERT_EQ(sent.size(), 1u);
    // Octet 20 follows the 12-octet GIOP header, the 4-octet service context count and the 4-octet
    // request id. It stands there only while the context list is empty.
    EXPECT_EQ(sent[0][20], 0);  // response expected: no
    EXPECT_EQ(env.exception(), nullptr);
}

}  // namespace
