/*
 * Walks once through the broker's life and checks which predefined type codes are usable at load
 * and which stay nil until the StartUp phase has run. The nil checks must come first, because
 * run(StartUp) fills the constants for the whole process and no later step here empties them. The
 * filled constants are then compared with the type codes that the mapped classes report, and the
 * Shutdown and Usage phases must leave them as they were.
 */
#include <gtest/gtest.h>

#include <utility>

#include "broker/core/idl_types.h"
#include "broker/core/module_init.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/primitive.h"
#include "broker/core/system_exception.h"

// What the constants hold before the broker's start-up has run: in a process
// of its own, since any other test may start the broker first.
namespace {

TEST(PredefinedTypeCodes, BasicConstantsAreSetAtLoadAndTheOthersAtStartUp)
{
    const std::pair<const _Nembro_TypeRef*, int32_t> basics[] = {
        {&_tc_long, 3}, {&_tc_short, 2}, {&_tc_ulong, 5}, {&_tc_ushort, 4},  {&_tc_float, 6},
        {&_tc_double, 7}, {&_tc_char, 9}, {&_tc_octet, 10}, {&_tc_boolean, 8},
    };
    for (auto [constant, kind] : basics) {
        SCOPED_TRACE(kind);
        // Comparing the type() pointers shows that the constant and forKind() share one type
        // object; two equal types would fail.
        EXPECT_EQ(constant->type(), _Nembro_TypeRef::forKind(kind).type());
        EXPECT_EQ(constant->type()->counted(), 0);
    }
    EXPECT_EQ(&_Nembro_tc_ulong, &_tc_ulong);

    const _Nembro_TypeRef* late[] = {&_tc_any, &_tc_Object, &_tc_string, &_tc_TypeCode};
    for (const _Nembro_TypeRef* constant : late) EXPECT_TRUE(constant->is_nil());

    EXPECT_TRUE(_Nembro_SystemException::repositoryIdOf(_Nembro_SystemException::Transient).is_null());

    _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::StartUp);
    // The second registration fills the system-exception ids.
    EXPECT_STREQ(_Nembro_SystemException::repositoryIdOf(_Nembro_SystemException::Transient).c_str(),
                 "IDL:CORBA/Transient:1.0");
    EXPECT_TRUE(_tc_any == qv::AnyTypeCode());
    EXPECT_EQ(_tc_any.kind(), qv::tk_any);
    EXPECT_TRUE(_tc_Object == qv::ObjectTypeCode());
    auto* object = _Nembro_IDL_ObjrefType::cast(_tc_Object.type());
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->id().c_str(), "IDL:CORBA/Object:1.0");
    EXPECT_STREQ(object->name().c_str(), "Object");
    EXPECT_TRUE(_tc_string == _Nembro_String::_typeCode());
    EXPECT_TRUE(_tc_TypeCode == _Nembro_TypeRef::_typeCode());

    // The raw pointers are remembered because a phase that rebuilt a constant with an equal type
    // would pass an == check on the references.
    const _Nembro_IDL_BaseType* before[] = {_tc_any.type(), _tc_Object.type(), _tc_string.type(), _tc_TypeCode.type()};
    for (int32_t phase : {_Nembro_ModuleInit::Shutdown, _Nembro_ModuleInit::Usage}) {
        _Nembro_ModuleInit::instance().run(phase);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(late[i]->type(), before[i]);
    }
}

}  // namespace
