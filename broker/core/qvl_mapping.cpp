/*
 * Decides which bound type, and so which class of value, a type code gets in the language mapping.
 * bind tests in a fixed order: kinds with one fixed bound type, then the caller's factory, then
 * the mapping's own types for anys, object references and registered exceptions. What is left goes
 * to the base mapping with a generic factory from the table, or with none.
 */
#include "broker/core/qvl_mapping.h"

#include "broker/core/any.h"
#include "broker/core/generic_array.h"
#include "broker/core/generic_enum.h"
#include "broker/core/generic_exception.h"
#include "broker/core/generic_sequence.h"
#include "broker/core/generic_struct.h"
#include "broker/core/generic_union.h"
#include "broker/core/primitive.h"
#include "broker/core/qvl_object.h"
#include "broker/core/representation_list.h"
#include "broker/core/type_kind.h"

namespace {
// The generic values that stand for a bare type code of their kind.
struct GenericFactory {
    int32_t kind;
    _Nembro_BoundType::Factory factory;
};
constexpr GenericFactory kGenericFactories[] = {
    {qv::tk_struct, _Nembro_GenericStruct::_factory},
    {qv::tk_union, _Nembro_GenericUnion::_factory},
    {qv::tk_enum, _Nembro_GenericEnum::_factory},
    {qv::tk_sequence, _Nembro_GenericSequence::_factory},
    {qv::tk_array, _Nembro_GenericArray::_factory},
    {qv::tk_except, _Nembro_GenericException::_factory},
};

_Nembro_BoundType::Factory genericFactory(int32_t kind)
{
    // A kind without a row yields null, which bind passes on as "no factory".
    for (const GenericFactory& g : kGenericFactories) {
        if (g.kind == kind) return g.factory;
    }
    return nullptr;
}
} // namespace

_Nembro_BoundType& _QVL_Mapping::bind(_Nembro_BoundType& out, const _Nembro_TypeRef& typeCode, int32_t flag,
                                      _Nembro_BoundType::Factory factory)
{
    const int32_t kind = typeCode.kind();
    if (qv::IsBasicKind(kind)) return out = _Nembro_BoundType::basic(kind);
    if (kind == qv::tk_string) return out = _Nembro_String::_staticBoundType();
    // Must stay ahead of the object test below: _QVL_Object binds itself through this mapping with
    // a factory, and asking for its _staticBoundType here would re-enter a static still being
    // initialised.
    if (factory) return _Nembro_Mapping::bind(out, typeCode, flag, factory);
    if (kind == qv::tk_any) return out = _QVL_Any::_staticBoundType();
    if (kind == qv::tk_objref) return out = _QVL_Object::_staticBoundType();
    // An exception takes the bound type of the class registered for its
    // repository id before the generic exception.
    if (kind == qv::tk_except && _QVL_RepresentationList::registry().boundTypeFor(out, typeCode)) return out;
    return _Nembro_Mapping::bind(out, typeCode, flag, genericFactory(kind));
}

_QVL_Mapping& _QVL_Mapping::instance()
{
    static _QVL_Mapping mapping;
    return mapping;
}
