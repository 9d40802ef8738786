// An in-memory pipe with both stream faces, through which one value is
// assigned from another: the source marshals into the output face, the target
// unmarshals from the input face. Nothing is encoded: each write queues one
// typed record, and a read fails unless the next record is of the form it
// expects. Object references, type references and strings travel as whole
// values, shared.
#pragma once

#include <cstdint>

#include "broker/core/nembro_object.h"
#include "broker/core/nembro_string.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/type_ref.h"
#include "broker/transport/os/os_memory.h"

class _Nembro_ConversionStream : public _Nembro_Transport_InStream {
public:
    // Received types are bound through `mapping` (null: the core mapping).
    explicit _Nembro_ConversionStream(_Nembro_Mapping* mapping);
    _Nembro_ConversionStream(const _Nembro_ConversionStream&) = delete;
    _Nembro_ConversionStream& operator=(const _Nembro_ConversionStream&) = delete;
    ~_Nembro_ConversionStream() override;

    // The output face; writes fail only when a record cannot be allocated.
    _Nembro_Transport_OutStream& output() { return output_; }

    // Reads fail on a missing record or one of another form, leaving the
    // cursor where it was.
    int read(_Nembro_TxType& value) override;
    int read_double(double* value) override;
    int read_float(float* value) override;
    int read_ulong(uint32_t* value) override;
    int read_long(int32_t* value) override;
    int read_ushort(uint16_t* value) override;
    int read_short(int16_t* value) override;
    int read_char(char* value) override;
    int read_octet(uint8_t* value) override;
    int read_boolean(int32_t* value) override;
    int read_kind(int32_t* isIndirection, uint32_t* kind, int32_t* index) override;
    int read_octets(void* bytes, uint32_t count) override;
    int read_chars(void* bytes, uint32_t count) override;
    // The length of the octet or character block at the cursor, which a block
    // read must take whole; unknown before any other record.
    bool octets_left(uint32_t* count) const override;

private:
    enum Form : int32_t {
        Primitive = 0,
        TypeRefForm = 1,
        ObjectRef = 2,
        Kind = 3,
        Octets = 4,
        Chars = 5,
        StringForm = 6
    };

    struct Record : BrokerAllocated {
        Form form = Primitive;
        int32_t ownsBuffer = 0;
        int32_t tag = 0;
        _Nembro_TypeRef typeRef;
        _Nembro_Object object;
        _Nembro_String string;
        uint32_t blockLength = 0;
        union {
            int64_t integer;
            float f;
            double d;
            void* block;
        } value{};
        Record* next = nullptr;
        ~Record();
    };

    class Output : public _Nembro_Transport_OutStream {
    public:
        explicit Output(_Nembro_ConversionStream& pipe) : pipe_(pipe) {}
        int write(_Nembro_TxType& value) override;
        int write_kind(uint32_t kind) override;
        int write_double(double value) override;
        int write_float(float value) override;
        int write_ulong(uint32_t value) override;
        int write_long(int32_t value) override;
        int write_ushort(uint16_t value) override;
        int write_short(int16_t value) override;
        int write_char(char value) override;
        int write_octet(uint8_t value) override;
        int write_boolean(int32_t value) override;
        int write_indirection(uint32_t backCount) override;
        int write_octets(const void* bytes, uint32_t count) override;
        int write_chars(const void* bytes, uint32_t count) override;

    private:
        template <class T>
        int primitive(int32_t tag, T value);
        int block(Form form, const void* bytes, uint32_t count);
        _Nembro_ConversionStream& pipe_;
    };

    // A new record at the tail, or null.
    Record* append(Form form);
    // The record at the cursor when it has `form` (and `tag` for primitives).
    Record* peek(Form form, int32_t tag = -1) const;
    void advance() { cursor_ = cursor_->next; }
    template <class T>
    int readPrimitive(int32_t tag, T* value);
    int readBlock(Form form, void* bytes, uint32_t count);

    Output output_{*this};
    Record* head_ = nullptr;
    Record* cursor_ = nullptr;
    Record* tail_ = nullptr;
};
