/*
 * Builds the shared tables of the basic kinds, with each kind at index kind - tk_short: kind 2 is
 * entry 0 and kind 10 is entry 8. forKind holds the descriptions and the references to them, and
 * boundTypes binds those references through the core mapping. A kind outside the range gets a nil
 * result.
 */
#include "broker/core/primitive.h"

#include <array>

#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"

namespace {
constexpr int32_t kBasicKindCount = qv::tk_octet - qv::tk_short + 1;

template <class T, class Make>
std::array<T, kBasicKindCount> perBasicKind(Make make)
{
    // Expands to one make call per kind in ascending order, so T needs no default constructor.
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return std::array<T, kBasicKindCount>{make(static_cast<int32_t>(I) + qv::tk_short)...};
    }(std::make_index_sequence<kBasicKindCount>{});
}

// The per-kind bound types with `flag`, bound once through the core mapping.
const std::array<_Nembro_BoundType, kBasicKindCount>& boundTypes(int32_t flag)
{
    auto bindAll = [](int32_t f) {
        return perBasicKind<_Nembro_BoundType>([f](int32_t kind) {
            return _Nembro_CoreMapping::instance().bindType(_Nembro_TypeRef::forKind(kind), f, nullptr);
        });
    };
    // The first call binds both tables, whichever flag it asks for; a flag other than 0 selects
    // the second.
    static const auto flag0 = bindAll(0);
    static const auto flag1 = bindAll(1);
    return flag == 0 ? flag0 : flag1;
}
} // namespace

const _Nembro_TypeRef& _Nembro_TypeRef::forKind(int32_t kind)
{
    // The references point into this array, so it must be built before them and stay in place.
    static std::array<_Nembro_IDL_SimpleType, kBasicKindCount> descriptions =
        perBasicKind<_Nembro_IDL_SimpleType>([](int32_t k) { return _Nembro_IDL_SimpleType(k, 0); });
    static const std::array<_Nembro_TypeRef, kBasicKindCount> refs = perBasicKind<_Nembro_TypeRef>(
        [](int32_t k) { return _Nembro_TypeRef(&descriptions[k - qv::tk_short]); });
    static const _Nembro_TypeRef nilRef;
    return qv::IsBasicKind(kind) ? refs[kind - qv::tk_short] : nilRef;
}

const _Nembro_BoundType& _Nembro_BoundType::basic(int32_t kind)
{
    return qv::IsBasicKind(kind) ? boundTypes(0)[kind - qv::tk_short] : nil();
}

const _Nembro_BoundType& _Nembro_BoundType::basicForValue(int32_t kind)
{
    return qv::IsBasicKind(kind) ? boundTypes(1)[kind - qv::tk_short] : nil();
}
