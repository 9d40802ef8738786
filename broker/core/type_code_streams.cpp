#include "broker/core/type_code_streams.h"

#include <algorithm>

#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/nesting_guard.h"
#include "broker/core/type_cycle.h"

namespace {
_Nembro_TypeRef* asTypeRef(_Nembro_TxType& value)
{
    return static_cast<_Nembro_TypeRef*>(value._castById(_Nembro_TypeRef::classId()));
}

// Simple and string descriptions are written in full every time: they are
// short, and a peer need not remember them.
bool mayBeIndirect(_Nembro_IDL_BaseType* d)
{
    return !_Nembro_IDL_SimpleType::cast(d) && !_Nembro_IDL_StringType::cast(d);
}
} // namespace

int _Nembro_TypeRef_OutStream::write(_Nembro_TxType& value)
{
    _Nembro_TypeRef* ref = asTypeRef(value);
    if (!ref) return target_.write(value);
    _Nembro_IDL_BaseType* d = ref->type();
    if (!d) return 0;
    if (mayBeIndirect(d)) {
        const uint32_t n = scope_.length();
        for (uint32_t back = 1; back <= n; ++back) {
            if (scope_[n - back] == d) return target_.write_indirection(back);
        }
    }
    // Pushed before its kind goes out, so that the scope and the wrapped
    // stream number the types alike.
    if (scope_.append(d) == MS_Seq<const _Nembro_IDL_BaseType*>::kNoIndex) return 0;
    if (!target_.write_kind(static_cast<uint32_t>(d->kind()))) return 0;
    return d->writeParams(*this);
}

_Nembro_TypeRef_InStream::~_Nembro_TypeRef_InStream()
{
    if (!failed_) return;
    // Every made description is still held by the scope, so none is freed
    // while the others let go of it.
    for (uint32_t i = 0; i < scope_.length(); ++i) scope_[i].type()->forgetTypes();
}

int _Nembro_TypeRef_InStream::read(_Nembro_TxType& value)
{
    _Nembro_TypeRef* target = asTypeRef(value);
    if (!target) return source_.read(value);
    if (readType(*target)) return 1;
    failed_ = true;
    return 0;
}

int _Nembro_TypeRef_InStream::readType(_Nembro_TypeRef& target)
{
    const qv::NestingGuard level;
    if (!level) return 0;
    int32_t isIndirection = 0;
    uint32_t kind = 0;
    int32_t index = 0;
    if (!source_.read_kind(&isIndirection, &kind, &index)) return 0;
    const uint32_t known = scope_.length();
    if (isIndirection) {
        if (index < 1 || static_cast<uint32_t>(index) > known) return 0;
        const uint32_t named = known - static_cast<uint32_t>(index);
        reachBack(named);
        target = scope_[named];
        return 1;
    }
    if (kind > static_cast<uint32_t>(qv::tk_last)) return 0;
    const _Nembro_TypeRef made(mapping()->newTypeForKind(static_cast<int32_t>(kind)));
    if (made.is_nil()) return 0;
    // In the scope before its parameters, so that they can refer back to it.
    const uint32_t at = known;
    if (scope_.append(made) == MS_Seq<_Nembro_TypeRef>::kNoIndex) return 0;
    constexpr uint32_t kNoRoom = MS_Seq<uint32_t>::kNoIndex;
    if (oldestReached_.append(at) == kNoRoom || unsettled_.append(at) == kNoRoom) return 0;
    const uint32_t enclosing = reading_;
    reading_ = at;
    const int ok = made.type()->readParams(*this);
    reading_ = enclosing;
    if (!ok || !settle(at)) return 0;
    target = made;
    return 1;
}

void _Nembro_TypeRef_InStream::reaches(uint32_t entry)
{
    if (reading_ != kNone) oldestReached_[reading_] = std::min(oldestReached_[reading_], entry);
}

void _Nembro_TypeRef_InStream::reachBack(uint32_t named)
{
    // A settled entry is a finished type that reaches nothing still open.
    if (oldestReached_[named] != kNone) reaches(named);
}

bool _Nembro_TypeRef_InStream::settle(uint32_t at)
{
    const uint32_t oldest = oldestReached_[at];
    if (oldest != at) {
        // Part of a cycle through an enclosing entry, settled with that one.
        reaches(oldest);
        return true;
    }
    uint32_t first = unsettled_.length();
    while (unsettled_[first - 1] != at) --first;
    --first;
    const uint32_t count = unsettled_.length() - first;
    if (!settling_.length(count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t entry = unsettled_[first + k];
        settling_[k] = scope_[entry].type();
        oldestReached_[entry] = kNone;
    }
    unsettled_.length(first);
    return qv::TypeCycle::bind(settling_);
}
