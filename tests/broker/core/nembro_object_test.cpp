/*
 * Exercises object references from their text form to the calls made on them. A reference holds a
 * counted record, which copies share, and its locality is judged from that record: nil or gone,
 * remote, or served by a servant in this process. The _is_a tests follow both ways a call can go,
 * over a scripted link that captures the message or straight to a local servant. Many checks read
 * reference counts, so the order in which references are made, copied and released is part of what
 * is tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/nembro_object.h"
#include "broker/core/nembro_request.h"
#include "broker/core/nembro_servant.h"
#include "broker/core/system_exception.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/qvl_object.h"
#include "broker/core/value.h"
#include "broker/transport/cdr/iop_encaps_in_stream.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/framework/active_servant_table.h"
#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/startup/orb_instance_id.h"
#include "tests/broker/transport/giop/giop_scripted_connection.h"

namespace {

// A null string becomes empty text, because std::string cannot be built from a null pointer.
// Comparisons through this helper therefore don't tell null from empty.
std::string text(const _Nembro_String& s) { return s.is_null() ? std::string() : std::string(s.c_str()); }

// "IOR:" text of a reference with one profile of a tag no factory knows.
_Nembro_String iorText(const char* typeId, const char* body)
{
    // Writes the type id, a profile count of 1, the tag and then the body as the profile's octets.
    // References with the same profile can end up sharing one record, so the tests that count
    // references pass a body text of their own.
    _IOP_EncapsOutStream out(256);
    _Nembro_String id(typeId);
    out.write(id);
    out.write_ulong(1);
    out.write_ulong(0x4242);
    _IOP_OctetSeq(_Nembro_String(body)).marshal(out);
    return _Nembro_String("IOR:") + out.to_octet_seq().to_hex();
}

TEST(ObjectReference, TextThatIsNoReferenceGivesNil)
{
    for (const char* bad : {"", "IOR", "ior:00", "IOR:", "hello"}) {
        SCOPED_TRACE(bad);
        _Nembro_Object ref{_Nembro_String(bad)};
        EXPECT_EQ(ref._is_nil(), 1);
        EXPECT_EQ(ref._locality().kind, _Nembro_Locality::Gone);
        EXPECT_EQ(ref.bound_listen_point(), nullptr);
    }
}

TEST(ObjectReference, CopiesShareTheRecordUntilTheLastGoes)
{
    // Made on the heap so that it can end in the middle of the test. The count goes from 1 to 3
    // with the copy and the assignment, stays at 3 through the self-assignment, drops to 2 on
    // delete and to 1 once assigned becomes nil.
    auto* first = new _Nembro_Object(iorText("IDL:Scan2:1.0", "copy"));
    ASSERT_EQ(first->_is_nil(), 0);
    _IOP_IOR* record = first->_binding();
    EXPECT_EQ(record->_ref_count(), 1);
    _Nembro_Object copy(*first);
    _Nembro_Object assigned;
    assigned = copy;
    assigned = assigned;
    EXPECT_EQ(record->_ref_count(), 3);
    delete first;
    EXPECT_EQ(copy._binding(), record);
    EXPECT_EQ(text(copy._binding()->type_id()), "IDL:Scan2:1.0");
    assigned = _Nembro_Object();
    EXPECT_EQ(record->_ref_count(), 1);
}

TEST(ObjectReference, WritesAndReadsItsRecordReplacingTheOldOne)
{
    InitStaticTypeCodes(0);
    _Nembro_Object source(iorText("", "wire"));
    _IOP_EncapsOutStream out(256);
    ASSERT_EQ(out.write(source), 1);
    const _IOP_OctetSeq octets = out.to_octet_seq();

    _Nembro_Object target(iorText("IDL:Old:1.0", "old"));
    _IOP_IOR* old = target._binding();
    // With this extra count the old record stands at 2, so a count of 1 after the read proves that
    // the target let go of it, and the record can still be examined.
    old->_add_ref();  // kept alive to see the release
    _IOP_EncapsInStream in(octets);
    ASSERT_EQ(in.read(target), 1);
    EXPECT_EQ(old->_ref_count(), 1);
    old->_release();
    // Same profile: the record is shared, and it kept its own nil type id
    // while the wire carried the static type's.
    EXPECT_EQ(target._binding(), source._binding());
    // The record itself has an empty type id, so to_string takes the id from the type code passed
    // in, and the text names IDL:CORBA/Object:1.0.
    _Nembro_String written;
    ASSERT_EQ(_IOP_IOR::to_string(written, target._binding(), qv::ObjectTypeCode()), 1);
    EXPECT_EQ(text(written), text(iorText("IDL:CORBA/Object:1.0", "wire")));
}

TEST(ObjectReference, NarrowCloneAndBoundTypes)
{
    // The temporary reference is gone at the end of this statement, so the new one must already
    // hold its own count on the record.
    _QVL_Object qvl{_Nembro_Object(iorText("IDL:Device:1.0", "n"))._binding()};
    EXPECT_FALSE(_QVL_Object::_staticBoundType() == _Nembro_Object::_staticBoundType());
    EXPECT_EQ(qvl._narrow(_QVL_Object::_staticBoundType()), &qvl);
    // Narrowing asks for the exact bound type: the base type is refused although the C++ class
    // derives from it. The call through a base reference below gives the same answer, as the
    // object's own class decides.
    EXPECT_EQ(qvl._narrow(_Nembro_Object::_staticBoundType()), nullptr);
    _Nembro_Object& root = qvl;
    EXPECT_EQ(root._narrow(_Nembro_Object::_staticBoundType()), nullptr);

    _Nembro_Value clone = qvl._clone();
    _Nembro_Object* cloned = _Nembro_Object::_fromValue(clone);
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->_binding(), qvl._binding());
    EXPECT_NE(cloned->_narrow(_QVL_Object::_staticBoundType()), nullptr);
    // The clone is a separate object that shares the record. Its count belongs to the test, which
    // has to give it back.
    clone.object()->_release();

    // Both factories make nil references of their own class.
    for (const _Nembro_BoundType* type : {&_Nembro_Object::_staticBoundType(), &_QVL_Object::_staticBoundType()}) {
        _Nembro_Value made;
        type->newValue(made);
        _Nembro_Object* ref = _Nembro_Object::_fromValue(made);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->_is_nil(), 1);
        EXPECT_EQ(made.boundType() == *type, true);
        made.object()->_release();
    }
}

// Serves as an address to compare with; its streams are null because the test sends nothing.
class StubListeningPoint : public _Nembro_Transport_ListeningPoint {
public:
    void release_instream(GIOP_Transport::InStream*) override {}
    GIOP_Transport::InStream* get_instream() override { return nullptr; }
    void release_outstream(GIOP_Transport::OutStream*) override {}
    GIOP_Transport::OutStream* get_outstream() override { return nullptr; }
    TransportKind transport_kind() const override { return Tcp; }
};

class StubClient : public _Nembro_Transport_RPC_Client {
public:
    // Takes a count on the point so that it lives at least as long as the client, whose destructor
    // gives the count back.
    explicit StubClient(_Nembro_Transport_ListeningPoint* point) : point_(point) { point_->_add_ref(); }
    ~StubClient() override { point_->_release(); }
    int invoke(_Nembro_Request&) override { return 0; }
    _Nembro_Transport_ListeningPoint* bound_listen_point() override { return point_; }

private:
    _Nembro_Transport_ListeningPoint* point_;
};

TEST(ObjectReference, BoundListenPointIsTheClientsOnceBound)
{
    _Nembro_Object ref(iorText("IDL:Scan:1.0", "bound"));
    EXPECT_EQ(ref.bound_listen_point(), nullptr);
    auto* point = new StubListeningPoint;
    auto* client = new StubClient(point);
    ref._binding()->set_client(client);
    // The test drops its own count at once, so from here on the client lives through the record,
    // and the next line depends on that.
    client->_release();
    EXPECT_EQ(ref.bound_listen_point(), point);
}

// A servant that adds one to an outside counter when it is deleted, so a test can tell who ended
// its life. The counter has to outlive the servant. Its type id is what the local _is_a test is
// answered from.
class CountedServant : public _Nembro_Servant {
public:
    explicit CountedServant(int* deleted) : deleted_(deleted) {}
    ~CountedServant() override { ++*deleted_; }
    _Nembro_String type_id() const override { return _Nembro_String("IDL:Scan2:1.0"); }
    _Nembro_ServantBinding* prepare(ServerRequest&) override { return nullptr; }
    void dispatch(ServerRequest&) override {}

private:
    int* deleted_;
};

TEST(ObjectLocality, DeviceReferencesAreRemoteAndOwnInstanceFindsItsServant)
{
    _Nembro_Object device(iorText("IDL:Scan2:1.0", "device"));
    EXPECT_EQ(device._locality().kind, _Nembro_Locality::Remote);

    int deleted = 0;
    auto* servant = new CountedServant(&deleted);
    ASSERT_EQ(addActiveServant(_Nembro_String("obj-1"), servant), 1);

    // Another instance naming the same object id stays remote.
    _Nembro_Object foreign(iorText("IDL:Scan2:1.0", "foreign"));
    foreign._binding()->set_object_id(_Nembro_String("obj-1"));
    foreign._binding()->set_instance_id(_Nembro_String("some-other-instance"));
    EXPECT_EQ(foreign._locality().kind, _Nembro_Locality::Remote);

    // Being found in this process takes two matches: the record's instance id must be the one of
    // this process, and its object id must be in the active servant table.
    _Nembro_Object own(iorText("IDL:Scan2:1.0", "own"));
    own._binding()->set_object_id(_Nembro_String("obj-1"));
    own._binding()->set_instance_id(getOrbInstanceId());
    // An in-process result carries a counted binding, so each one has to be handed back through
    // releaseHolder, which also clears the pointer in the result.
    _Nembro_Locality first = own._locality();
    ASSERT_EQ(first.kind, _Nembro_Locality::InProcess);
    EXPECT_GT(first.id, 0);
    _Nembro_Locality again = own._locality();
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.binding, first.binding);
    EXPECT_EQ(first.binding->_ref_count(), 3);  // the servant's and two results'
    _Nembro_ServantBinding::releaseHolder(first);
    _Nembro_ServantBinding::releaseHolder(again);
    EXPECT_EQ(first.binding, nullptr);

    // A call on a binding taken out of service finds no servant, and the
    // idle servant goes with it.
    _Nembro_Locality call = own._locality();
    _Nembro_ServantBinding* binding = call.binding;
    binding->deactivate();
    const int32_t slot = _Nembro_ServantBinding::pickSlot();
    // The use number is the slot plus one, so slot 0 gives 1 and 0 stays free to mean refused. The
    // later beginUse returns that 0 once the servant is gone.
    const int32_t use = binding->beginUse(slot);
    EXPECT_EQ(use, slot + 1);
    binding->retain();  // the call's own count, as a stub takes it
    binding->endUse(use);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(binding->servant(), nullptr);
    EXPECT_EQ(binding->beginUse(slot), 0);
    _Nembro_ServantBinding::releaseHolder(call);
    removeActiveServant(_Nembro_String("obj-1"));
    // The instance id still names this process but the table no longer has the object, so the
    // answer is Gone and not Remote.
    EXPECT_EQ(own._locality().kind, _Nembro_Locality::Gone);
}

TEST(ObjectLocality, SlotsStayInRangeAndTheInstanceIdIsMadeOnce)
{
    for (int i = 0; i < 64; ++i) {
        const int32_t slot = _Nembro_ServantBinding::pickSlot();
        EXPECT_GE(slot, 0);
        EXPECT_LT(slot, 4);
    }
    const _Nembro_String id = getOrbInstanceId();
    EXPECT_EQ(id.length(), 36u);
    // A reference counts as local by comparison with this id, so a second call must return the
    // same text, or records stamped earlier would no longer match.
    EXPECT_TRUE(getOrbInstanceId() == id);
}

// The object-reference type of interface `id`, as a generated interface
// describes itself.
_Nembro_TypeRef interfaceType(const char* id)
{
    return _Nembro_TypeRef(new _Nembro_IDL_ObjrefType(_Nembro_String(id), _Nembro_String(""), 1));
}

int32_t exceptionKind(const _Nembro_CallInfo& info)
{
    const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(info.exception());
    // The tests compare this number with enumerators such as NoPermission; -1 stands for no system
    // exception at all.
    return s != nullptr ? s->minor() : -1;
}

giop_test::Bytes booleanAnswer(uint8_t value) { return {value}; }

giop_test::Bytes systemExceptionBody(const char* id, uint32_t minor)
{
    // Follows the layout of a CORBA system exception reply: repository id, minor code, then
    // completion status, where 1 means the operation did not complete. The flush comes before
    // sent() so that the bytes written have reached it.
    giop_test::FakeSender out(128);
    _Nembro_String text(id);
    out.write(text);
    out.write_ulong(minor);
    out.write_ulong(1);
    out.flush();
    return out.sent();
}

TEST(ObjectIsA, RemoteObjectIsAskedWithTheRepositoryIdAndItsAnswerComesBack)
{
    InitSystemExceptionIds(0);
    struct Case {
        const char* name;
        // Reply status as GIOP numbers it: 0 for no exception, 2 for a system exception. With
        // status 0 and an empty body there is no octet to read, which must surface as a Marshaling
        // exception with answer 0.
        uint32_t status;
        giop_test::Bytes body;
        int32_t answer;
        int32_t exception;
    };
    const Case cases[] = {
        {"supported", 0, booleanAnswer(1), 1, -1},
        {"not supported", 0, booleanAnswer(0), 0, -1},
        // Any octet but 0 is true; the answer stays 0 or 1.
        {"true as another octet", 0, booleanAnswer(7), 1, -1},
        {"system exception", 2, systemExceptionBody("IDL:CORBA/NoPermission:1.0", 11), 0,
         _Nembro_SystemException::NoPermission},
        {"answer missing", 0, {}, 0, _Nembro_SystemException::Marshaling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        giop_test::ScriptedLink link;
        // The reply repeats the id of the request, which is how a GIOP client matches an answer to
        // its call.
        link.point->respond = [&](uint32_t id) { return giop_test::replyMessage(id, c.status, c.body); };
        {
            _Nembro_Object target = giop_test::referenceThrough(link.profile, true);
            _Nembro_CallInfo info;
            EXPECT_EQ(target._is_a(interfaceType("IDL:Scan2:1.0"), info), c.answer);
            EXPECT_EQ(exceptionKind(info), c.exception);
        }
        const std::vector<giop_test::Bytes> sent = link.point->sent();
        ASSERT_EQ(sent.size(), 1u);
        const std::string message(sent[0].begin(), sent[0].end());
        EXPECT_NE(message.find("_is_a"), std::string::npos);
        // The one argument ends the message: the id's length without a NUL,
        // then its characters.
        const std::string argument = std::string("\x0d\0\0\0", 4) + "IDL:Scan2:1.0";
        // Keeps the subtraction below from wrapping around in an unsigned size. The expected tail
        // is 17 bytes: the length 13 as four little-endian octets, whose zeros need the explicit
        // count of 4 above, and 13 characters.
        ASSERT_GE(message.size(), argument.size());
        EXPECT_EQ(message.substr(message.size() - argument.size()), argument);
    }
}

TEST(ObjectIsA, NilReferenceFailsWithInvalidObjRef)
{
    InitSystemExceptionIds(0);
    _Nembro_Object nil;
    _Nembro_CallInfo info;
    // Answer 0 alone would look like an honest no, so the caller has to consult the call info to
    // see that the question was not answered.
    EXPECT_EQ(nil._is_a(interfaceType("IDL:Scan2:1.0"), info), 0);
    EXPECT_EQ(exceptionKind(info), _Nembro_SystemException::InvalidObjRef);
}

TEST(ObjectIsA, ServantOfThisProcessAnswersItselfAndNothingIsSent)
{
    int deleted = 0;
    auto* servant = new CountedServant(&deleted);
    ASSERT_EQ(addActiveServant(_Nembro_String("obj-is-a"), servant), 1);
    _Nembro_Object own(iorText("IDL:Scan2:1.0", "is-a"));
    own._binding()->set_object_id(_Nembro_String("obj-is-a"));
    own._binding()->set_instance_id(getOrbInstanceId());
    // Noted before any call, as the baseline that the count has to return to after each case.
    _Nembro_ServantBinding* binding = servant->binding();
    const int32_t countBefore = binding->_ref_count();

    struct Case {
        _Nembro_TypeRef type;
        int32_t answer;
    };
    // The servant's own type id and the root Object type are answered with 1, since each CORBA
    // interface derives from Object. A type that is no interface gives a plain 0 without an
    // exception.
    const Case cases[] = {
        {interfaceType("IDL:Scan2:1.0"), 1},
        {interfaceType("IDL:Device:1.0"), 0},
        {qv::ObjectTypeCode(), 1},
        // A type that names no interface at all.
        {_Nembro_TypeRef::forKind(qv::tk_ulong), 0},
    };
    for (const Case& c : cases) {
        _Nembro_CallInfo info;
        // Planted so that a successful call has something to clear; without it a null exception
        // afterwards would prove little. It is passed as a copy because this local is destroyed
        // before info is.
        _Nembro_SystemException stale(_Nembro_SystemException::Transient);
        info.setException(&stale, qv::storage::Copy);
        EXPECT_EQ(own._is_a(c.type, info), c.answer);
        EXPECT_EQ(info.exception(), nullptr);
        // The call gave back every count and slot it took.
        EXPECT_EQ(binding->_ref_count(), countBefore);
        for (int32_t slot = 0; slot < _Nembro_ServantBinding::kSlots; ++slot) EXPECT_EQ(binding->usage(slot), 0);
    }
    // Leaving the table does not delete the servant, as the count of 0 shows, so the test still
    // owns it and deletes it itself.
    removeActiveServant(_Nembro_String("obj-is-a"));
    EXPECT_EQ(deleted, 0);
    delete servant;
}

TEST(RequestRecord, InitNamesTargetOperationAndContextSharingTheRecord)
{
    _Nembro_Object target(iorText("IDL:Scan2:1.0", "init"));
    _Nembro_Object other(iorText("IDL:Device:1.0", "init-other"));
    _Nembro_CallInfo info;
    _Nembro_Request request;
    // A first init gives the request something to let go of. After the second, the other record is
    // back to 1, and the target's stands at 2, one for the reference and one for the request.
    request.init(other, _Nembro_String("First"), _Nembro_String(), nullptr, nullptr);
    request.init(target, _Nembro_String("GetStatus"), _Nembro_String("IDL:Scan2:1.0"), nullptr, &info);
    EXPECT_EQ(request.target()._binding(), target._binding());
    EXPECT_EQ(other._binding()->_ref_count(), 1);  // the first target let go
    EXPECT_EQ(target._binding()->_ref_count(), 2);
    EXPECT_EQ(text(request.operation()), "GetStatus");
    EXPECT_EQ(text(request.context()), "IDL:Scan2:1.0");
    // The request keeps the address of the call info, not a copy, so info is declared first and
    // outlives it.
    EXPECT_EQ(request.callInfo(), &info);
    EXPECT_EQ(request.arguments(), nullptr);

    // A request that is only a record, never filled, fails without a trace.
    _Nembro_Request empty;
    EXPECT_EQ(empty.invoke(), 0);
}

} // namespace
