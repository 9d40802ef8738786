/*
 * Carries a value from a source to a target by queueing typed records in a singly linked list and
 * taking them in the same order. Writes on the Output face add records at the tail through
 * append(), while reads test the record at the cursor with peek() and move the cursor on once it
 * is consumed. Both faces share that list, so the reader must ask for the forms and primitive tags
 * in the sequence the writer produced. Reading frees nothing: records live until the stream is
 * destroyed, which lets a block borrow the characters of a queued string.
 */
#include "broker/transport/cdr/conversion_stream.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "broker/core/type_kind.h"
#include "broker/core/value.h"

namespace {
// The kind that stands for an indirection, followed by a primitive holding
// the back-count.
constexpr uint32_t kIndirectionKind = 0xFFFFFFFF;
} // namespace

_Nembro_ConversionStream::Record::~Record()
{
    // The value is a union, so its block member may be freed only when the flag says that it holds
    // a heap copy; a number or borrowed characters must not reach qvOSFree.
    if (ownsBuffer) qvOSFree(value.block);
}

_Nembro_ConversionStream::_Nembro_ConversionStream(_Nembro_Mapping* mapping) : _Nembro_Transport_InStream(mapping) {}

_Nembro_ConversionStream::~_Nembro_ConversionStream()
{
    // ~Record leaves next alone, so the list is walked here. Starting at head_ rather than cursor_
    // also frees the records already read.
    while (head_) {
        Record* next = head_->next;
        delete head_;
        head_ = next;
    }
}

_Nembro_ConversionStream::Record* _Nembro_ConversionStream::append(Form form)
{
    Record* r = new (std::nothrow) Record;
    if (!r) return nullptr;
    r->form = form;
    if (!head_) head_ = r;
    // A null cursor means nothing is left to read, at the start or after the last record was
    // taken, so the new record is the next one to read. With A read and B appended, the cursor
    // goes from null to B while head_ stays at A.
    if (!cursor_) cursor_ = r;
    if (tail_) tail_->next = r;
    tail_ = r;
    return r;
}

_Nembro_ConversionStream::Record* _Nembro_ConversionStream::peek(Form form, int32_t tag) const
{
    if (!cursor_ || cursor_->form != form) return nullptr;
    // Other forms are matched with the default tag of -1, which is not compared.
    if (form == Primitive && cursor_->tag != tag) return nullptr;
    return cursor_;
}

int _Nembro_ConversionStream::Output::write(_Nembro_TxType& value)
{
    if (auto* o = static_cast<_Nembro_Object*>(value._castById(_Nembro_Object::classId()))) {
        Record* r = pipe_.append(ObjectRef);
        if (!r) return 0;
        r->object = *o;
        return 1;
    }
    if (auto* t = static_cast<_Nembro_TypeRef*>(value._castById(_Nembro_TypeRef::classId()))) {
        Record* r = pipe_.append(TypeRefForm);
        if (!r) return 0;
        r->typeRef = *t;
        return 1;
    }
    if (auto* s = static_cast<_Nembro_String*>(value._castById(_Nembro_StringBase::classId()))) {
        Record* r = pipe_.append(StringForm);
        if (!r) return 0;
        r->string = *s;
        return 1;
    }
    // Other values are taken apart by their own _marshal, which is handed this face to write its
    // parts to.
    return value._marshal(*this);
}

template <class T>
int _Nembro_ConversionStream::Output::primitive(int32_t tag, T value)
{
    Record* r = pipe_.append(Primitive);
    if (!r) return 0;
    r->tag = tag;
    // Floating values keep their own union member, as going through integer would cut 2.5 to 2.
    // The integral types widen to 64 bits without loss, so a short of -1 and a ulong of 4294967295
    // both survive the cast back in readPrimitive.
    if constexpr (std::is_same_v<T, double>) {
        r->value.d = value;
    } else if constexpr (std::is_same_v<T, float>) {
        r->value.f = value;
    } else {
        r->value.integer = value;
    }
    return 1;
}

int _Nembro_ConversionStream::Output::write_kind(uint32_t kind)
{
    Record* r = pipe_.append(Kind);
    if (!r) return 0;
    r->value.integer = kind;
    return 1;
}

// The tag, not the width, tells these types apart: a value queued by write_long is refused by
// read_boolean, although both are int32_t.
int _Nembro_ConversionStream::Output::write_double(double value) { return primitive(qv::tk_double, value); }
int _Nembro_ConversionStream::Output::write_float(float value) { return primitive(qv::tk_float, value); }
int _Nembro_ConversionStream::Output::write_ulong(uint32_t value) { return primitive(qv::tk_ulong, value); }
int _Nembro_ConversionStream::Output::write_long(int32_t value) { return primitive(qv::tk_long, value); }
int _Nembro_ConversionStream::Output::write_ushort(uint16_t value) { return primitive(qv::tk_ushort, value); }
int _Nembro_ConversionStream::Output::write_short(int16_t value) { return primitive(qv::tk_short, value); }
int _Nembro_ConversionStream::Output::write_char(char value) { return primitive(qv::tk_char, value); }
int _Nembro_ConversionStream::Output::write_octet(uint8_t value) { return primitive(qv::tk_octet, value); }
int _Nembro_ConversionStream::Output::write_boolean(int32_t value) { return primitive(qv::tk_boolean, value); }

int _Nembro_ConversionStream::Output::write_indirection(uint32_t backCount)
{
    // Queues two records that read_kind consumes as a pair: a back-count of 8 becomes a Kind
    // record of 0xFFFFFFFF and a ulong of 8.
    if (!write_kind(kIndirectionKind)) return 0;
    return primitive(qv::tk_ulong, backCount);
}

int _Nembro_ConversionStream::Output::block(Form form, const void* bytes, uint32_t count)
{
    // The copy is made before the record is appended, so a failed allocation leaves no block
    // without data in the queue.
    void* copy = qvOSMalloc(count);
    if (!copy) return 0;
    if (count) std::memcpy(copy, bytes, count);
    Record* r = pipe_.append(form);
    if (!r) {
        qvOSFree(copy);
        return 0;
    }
    r->ownsBuffer = 1;
    r->blockLength = count;
    r->value.block = copy;
    return 1;
}

int _Nembro_ConversionStream::Output::write_octets(const void* bytes, uint32_t count)
{
    return block(Octets, bytes, count);
}

int _Nembro_ConversionStream::Output::write_chars(const void* bytes, uint32_t count)
{
    return block(Chars, bytes, count);
}

int _Nembro_ConversionStream::read(_Nembro_TxType& value)
{
    if (auto* o = static_cast<_Nembro_Object*>(value._castById(_Nembro_Object::classId()))) {
        Record* r = peek(ObjectRef);
        if (!r) return 0;
        *o = r->object;
        advance();
        return 1;
    }
    if (auto* t = static_cast<_Nembro_TypeRef*>(value._castById(_Nembro_TypeRef::classId()))) {
        Record* r = peek(TypeRefForm);
        if (!r) return 0;
        *t = r->typeRef;
        advance();
        return 1;
    }
    if (auto* s = static_cast<_Nembro_String*>(value._castById(_Nembro_StringBase::classId()))) {
        // Unlike in the two branches above, a record of another form is no failure yet: the
        // string's own _unmarshal still gets to read it piece by piece.
        if (Record* r = peek(StringForm)) {
            *s = r->string;
            advance();
            return 1;
        }
    }
    return value._unmarshal(*this);
}

template <class T>
int _Nembro_ConversionStream::readPrimitive(int32_t tag, T* value)
{
    Record* r = peek(Primitive, tag);
    if (!r) return 0;
    // The tag matched by peek guarantees that the union member read here is the one the writer
    // set.
    if constexpr (std::is_same_v<T, double>) {
        *value = r->value.d;
    } else if constexpr (std::is_same_v<T, float>) {
        *value = r->value.f;
    } else {
        *value = static_cast<T>(r->value.integer);
    }
    advance();
    return 1;
}

int _Nembro_ConversionStream::read_double(double* value) { return readPrimitive(qv::tk_double, value); }
int _Nembro_ConversionStream::read_float(float* value) { return readPrimitive(qv::tk_float, value); }
int _Nembro_ConversionStream::read_long(int32_t* value) { return readPrimitive(qv::tk_long, value); }
int _Nembro_ConversionStream::read_ushort(uint16_t* value) { return readPrimitive(qv::tk_ushort, value); }
int _Nembro_ConversionStream::read_short(int16_t* value) { return readPrimitive(qv::tk_short, value); }
int _Nembro_ConversionStream::read_char(char* value) { return readPrimitive(qv::tk_char, value); }
int _Nembro_ConversionStream::read_octet(uint8_t* value) { return readPrimitive(qv::tk_octet, value); }
int _Nembro_ConversionStream::read_boolean(int32_t* value) { return readPrimitive(qv::tk_boolean, value); }

// A queued string met by a string's own reader: its length now, and the
// record turns in place into a borrowed octet block over its characters.
int _Nembro_ConversionStream::read_ulong(uint32_t* value)
{
    // The cursor stays on the converted record so that the next block read takes the characters:
    // "abc" gives 3 here, and read_octets must then ask for 3. From then on the record no longer
    // matches StringForm and cannot be read as a whole string.
    if (Record* r = peek(StringForm)) {
        const char* text = r->string.c_str();
        if (!text && !r->string.is_null()) return 0;
        *value = r->string.length();
        r->form = Octets;
        // The characters still belong to r->string, which lives as long as the record; ~Record
        // must not free them as a block too.
        r->ownsBuffer = 0;
        r->blockLength = *value;
        r->value.block = const_cast<char*>(text);
        return 1;
    }
    return readPrimitive(qv::tk_ulong, value);
}

int _Nembro_ConversionStream::read_kind(int32_t* isIndirection, uint32_t* kind, int32_t* index)
{
    Record* r = peek(Kind);
    if (!r) return 0;
    const uint32_t k = static_cast<uint32_t>(r->value.integer);
    if (k != kIndirectionKind) {
        *isIndirection = 0;
        *kind = k;
        advance();
        return 1;
    }
    Record* count = r->next;
    // The pair is checked before any result is set, so an indirection without its back-count fails
    // with the cursor still on the Kind record.
    if (!count || count->form != Primitive || count->tag != qv::tk_ulong) return 0;
    *isIndirection = 1;
    *kind = k;
    *index = static_cast<int32_t>(count->value.integer);
    cursor_ = count->next;
    return 1;
}

int _Nembro_ConversionStream::readBlock(Form form, void* bytes, uint32_t count)
{
    Record* r = peek(form);
    // A block is taken whole or not at all: asking for 4 of 10 queued octets fails and leaves all
    // 10 there.
    if (!r || r->blockLength != count) return 0;
    if (count) std::memcpy(bytes, r->value.block, count);
    advance();
    return 1;
}

int _Nembro_ConversionStream::read_octets(void* bytes, uint32_t count) { return readBlock(Octets, bytes, count); }
int _Nembro_ConversionStream::read_chars(void* bytes, uint32_t count) { return readBlock(Chars, bytes, count); }

bool _Nembro_ConversionStream::octets_left(uint32_t* count) const
{
    // False means that the length is unknown, not zero; an empty block answers true with a count
    // of 0.
    if (!cursor_ || (cursor_->form != Octets && cursor_->form != Chars)) return false;
    *count = cursor_->blockLength;
    return true;
}
