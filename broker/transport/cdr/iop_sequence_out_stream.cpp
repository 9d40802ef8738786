#include "broker/transport/cdr/iop_sequence_out_stream.h"

#include <cstring>

_IOP_SequenceOutStream::_IOP_SequenceOutStream(int32_t initialSize)
    : CDR::OutStream(0, nullptr),
      step_(initialSize > 0 ? initialSize : 0),
      buffer_(static_cast<unsigned char*>(qvOSMalloc(static_cast<uint32_t>(step_))))
{
    // Without its first buffer the stream stays dead: a later growth must not
    // produce octets that miss what the first writes (an encapsulation's
    // byte-order octet) put there.
    if (!buffer_) step_ = 0;
    set_cdr_buffer(buffer_.get(), step_);
}

_IOP_OctetSeq _IOP_SequenceOutStream::to_octet_seq() const
{
    return _IOP_OctetSeq(octet_count(), cdr_buffer(), 1);
}

int _IOP_SequenceOutStream::overflow()
{
    int64_t grown = int64_t{cdr_size()} + step_;
    if (step_ <= 0 || grown > INT32_MAX) return 0;
    std::unique_ptr<unsigned char[], BrokerFree> larger{static_cast<unsigned char*>(qvOSMalloc(grown))};
    if (!larger) return 0;
    if (cdr_size() > 0) std::memcpy(larger.get(), buffer_.get(), static_cast<size_t>(cdr_size()));
    buffer_ = std::move(larger);
    set_cdr_buffer(buffer_.get(), static_cast<int32_t>(grown));
    return 1;
}
