/*
 * Calls the Probe proxy over a scripted link and checks both the request octets it sends and what
 * it leaves in the caller's variables. A typical test sets the reply with answer(), makes the
 * call, decodes the request through onlyRequest() and looks for a failure in env. The reply has to
 * be set first, because the link produces it while the call is under way. Later tests cover the
 * proxy's static members and type lookups, and then narrowing, where a root reference is asked
 * over the same kind of link whether its object is a Probe.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "broker/core/call_components.h"
#include "broker/core/generic_exception.h"
#include "broker/core/nembro_servant.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/representation_list.h"
#include "broker/core/static_type.h"
#include "broker/core/system_exception.h"
#include "broker/transport/framework/active_servant_table.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_request_header.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/startup/orb_instance_id.h"
#include "tests/broker/transport/giop/giop_scripted_connection.h"
#include "tests/protocol/probe_interface.h"
#include "tests/protocol/record_samples.h"
#include "tests/protocol/record_wire.h"
#include "tests/protocol/sent_request.h"

namespace {

using giop_test::replyMessage;
using giop_test::ScriptedLink;
using protocol_test::Bytes;
using protocol_test::SentRequest;

// A reply body as the device writes it, aligned as after a reply header.
Bytes body(const std::function<void(_IOP_SequenceOutStream&)>& write)
{
    _IOP_SequenceOutStream out(64);
    write(out);
    // The octets are copied out, so the result outlives the local stream.
    return Bytes(out.octets(), out.octets() + out.octet_count());
}

class ClientStubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSystemExceptionIds(0);
        device = Probe(giop_test::referenceThrough(link.profile, true));
        // An instance id other than this process's own makes the object remote, so calls go out
        // over the link. Tests that want a local target replace it with getOrbInstanceId().
        device._binding()->set_instance_id(_Nembro_String("a device's broker"));
    }
    // Drops the proxy's reference while the link is still alive.
    void TearDown() override { device = Probe(); }

    // Answers every request with `replyBody` under `status`.
    void answer(const Bytes& replyBody, uint32_t status = 0)
    {
        // The body is captured by value because the lambda runs later, when the caller's temporary
        // is gone. The reply repeats the request's id so that the two match. Status 0 is a normal
        // result, 1 a user exception and 2 a system exception.
        link.point->respond = [replyBody, status](uint32_t id) { return replyMessage(id, status, replyBody); };
    }
    int32_t kind() const
    {
        // The minor code serves as the kind of failure. The result is -1 both when there is no
        // exception and when the one held is not a system exception.
        const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(env.exception());
        return s != nullptr ? s->minor() : -1;
    }
    SentRequest onlyRequest() const
    {
        const std::vector<Bytes> sent = link.point->sent();
        // A fatal assertion cannot be used in a function that returns a value, so a wrong count is
        // only recorded. With nothing sent, empty octets are decoded in place of calling front()
        // on an empty vector.
        EXPECT_EQ(sent.size(), 1u);
        return SentRequest(sent.empty() ? Bytes{} : sent.front());
    }

    // Declared before device, so it is destroyed after it.
    ScriptedLink link;
    Probe device;
    _QVL_Environment env;
};

// The request carries the in and inout arguments in declaration order; the
// reply's result, inout and out values land in the caller's own storage.
TEST_F(ClientStubTest, ArgumentsTravelByDirection)
{
    ScanSettings2 ticket = protocol_test::filledScanSettings2();
    // The reply's ticket starts as a copy and is then changed, so that the caller's ticket shows
    // whether it was overwritten.
    ScanSettings2 accepted = ticket;
    accepted.xResolution(300);
    // Empties the gamma table, so the caller's table must end up empty too.
    accepted.gammaTable().replace(nullptr, 0, qv::storage::Copy);
    // The reply's order is the result, the inout ticket, then the two out values, width and
    // orientation.
    answer(body([&](_IOP_SequenceOutStream& out) {
        out.write_ulong(0);
        out.write(accepted);
        out.write_ulong(2550);
        out.write_long(-4);
    }));

    uint32_t width = 1;
    int32_t orientation = 1;
    EXPECT_EQ(device.Exchange(ticket, width, 41, orientation, env), 0u);
    EXPECT_EQ(env.exception(), nullptr);

    SentRequest sent = onlyRequest();
    ASSERT_TRUE(sent.decoded);
    EXPECT_EQ(sent.operation(), "Exchange");
    EXPECT_EQ(sent.header.responseExpected, 1);
    ScanSettings2 carried;
    uint32_t jobId = 0;
    ASSERT_EQ(sent.in.read(carried), 1);
    ASSERT_EQ(sent.in.read_ulong(&jobId), 1);
    // Nothing follows the job id, which shows that the out arguments width and orientation were
    // not sent.
    EXPECT_EQ(sent.left(), 0u);
    // The reply has already overwritten ticket, so the request is compared with a freshly filled
    // one.
    ScanSettings2 original = protocol_test::filledScanSettings2();
    EXPECT_EQ(protocol_test::wireOf(carried), protocol_test::wireOf(original));
    EXPECT_EQ(jobId, 41u);

    EXPECT_EQ(protocol_test::wireOf(ticket), protocol_test::wireOf(accepted));
    EXPECT_EQ(width, 2550u);
    EXPECT_EQ(orientation, -4);
}

// A reply cut short fails the call: what was read before the cut stays in
// the caller's storage, the rest is left as it was, and the result is 0.
TEST_F(ClientStubTest, ReplyCutShortFailsTheCallWithResultZero)
{
    // Without rebinding, the call reports the failure of this one reply.
    env.callInfo().bindingPolicy()->rebind = 0;
    answer(body([](_IOP_SequenceOutStream& out) {
        out.write_ulong(5);
        // A range is written as two numbers, which the ticket reads as its first two members: 300
        // becomes xResolution and 301 yResolution.
        RangeValue partial;  // the first two members of a ticket, then nothing
        partial.minimum(300);
        partial.maximum(301);
        out.write(partial);
    }));
    ScanSettings2 ticket;
    uint32_t width = 1;
    int32_t orientation = 2;
    // The reply did carry a result of 5, and it was read before the cut, yet a failed call returns
    // 0.
    EXPECT_EQ(device.Exchange(ticket, width, 3, orientation, env), 0u);
    EXPECT_NE(_Nembro_SystemException::_narrowException(env.exception()), nullptr);
    EXPECT_EQ(ticket.xResolution(), 300);
    EXPECT_EQ(ticket.yResolution(), 301);
    // Width and orientation come after the ticket in the reply, so reading never reached them.
    EXPECT_EQ(width, 1u);
    EXPECT_EQ(orientation, 2);
}

TEST_F(ClientStubTest, ResultOfAnOperationWithoutParameters)
{
    answer(body([](_IOP_SequenceOutStream& out) { out.write_ulong(3); }));
    EXPECT_EQ(device.count(env), 3u);
    SentRequest sent = onlyRequest();
    ASSERT_TRUE(sent.decoded);
    // Reading the attribute travels as an operation with this name and no arguments.
    EXPECT_EQ(sent.operation(), "_get_count");
    EXPECT_EQ(sent.left(), 0u);
}

// A void operation reads no result; the reference it receives rebinds the
// caller's proxy, and one without profiles leaves it nil.
TEST_F(ClientStubTest, VoidOperationRebindsAnOutReference)
{
    // Starts as a working reference, so a nil one afterwards must come from the reply.
    Probe found = device;
    answer(body([](_IOP_SequenceOutStream& out) {
        out.write_ulong(0);  // no type id
        out.write_ulong(0);  // no profiles
    }));
    device.Lookup(_Nembro_String("IDL:Probe:1.0"), found, env);
    EXPECT_EQ(env.exception(), nullptr);
    EXPECT_TRUE(found._is_nil());

    SentRequest sent = onlyRequest();
    _Nembro_String asked;
    ASSERT_EQ(sent.in.read(asked), 1);
    EXPECT_STREQ(asked.c_str(), "IDL:Probe:1.0");
    EXPECT_EQ(sent.left(), 0u);
}

TEST_F(ClientStubTest, OutStringTakesTheRepliedBody)
{
    answer(body([](_IOP_SequenceOutStream& out) {
        out.write_ulong(0);
        _Nembro_String text("spf");
        out.write(text);
    }));
    // Holds text beforehand, to show that the reply replaces it.
    _Nembro_String file("old");
    EXPECT_EQ(device.Fetch(file, env), 0u);
    EXPECT_STREQ(file.c_str(), "spf");
}

TEST_F(ClientStubTest, OnewayIsSentWithoutAwaitingAReply)
{
    device.Start(9, env);
    EXPECT_EQ(env.exception(), nullptr);
    SentRequest sent = onlyRequest();
    ASSERT_TRUE(sent.decoded);
    // The header tells the device not to reply, and no reader may be left inside the connection
    // waiting for one.
    EXPECT_EQ(sent.header.responseExpected, 0);
    uint32_t jobId = 0;
    ASSERT_EQ(sent.in.read_ulong(&jobId), 1);
    EXPECT_EQ(jobId, 9u);
    EXPECT_EQ(link.point->readersInside(), 0);
}

// A reference whose object is gone, like a nil one, fails every form of
// operation with InvalidObjRef before a byte is sent, and the result is 0.
TEST_F(ClientStubTest, GoneTargetFailsWithNothingSent)
{
    struct Case {
        const char* name;
        std::function<void(Probe&)> prepare;
    };
    const Case cases[] = {
        {"nil proxy", [](Probe& p) { p = Probe(); }},
        {"own object with no servant",
         [](Probe& p) {
             // With this process named as the target, the servant table decides whether the object
             // exists, and nothing is registered under this id.
             p._binding()->set_instance_id(getOrbInstanceId());
             p._binding()->set_object_id(_Nembro_String("gone"));
         }},
    };
    // A reply of 5 stands ready, so a result of 0 cannot have come from the link.
    answer(body([](_IOP_SequenceOutStream& out) { out.write_ulong(5); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe target = device;
        c.prepare(target);
        ScanSettings2 ticket;
        uint32_t width = 0;
        int32_t orientation = 0;
        _QVL_Object found;
        const std::vector<std::function<uint32_t()>> calls = {
            [&] { return target.Exchange(ticket, width, 1, orientation, env); },
            [&] { return target.count(env); },
            [&] {
                // The two void operations return a plain 0 to fit the common signature; for them
                // only the exception and the empty link tell anything.
                target.Lookup(_Nembro_String("IDL:Probe:1.0"), found, env);
                return 0u;
            },
            [&] {
                target.Start(1, env);
                return 0u;
            },
        };
        for (const auto& call : calls) {
            // Without this, the failure left by the previous call could satisfy the checks for
            // this one.
            env.clearException();
            EXPECT_EQ(call(), 0u);
            EXPECT_EQ(kind(), _Nembro_SystemException::InvalidObjRef);
            // The status is MAYBE even though nothing was sent, so a caller cannot conclude from
            // it that the request stayed here.
            EXPECT_EQ(_Nembro_SystemException::_narrowException(env.exception())->completed().status(),
                      _Nembro_CompletionStatus::MAYBE);
        }
        EXPECT_TRUE(link.point->sent().empty());
    }
}

// The least that can be registered as a servant: it reports the type id of Probe, prepares no
// binding and dispatches nothing. The test needs only its presence in the servant table.
class IdleServant : public _Nembro_Servant {
public:
    _Nembro_String type_id() const override { return _Nembro_String("IDL:Probe:1.0"); }
    _Nembro_ServantBinding* prepare(ServerRequest&) override { return nullptr; }
    void dispatch(ServerRequest&) override {}
};

// A servant of this process has no generated implementation to call, so
// the stub sends its call as a request, and the failure it noted on the
// way does not survive the call's success.
TEST_F(ClientStubTest, InProcessServantIsReachedAsARequest)
{
    auto* servant = new IdleServant;
    // Registered under the same id that the proxy's binding gets below; that match is what makes
    // the target in-process.
    ASSERT_EQ(addActiveServant(_Nembro_String("probe-1"), servant), 1);
    device._binding()->set_instance_id(getOrbInstanceId());
    device._binding()->set_object_id(_Nembro_String("probe-1"));
    _Nembro_Locality where = device._locality();
    EXPECT_EQ(where.kind, _Nembro_Locality::InProcess);
    // Gives back the hold that came with the locality, so that the counts checked below reflect
    // the call alone.
    _Nembro_ServantBinding::releaseHolder(where);

    answer(body([](_IOP_SequenceOutStream& out) { out.write_ulong(8); }));
    EXPECT_EQ(device.count(env), 8u);
    EXPECT_EQ(env.exception(), nullptr);
    EXPECT_EQ(link.point->sent().size(), 1u);
    _Nembro_ServantBinding* binding = servant->binding();
    // The call must have given back each use of the servant it took while looking for a local
    // implementation.
    for (int32_t slot = 0; slot < _Nembro_ServantBinding::kSlots; ++slot) EXPECT_EQ(binding->usage(slot), 0);
    EXPECT_EQ(binding->_ref_count(), 1);  // the servant's own
    // Taken out of the table before it is deleted, so no lookup can find a dead servant.
    removeActiveServant(_Nembro_String("probe-1"));
    delete servant;
}

TEST_F(ClientStubTest, SystemExceptionFromTheDeviceStaysAsItIs)
{
    // Without a second binding the broker's own retry would end in Transient.
    env.callInfo().bindingPolicy()->rebind = 0;
    // The body of a system exception is its id, its minor code and its completion status, in that
    // order; kind() then reads the same minor code back.
    answer(body([](_IOP_SequenceOutStream& out) {
              _Nembro_String id("IDL:CORBA/NoPermission:1.0");
              out.write(id);
              out.write_ulong(_Nembro_SystemException::NoPermission);  // minor
              out.write_ulong(1);                                      // completed NO
          }),
           2);
    EXPECT_EQ(device.count(env), 0u);
    EXPECT_EQ(kind(), _Nembro_SystemException::NoPermission);
}

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid for the mapping that is bound to it. The exception has no members.
const _Nembro_TypeRef& refusedTypeCode()
{
    static const qv::StaticTypeCode<_Nembro_IDL_ExceptType> code{
        {_Nembro_String("IDL:Probe/Refused:1.0"), _Nembro_String("Refused"), 0, nullptr,
         static_cast<const _Nembro_TypeRef* const*>(nullptr), 0, 0}};
    return code.ref;
}

TEST_F(ClientStubTest, UserExceptionBecomesUnknown)
{
    _QVL_RepresentationList& registry = _QVL_RepresentationList::registry();
    // Registering the exception first means that the Unknown below does not stem from an id the
    // broker has no mapping for.
    ASSERT_EQ(registry.add(_Nembro_String("IDL:Probe/Refused:1.0"),
                           _QVL_Mapping::instance().bindType(refusedTypeCode(), 1, &_Nembro_GenericException::_factory)),
              1);
    // The id is the whole body, since this exception has no members.
    answer(body([](_IOP_SequenceOutStream& out) {
              _Nembro_String id("IDL:Probe/Refused:1.0");
              out.write(id);
          }),
           1);
    EXPECT_EQ(device.count(env), 0u);
    // The registry is shared by the whole process, so it is emptied before later tests run. This
    // removes every entry, not just the one added here.
    registry.clear();
    EXPECT_EQ(kind(), _Nembro_SystemException::Unknown);
}

TEST(Proxy, StaticsAndValueFace)
{
    EXPECT_STREQ(Probe::_repositoryId().c_str(), "IDL:Probe:1.0");
    const _Nembro_IDL_ObjrefType* t = static_cast<const _Nembro_IDL_ObjrefType*>(Probe::_typeCode().type());
    ASSERT_EQ(Probe::_typeCode().kind(), qv::tk_objref);
    EXPECT_STREQ(t->id().c_str(), "IDL:Probe:1.0");
    // Repeated calls must return the same object, not an equal copy.
    EXPECT_EQ(&Probe::_typeCode(), &Probe::_typeCode());

    Probe p;
    EXPECT_EQ(p._narrow(Probe::_staticBoundType()), &p);
    // Narrowing to the base type yields the address of the base part, hence the cast in the
    // comparison.
    EXPECT_EQ(p._narrow(_QVL_Object::_staticBoundType()), static_cast<_QVL_Object*>(&p));
    _Nembro_Value made;
    Probe::_staticBoundType().newValue(made);
    // This points into the value held by made, so it must not be used after the release below.
    auto* fresh = static_cast<Probe*>(made.narrow(Probe::_staticBoundType()));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->_is_nil());
    made.release();
}

}  // namespace

namespace {

using giop_test::replyMessage;
using giop_test::ScriptedLink;
using protocol_test::Bytes;

// Narrowing a root reference asks its object, once, whether it is a Probe.
class NarrowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSystemExceptionIds(0);
        root = giop_test::referenceThrough(link.profile, true);
        root._binding()->set_instance_id(_Nembro_String("a device's broker"));
    }
    void TearDown() override { root = _QVL_Object(); }
    void answer(uint32_t status, const Bytes& replyBody)
    {
        // Both the status and the body are copied into the lambda, which runs only when the
        // request arrives.
        link.point->respond = [=](uint32_t id) { return replyMessage(id, status, replyBody); };
    }

    ScriptedLink link;
    _QVL_Object root;
    _QVL_Environment env;
};

TEST_F(NarrowTest, ObjectThatSaysItIsOneGivesABoundProxy)
{
    // The reply to the type question is a single boolean octet, here 1 for yes.
    answer(0, {1});
    Probe p = Probe::_narrow(root, env);
    EXPECT_FALSE(p._is_nil());
    // The narrowed proxy shares the root's binding and does not open one of its own.
    EXPECT_EQ(p._binding(), root._binding());
    EXPECT_EQ(env.exception(), nullptr);
    ASSERT_EQ(link.point->sent().size(), 1u);
    const Bytes sent = link.point->sent().front();
    // The operation's name and the id travel as plain characters, so a text search of the raw
    // request finds them.
    const std::string asked(sent.begin(), sent.end());
    EXPECT_NE(asked.find("_is_a"), std::string::npos);
    EXPECT_NE(asked.find("IDL:Probe:1.0"), std::string::npos);
}

TEST_F(NarrowTest, ObjectThatSaysNoGivesNilWithoutException)
{
    answer(0, {0});
    Probe p = Probe::_narrow(root, env);
    EXPECT_TRUE(p._is_nil());
    // A no is a valid answer, so nil comes back here without a failure in env.
    EXPECT_EQ(env.exception(), nullptr);
}

TEST_F(NarrowTest, FailedQuestionGivesNilAndKeepsTheFailure)
{
    env.callInfo().bindingPolicy()->rebind = 0;
    // No reply is scripted, so the question itself fails. The proxy is nil just as after a no, and
    // only env tells the two apart.
    link.point->runDry(false);
    Probe p = Probe::_narrow(root, env);
    EXPECT_TRUE(p._is_nil());
    EXPECT_NE(_Nembro_SystemException::_narrowException(env.exception()), nullptr);
}

TEST_F(NarrowTest, ProxyOfTheInterfaceIsNarrowedWithoutAsking)
{
    // Building a Probe directly from the root asks nothing either. Because known already has the
    // right type, _narrow can answer locally, and the link stays silent throughout.
    Probe known(root);
    Probe p = Probe::_narrow(known, env);
    EXPECT_EQ(p._binding(), root._binding());
    EXPECT_TRUE(link.point->sent().empty());
}

}  // namespace
