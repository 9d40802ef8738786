#include "broker/transport/tcp/iiop_streams.h"

#include "broker/transport/transport_limits.h"

namespace IIOP_Transport {

InStream::InStream(Receiver& receiver)
    : GIOP_Transport::InStream(kIiopStreamBufferSize, GIOP_Transport::BlockReads::Direct), receiver_(receiver)
{
}

uint32_t InStream::raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum)
{
    return receiver_.read(dest, maximum, minimum, deadline());
}

OutStream::OutStream(qvNetHandle* socket)
    : GIOP_Transport::OutStream(kIiopStreamBufferSize), socket_(socket),
      buffer_(static_cast<unsigned char*>(qvOSMalloc(kIiopStreamBufferSize)))
{
    if (buffer_) set_cdr_buffer(buffer_.get(), kIiopStreamBufferSize);
}

int OutStream::overflow()
{
    if (!buffer_) return 0;
    const uint32_t pending = static_cast<uint32_t>(write_index());
    const uint32_t chunk = static_cast<uint32_t>(buffer_size());
    uint32_t sent = 0;
    while (pending - sent > chunk) {
        if (qvNetSend(socket_, cdr_buffer() + sent, static_cast<int32_t>(chunk), 0) != chunk) return 0;
        sent += chunk;
    }
    const uint32_t rest = pending - sent;
    if (qvNetSend(socket_, cdr_buffer() + sent, static_cast<int32_t>(rest), 0) != rest) return 0;
    restart_buffer();
    return 1;
}

}  // namespace IIOP_Transport
