/*
 * Checks how argument lists carry a call's parameters between the caller's variables and a stream,
 * and who owns the values in between. A request takes the in and inout arguments, a reply the
 * result and then the out and inout ones, each in list order. Call borrows plain variables, so a
 * reply lands directly in them, while _Nembro_Impl_ArgList makes its own values from bound types.
 * Other tests cover indexes past the end, lists without arguments, values that cannot be made and
 * the counting of holders.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "broker/core/arg_list.h"
#include "broker/core/impl_arg_list.h"
#include "broker/core/mapping.h"
#include "broker/core/qvl_mapping.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "tests/broker/core/byte_streams.h"
#include "tests/broker/core/test_record.h"

namespace {

// Matched as a prefix: rfind(line, 0) gives 0 only when the captured text starts with it, so
// whatever follows may vary.
const std::string kBadParameterLine = "*thisraised, but not compiled +eh: ";

// The caller's variables of one call: in, out and inout parameters and the
// result, each borrowed by its argument as a generated stub does.
struct Call {
    // The starting values all differ, so an octet on the wire shows which variable it came from.
    uint32_t in = 0x11;
    TestRange out;
    uint16_t inout = 0x33;
    uint32_t result = 0x44;
    // Declared last and so destroyed first, while the variables its arguments borrow still exist.
    _QVL_FixedArgList<3> args{_QVL_Mapping::instance()};

    // Without a result the result argument stays unset, and a reply then starts with the first out
    // argument.
    explicit Call(bool withResult = true)
    {
        out.minimum(-2);
        out.maximum(0x22);
        args.arg_at(0).set("in", qv::ArgIn, _Nembro_Value::fromULong(&in), qv::storage::Borrow);
        args.arg_at(1).set("out", qv::ArgOut, _Nembro_Value::fromObject(&out), qv::storage::Borrow);
        args.arg_at(2).set("inout", qv::ArgInOut, _Nembro_Value::fromUShort(&inout), qv::storage::Borrow);
        if (withResult)
            args.resultArg().setUnnamed(qv::ArgOut, _Nembro_Value::fromULong(&result), qv::storage::Borrow);
    }
};

TEST(ArgList, RequestCarriesInAndInoutReplyTheResultThenOutAndInout)
{
    struct Case {
        const char* name;
        bool withResult;
        bool reply;
        std::vector<uint8_t> wire;
    };
    // The request is 4 + 2 octets: `in` and `inout`. The reply is 4 + 8 + 2: the result, the
    // record's minimum -2 as FE FF FF FF and maximum 0x22, then `inout`. Without a result the
    // first four drop out, leaving 10.
    const Case cases[] = {
        {"request", true, false, {0x11, 0, 0, 0, 0x33, 0}},
        {"reply", true, true, {0x44, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x22, 0, 0, 0, 0x33, 0}},
        {"reply of an operation without result", false, true, {0xFE, 0xFF, 0xFF, 0xFF, 0x22, 0, 0, 0, 0x33, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call call(c.withResult);
        ByteOutStream out;
        ASSERT_EQ(c.reply ? call.args.marshalReply(out) : call.args.marshalRequest(out), 1);
        EXPECT_EQ(out.bytes, c.wire);
    }
}

TEST(ArgList, ReplyLandsInTheCallersStorageThroughTheListsMapping)
{
    Call call;
    ByteInStream in({0x99, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0x77, 0});
    ASSERT_EQ(call.args.unmarshalReply(in), 1);
    // Reading gives the stream the list's mapping, which it needs to make values of mapped types.
    EXPECT_EQ(in.mapping(), &_QVL_Mapping::instance());
    EXPECT_EQ(call.result, 0x99u);
    EXPECT_EQ(call.out.minimum(), 5);
    EXPECT_EQ(call.out.maximum(), 6u);
    EXPECT_EQ(call.inout, 0x77);
    // An in argument is no part of a reply, so the caller's value stays.
    EXPECT_EQ(call.in, 0x11u);

    // On the server's side the same list reads a request: `in` and `inout` are overwritten, and
    // `out` keeps what its constructor gave it.
    Call server;
    ByteInStream request({0x12, 0, 0, 0, 0x34, 0});
    ASSERT_EQ(server.args.unmarshalRequest(request), 1);
    EXPECT_EQ(server.in, 0x12u);
    EXPECT_EQ(server.inout, 0x34);
    EXPECT_EQ(server.out.maximum(), 0x22u);
}

TEST(ArgList, ReplyReadingStopsAtTheFirstArgumentThatFails)
{
    Call call;
    // The result and half of the out record arrive.
    ByteInStream in({0x99, 0, 0, 0, 5, 0, 0, 0, 6, 0});
    // Nothing is rolled back. Of the ten octets, four fill the result, four the minimum, and two
    // are too few for the maximum, so after a 0 the caller's variables can hold a mix of new and
    // old values.
    EXPECT_EQ(call.args.unmarshalReply(in), 0);
    EXPECT_EQ(call.result, 0x99u);
    EXPECT_EQ(call.out.minimum(), 5);
    // The argument after the failed one is not tried and keeps its starting value.
    EXPECT_EQ(call.inout, 0x33);
}

TEST(ArgList, IndexPastTheEndReportsBadParameterAndTouchesNoSharedArgument)
{
    _QVL_FixedArgList<2> two(_QVL_Mapping::instance());
    _QVL_EmptyArgList none(_QVL_Mapping::instance());
    // Index 2 is the first one past the end of the list of two, and is also out of range for the
    // empty list, so both must take the same error path.
    for (_Nembro_StdArgList<_QVL_Arg>* list : {static_cast<_Nembro_StdArgList<_QVL_Arg>*>(&two),
                                               static_cast<_Nembro_StdArgList<_QVL_Arg>*>(&none)}) {
        SCOPED_TRACE(list->count());
        ::testing::internal::CaptureStderr();
        _QVL_Arg& bad = list->arg_at(2);
        EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind(kBadParameterLine, 0), 0u);
        EXPECT_EQ(bad.mode(), qv::ArgOut);
        EXPECT_TRUE(bad.value().isEmpty());
        EXPECT_TRUE(bad.name().is_null());

        // What a caller sets there stays out of every list and is gone at the
        // next hand-out.
        uint32_t x = 5;
        bad.set("stray", qv::ArgIn, _Nembro_Value::fromULong(&x), qv::storage::Borrow);
        ::testing::internal::CaptureStderr();
        // The const overload hands out a different object from the writable one, so what was set
        // in `bad` cannot show through it.
        const _QVL_Arg& shared = static_cast<const _Nembro_StdArgList<_QVL_Arg>*>(list)->arg_at(7);
        const _Nembro_Arg& face = list->arg(9);
        ::testing::internal::GetCapturedStderr();
        EXPECT_NE(&shared, &bad);
        EXPECT_TRUE(shared.value().isEmpty());
        EXPECT_TRUE(face.value().isEmpty());
        EXPECT_EQ(face.mode(), qv::ArgOut);
        ByteOutStream out;
        // Had "stray" reached the list, this request would carry the four octets of x; an empty
        // stream shows it did not.
        EXPECT_EQ(list->marshalRequest(out), 1);
        EXPECT_TRUE(out.bytes.empty());
    }
    EXPECT_EQ(two.count(), 2u);
    EXPECT_EQ(none.count(), 0u);
}

TEST(ArgList, NullListHasNoArgumentsAndAnErrorResult)
{
    _Nembro_NullArgList null;
    EXPECT_EQ(null.count(), 0u);
    EXPECT_EQ(null.mapping(), &_Nembro_CoreMapping::instance());
    EXPECT_EQ(null.result().mode(), qv::ArgOut);
    EXPECT_TRUE(null.result().value().isEmpty());
    ::testing::internal::CaptureStderr();
    // Any index is past the end of a list with no arguments, so even 0 gives the shared error
    // argument and the logged line.
    EXPECT_EQ(&null.arg_at(0), &_Nembro_ErrorArg::instance());
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind(kBadParameterLine, 0), 0u);
    ByteOutStream out;
    ByteInStream in({});
    // Having nothing to transfer counts as success, in contrast to a list whose values could not
    // be made.
    EXPECT_EQ(null.marshalReply(out), 1);
    EXPECT_EQ(null.unmarshalReply(in), 1);
    EXPECT_TRUE(out.bytes.empty());
}

TEST(QvlArg, OwnershipDecidesWhoFreesTheValue)
{
    // The sanitizer build reports a leak, a double free or a free of the
    // caller's stack variable if any of these goes wrong.
    uint32_t caller = 7;
    {
        _QVL_Arg arg;
        // set returns the value as stored, so after Copy it points to the argument's own ulong and
        // not to `caller`.
        const _Nembro_Value stored =
            arg.set("copy", qv::ArgIn, _Nembro_Value::fromULong(&caller), qv::storage::Copy);
        EXPECT_EQ(arg.owned(), 1);
        const auto* p = static_cast<const uint32_t*>(stored.getBasicConst(qv::tk_ulong));
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, &caller);
        EXPECT_EQ(*p, 7u);
        *static_cast<uint32_t*>(arg.value().getBasic(qv::tk_ulong)) = 8;
        EXPECT_EQ(caller, 7u);

        _Nembro_Value handed;
        handed.newBasic(qv::tk_ulong);
        arg.set("take", qv::ArgIn, handed, qv::storage::Take); // releases the copy first
        EXPECT_EQ(arg.owned(), 1);
        // Take keeps the very storage it was given; only the duty to free it moves to the
        // argument.
        EXPECT_EQ(arg.value(), handed);

        // The owned storage handed in again, or copied from itself, is not
        // freed under the new view.
        arg.set("again", qv::ArgIn, arg.value(), qv::storage::Take);
        EXPECT_EQ(arg.value(), handed);
        arg.set("self copy", qv::ArgIn, arg.value(), qv::storage::Copy);
        EXPECT_NE(arg.value(), handed);
        // Nothing was written to `handed` after newBasic, so 0 is its starting content, and
        // reading it here shows that the copy was made before the old storage was freed.
        EXPECT_EQ(*static_cast<const uint32_t*>(arg.value().getBasicConst(qv::tk_ulong)), 0u);

        arg.set("borrow", qv::ArgOut, _Nembro_Value::fromULong(&caller), qv::storage::Borrow);
        // Borrowing releases the owned copy and clears the flag, so the destructor leaves `caller`
        // alone.
        EXPECT_EQ(arg.owned(), 0);
        EXPECT_EQ(arg.name(), _Nembro_String("borrow"));
    }
    EXPECT_EQ(caller, 7u);

    TestRange record;
    _QVL_Arg object;
    object.set("record", qv::ArgIn, _Nembro_Value::fromObject(&record), qv::storage::Copy);
    auto* copy = static_cast<TestRange*>(object.valueAs(TestRange::_staticBoundType()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &record);
    // Asking for a type other than the stored one gives null, not a reinterpreted pointer.
    EXPECT_EQ(object.valueAs(_Nembro_String::_staticBoundType()), nullptr);
}

TEST(ArgList, HeapListCountsItsHolders)
{
    auto* list = new (std::nothrow) _QVL_FixedArgList<1>(_QVL_Mapping::instance());
    ASSERT_NE(list, nullptr);
    // The list is made with one holder, and the 1 returned here stands for two. Both releases
    // below answer 0, so that answer does not tell whether the list still exists.
    EXPECT_EQ(list->_add_ref(), 1);
    EXPECT_EQ(list->_release(), 0); // one holder left
    EXPECT_EQ(list->_release(), 0); // the last: deleted (a leak otherwise)
}

// Stands in for a maker that runs out of memory: it leaves a null object in the value, which the
// list must take as a failure.
_Nembro_Value& makeNothing(_Nembro_Value& out, const _Nembro_BoundType&) { return out.setObject(nullptr); }

TEST(ImplArgList, ArgumentsMadeFromBoundTypesTravelByDirection)
{
    const _Nembro_BoundType types[] = {_Nembro_String::_staticBoundType(), _Nembro_BoundType::basic(qv::tk_ulong)};
    const int32_t modes[] = {qv::ArgIn, qv::ArgOut};
    const _Nembro_String names[] = {"repository_id", "count"};
    // The first bound type is the result's; the arrays describe the two arguments, index by index.
    _Nembro_Impl_ArgList list(_Nembro_BoundType::basic(qv::tk_boolean), 2, modes, types, names);
    ASSERT_EQ(list.allocated(), 1);
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(list.mapping(), &_Nembro_CoreMapping::instance());
    EXPECT_EQ(list.arg(0).name(), _Nembro_String("repository_id"));
    EXPECT_EQ(list.result().mode(), qv::ArgOut);

    *_Nembro_String::_narrowValue(list.arg(0).value()) = "IDL:Scan:1.0";
    ByteOutStream out;
    ASSERT_EQ(list.marshalRequest(out), 1);
    // The string goes out as its length, 12 without a terminator, and its characters. "count" is
    // an out argument and adds nothing to a request.
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{12, 0, 0, 0, 'I', 'D', 'L', ':', 'S', 'c', 'a', 'n', ':', '1', '.', '0'}));

    // Four octets for the boolean result, then four for "count"; "repository_id" is an in argument
    // and is not read.
    ByteInStream in({1, 0, 0, 0, 9, 0, 0, 0});
    ASSERT_EQ(list.unmarshalReply(in), 1);
    // A boolean's storage is read as an int32_t, matching its four octets on the wire.
    EXPECT_EQ(*static_cast<const int32_t*>(list.result().value().getBasicConst(qv::tk_boolean)), 1);
    EXPECT_EQ(*static_cast<const uint32_t*>(list.arg(1).value().getBasicConst(qv::tk_ulong)), 9u);

    ::testing::internal::CaptureStderr();
    const _Nembro_Arg& past = list.arg(5);
    // Unlike arg_at of the lists above, this one gives its error argument without printing
    // anything.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(&past, &_Nembro_Impl_ArgList::ErrorArg::instance());
    EXPECT_TRUE(past.value().isEmpty());
    EXPECT_EQ(past.mode(), qv::ArgOut);
}

TEST(ImplArgList, ValueThatCannotBeMadeFailsEveryTransferInsteadOfDroppingIt)
{
    const _Nembro_BoundType noMemory(TestRange::_typeCode(), &_Nembro_CoreMapping::instance(), 0, &makeNothing);
    const _Nembro_BoundType types[] = {_Nembro_BoundType::basic(qv::tk_ulong), noMemory};
    const int32_t modes[] = {qv::ArgIn, qv::ArgIn};
    const _Nembro_String names[] = {"a", "b"};
    // The ulong could be made and only the second value fails, yet the list keeps neither and
    // reports a count of 0.
    _Nembro_Impl_ArgList list(_Nembro_BoundType(), 2, modes, types, names);
    EXPECT_EQ(list.allocated(), 0);
    EXPECT_EQ(list.count(), 0u);
    ByteOutStream out;
    ByteInStream in({1, 0, 0, 0});
    // A list of 0 arguments would otherwise succeed with nothing written, as the null list does,
    // and the peer would get a call without its parameters. Hence all four transfers must answer
    // 0.
    EXPECT_EQ(list.marshalRequest(out), 0);
    EXPECT_EQ(list.marshalReply(out), 0);
    EXPECT_EQ(list.unmarshalRequest(in), 0);
    EXPECT_EQ(list.unmarshalReply(in), 0);
    EXPECT_TRUE(out.bytes.empty());
}

} // namespace

namespace {

TEST(ArgList, ReplyWrittenInCdrReadsBackIntoAnotherCallersStorage)
{
    Call server;
    // Each value differs from the one Call starts with, so the client can only have got it from
    // the wire.
    server.result = 0xA1;
    server.out.minimum(-7);
    server.out.maximum(0xB2);
    server.inout = 0xC3;
    _IOP_SequenceOutStream out(8);
    ASSERT_EQ(server.args.marshalReply(out), 1);

    Call client;
    _IOP_SequenceInStream in(static_cast<int32_t>(out.octet_count()), out.octets());
    ASSERT_EQ(client.args.unmarshalReply(in), 1);
    EXPECT_EQ(client.result, 0xA1u);
    EXPECT_EQ(client.out.minimum(), -7);
    EXPECT_EQ(client.out.maximum(), 0xB2u);
    EXPECT_EQ(client.inout, 0xC3);
    // Starts at 1 so that the 0 expected below must have been written by octets_left: the reader
    // used up exactly what the writer produced.
    uint32_t left = 1;
    ASSERT_TRUE(in.octets_left(&left));
    EXPECT_EQ(left, 0u);
}

} // namespace
