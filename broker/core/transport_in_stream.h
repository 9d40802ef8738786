// The input stream interface through which every value, message header and
// object reference is read. It carries the mapping through which the types it
// receives are described, and it can say how many octets are left, so that no
// count or length from the peer sizes an allocation unchecked.
#pragma once

#include <cstdint>

class _Nembro_TxType;
class _Nembro_Mapping;

class _Nembro_Transport_InStream {
public:
    // A stream on the core mapping (built on first use).
    _Nembro_Transport_InStream();
    // A stream on `mapping`, which must outlive it; null means the core mapping.
    explicit _Nembro_Transport_InStream(_Nembro_Mapping* mapping);
    virtual ~_Nembro_Transport_InStream() = default;

    // Every operation answers 1 for success and 0 for failure; after a failure
    // the stream's position is undefined and the caller abandons it.

    // Reads a whole value into an existing object: calls its _unmarshal.
    virtual int read(_Nembro_TxType& value);
    virtual int read_double(double* value) = 0;
    virtual int read_float(float* value) = 0;
    virtual int read_ulong(uint32_t* value) = 0;
    virtual int read_long(int32_t* value) = 0;
    virtual int read_ushort(uint16_t* value) = 0;
    virtual int read_short(int16_t* value) = 0;
    virtual int read_char(char* value) = 0;
    virtual int read_octet(uint8_t* value) = 0;
    // Stores 0 for false and a non-zero value for true into all 32 bits.
    virtual int read_boolean(int32_t* value) = 0;
    // A plain kind (*isIndirection 0, *kind) or an indirection (*isIndirection
    // 1, *index the back-count of the remembered kind it points at, 1 = newest);
    // 0 for an indirection that points at no remembered kind.
    virtual int read_kind(int32_t* isIndirection, uint32_t* kind, int32_t* index) = 0;
    // Fills exactly `count` bytes written with write_octets.
    virtual int read_octets(void* bytes, uint32_t count) = 0;
    // Fills exactly `count` bytes written with write_chars.
    virtual int read_chars(void* bytes, uint32_t count) = 0;
    // Reserved; nothing calls it and every stream answers 0.
    virtual int read_reserved();

    // True with *count the octets left to read when the stream knows them (the
    // end of its message or encapsulation); false when it cannot know, and then
    // readers grow their storage as the octets arrive.
    virtual bool octets_left(uint32_t* count) const;

    // The mapping received types are described through.
    _Nembro_Mapping* mapping() const { return mapping_; }
    // Replaces the mapping; nothing is released.
    void set_mapping(_Nembro_Mapping* mapping) { mapping_ = mapping; }

protected:
    _Nembro_Transport_InStream(const _Nembro_Transport_InStream&) = default;
    _Nembro_Transport_InStream& operator=(const _Nembro_Transport_InStream&) = default;

private:
    _Nembro_Mapping* mapping_;
};
