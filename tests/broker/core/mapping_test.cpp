/*
 * Checks how a mapping turns a type description into a bound type and how that bound type makes
 * values, for the core mapping and the QVL one. A description comes from newTypeForKind or a
 * static type code, passes through bindType with a flag and an optional factory, and newValue then
 * fills a value that the test releases. The remaining tests drive lists of module callbacks, which
 * write to one shared vector that has to be cleared before a run is examined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "broker/core/generic_sequence.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/module_init.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/qvl_object.h"
#include "broker/core/qvl_sequence.h"
#include "broker/core/value.h"

namespace {

TEST(Mapping, EqualsComparesNameAndVersion)
{
    _Nembro_CoreMapping& core = _Nembro_CoreMapping::instance();
    _Nembro_Mapping twin("Nembro Core", 1.0);
    _Nembro_Mapping later("Nembro Core", 2.0);
    _Nembro_Mapping notANumber("Nembro Core", std::nan(""));
    EXPECT_EQ(core.equals(core), 1);
    EXPECT_EQ(core.equals(twin), 1);
    EXPECT_EQ(core.equals(_QVL_Mapping::instance()), 0);
    EXPECT_EQ(core.equals(later), 0);
    // NaN is unequal to itself, so even a mapping compared with itself gives 0. A shortcut that
    // returned 1 for equal addresses would fail here.
    EXPECT_EQ(notANumber.equals(notANumber), 0);
    EXPECT_STREQ(_QVL_Mapping::instance().name().c_str(), "QVL");
}

TEST(Mapping, NewTypeForKindOverEveryKind)
{
    // The description class each kind from -1 to 23 gets; -1 for none.
    const int32_t expectKind[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1,
                                  14, 15, 16, 17, 18, 19, 20, 21, 22, -1};
    for (int32_t kind = -1; kind <= 23; ++kind) {
        SCOPED_TRACE(kind);
        _Nembro_IDL_BaseType* t = _Nembro_CoreMapping::instance().newTypeForKind(kind);
        // The table starts at kind -1, hence the shift by one: kind 13 reads entry 14, which is
        // -1, so no description is expected for it.
        const int32_t expected = expectKind[kind + 1];
        if (expected < 0) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind(), expected);
        EXPECT_NE(t->counted(), 0);
        _Nembro_TypeRef owner(t); // deletes it
    }
    _Nembro_TypeRef s(_QVL_Mapping::instance().newTypeForKind(18));
    ASSERT_NE(_Nembro_IDL_StringType::cast(s.type()), nullptr);
    EXPECT_EQ(_Nembro_IDL_StringType::cast(s.type())->bound(), 0u);
    _Nembro_TypeRef u(_QVL_Mapping::instance().newTypeForKind(16));
    EXPECT_EQ(_Nembro_IDL_UnionType::cast(u.type())->defaultIndex(), -1);
}

TEST(Mapping, CoreFactoryMakesByKind)
{
    struct Case {
        const char* name;
        _Nembro_TypeRef type;
        _Nembro_Value::Form form;
    };
    // Declared before the cases that refer to it: locals are destroyed in reverse order, so the
    // description outlives the references held in the array.
    _Nembro_IDL_StructType emptyStruct(0);
    const Case cases[] = {
        {"basic", _tc_float, _Nembro_Value::Basic},
        {"type code", _Nembro_TypeRef::_typeCode(), _Nembro_Value::Object},
        {"string", _Nembro_String::_typeCode(), _Nembro_Value::Object},
        {"struct", _Nembro_TypeRef(&emptyStruct), _Nembro_Value::Empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _Nembro_Value v;
        _Nembro_CoreMapping::instance().bindType(c.type, 0, nullptr).newValue(v);
        EXPECT_EQ(v.form(), c.form);
        if (c.form == _Nembro_Value::Object) {
            EXPECT_NE(v.object(), nullptr);
        }
        v.release();
    }
    _Nembro_String* made = nullptr;
    _Nembro_Value v;
    _Nembro_String::_staticBoundType().newValue(v);
    made = _Nembro_String::_narrowValue(v);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->is_null());
    v.release();
}

// The tests compare its address to see whether bindType kept the factory: a basic kind drops it
// for the shared bound type, while a sequence keeps it.
_Nembro_Value& testFactory(_Nembro_Value& out, const _Nembro_BoundType&) { return out.newBasic(qv::tk_long); }

TEST(Mapping, QvlBindsBasicKindsAndStringsToTheSharedBoundTypes)
{
    _QVL_Mapping& qvl = _QVL_Mapping::instance();
    EXPECT_TRUE(qvl.bindType(_tc_ulong, 1, &testFactory) == _Nembro_BoundType::basic(qv::tk_ulong));
    EXPECT_EQ(qvl.bindType(_tc_ulong, 1, &testFactory).factory(), _Nembro_BoundType::basic(5).factory());
    EXPECT_TRUE(qvl.bindType(_Nembro_String::_typeCode(), 1, nullptr) == _Nembro_String::_staticBoundType());

    const _Nembro_TypeRef& seq = _QVL_Sequence<uint32_t>::_typeCode();
    _Nembro_BoundType withFactory = qvl.bindType(seq, 1, &testFactory);
    EXPECT_EQ(withFactory.factory(), &testFactory);
    EXPECT_EQ(withFactory.mapping(), &qvl);
    EXPECT_EQ(withFactory.flag(), 1);
    EXPECT_TRUE(qvl.bindType(qv::ObjectTypeCode(), 0, nullptr) == _QVL_Object::_staticBoundType());

    // Without a factory a bare sequence type makes an empty generic sequence.
    _Nembro_Value v;
    qvl.bindType(seq, 0, nullptr).newValue(v);
    auto* generic = static_cast<_Nembro_GenericSequence*>(v.castById(_Nembro_GenericSequence::classId()));
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->length(), 0u);
    v.release();
}

std::vector<int> calls;
// Leaves a mark that tells both who ran and in which phase: record<13> in phase 1 pushes 131. The
// number is a template argument because a callback is handed nothing but the phase.
template <int N>
void record(int32_t phase)
{
    calls.push_back(N * 10 + phase);
}

TEST(ModuleInit, RunsInRegistrationOrderAndShutdownInReverse)
{
    _Nembro_ModuleInit list;
    const _Nembro_ModuleInit::Callback callbacks[] = {record<1>, record<2>, record<3>, record<4>, record<5>,
                                                       record<6>, record<7>, record<8>, record<9>, record<10>,
                                                       record<11>, record<12>, record<13>};
    for (auto cb : callbacks) EXPECT_EQ(list.add(cb), 0);
    for (int32_t phase : {0, 1, 2}) {
        SCOPED_TRACE(phase);
        calls.clear();
        list.run(phase);
        ASSERT_EQ(calls.size(), 13u);
        // Phase 1 is the one that runs backwards: it starts with record<13>, giving 131, and ends
        // with record<1>, giving 11. Phase 0 gives 10 first and 130 last.
        EXPECT_EQ(calls.front(), (phase == 1 ? 130 : 10) + phase);
        EXPECT_EQ(calls.back(), (phase == 1 ? 10 : 130) + phase);
    }
}

// Marks its turn with -1, which no record<N> used here can push, and reports failure in the
// start-up phase alone. startUpFailed is static, so the callback needs no pointer to the list
// running it.
void failsToStart(int32_t phase)
{
    calls.push_back(-1);
    if (phase == _Nembro_ModuleInit::StartUp) _Nembro_ModuleInit::startUpFailed();
}

TEST(ModuleInit, AStartUpStepThatFailsMakesTheRunReportFailureAfterTheRestRan)
{
    _Nembro_ModuleInit list;
    for (auto cb : {record<1>, failsToStart, record<3>}) ASSERT_EQ(list.add(cb), 0);
    calls.clear();
    EXPECT_EQ(list.run(_Nembro_ModuleInit::StartUp), 0);
    EXPECT_EQ(calls, (std::vector<int>{10, -1, 30}));
    // Each run reports only its own failures.
    EXPECT_EQ(list.run(_Nembro_ModuleInit::Shutdown), 1);

    // A list without a failing step has to succeed even after another list failed; the failure is
    // reported through a static call and must not stick.
    _Nembro_ModuleInit sound;
    ASSERT_EQ(sound.add(record<1>), 0);
    EXPECT_EQ(sound.run(_Nembro_ModuleInit::StartUp), 1);
}

TEST(ModuleInit, RefusesARegistrationPastItsRoom)
{
    _Nembro_ModuleInit list;
    for (uint32_t i = 0; i < kModuleListCapacity; ++i) ASSERT_EQ(list.add(record<1>), 0);
    // A full list answers -1 and stays as it was: had record<2> been stored, the run below would
    // push a 20 among the tens.
    EXPECT_EQ(list.add(record<2>), -1);
    EXPECT_EQ(list.count(), kModuleListCapacity);
    calls.clear();
    list.run(0);
    EXPECT_EQ(calls, std::vector<int>(kModuleListCapacity, 10));
}

} // namespace
