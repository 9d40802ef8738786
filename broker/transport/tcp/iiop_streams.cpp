#include "broker/transport/tcp/iiop_streams.h"

#include "broker/transport/transport_limits.h"

namespace IIOP_Transport {

InStream::InStream(Receiver& receiver)
    : GIOP_Transport::InStream(kIiopStreamBufferSize, GIOP_Transport::BlockReads::Direct), receiver_(receiver)
{
}

uint32_t InStream::raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum)
{
    return receiver_.read(dest, maximum, minimum, deadline(), &timedOut_);
}

uint32_t InStream::raw_read_forecast(unsigned char* dest, uint32_t n, const GIOP_Transport::ReadForecast& forecast)
{
    return receiver_.read(dest, n, n, deadline(), &timedOut_, &forecast);
}

void InStream::withdraw_forecast() { receiver_.withdrawPlaced(); }

OutStream::OutStream(qvNetHandle* socket)
    : GIOP_Transport::OutStream(kIiopStreamBufferSize), socket_(socket),
      buffer_(static_cast<unsigned char*>(qvOSMalloc(kIiopStreamBufferSize)))
{
    if (buffer_) set_cdr_buffer(buffer_.get(), kIiopStreamBufferSize);
}

int OutStream::overflow()
{
    if (!buffer_) return 0;
    // The buffer never holds more than its size, so one send carries it all.
    const uint32_t pending = static_cast<uint32_t>(write_index());
    const uint32_t sent = qvNetSend(socket_, cdr_buffer(), static_cast<int32_t>(pending), 0);
    if (sent != pending) {
        // A count short of the buffer is octets that went; anything above it
        // is the failure's status, with nothing sent.
        mark_send_failed(sent > 0 && sent < pending);
        return 0;
    }
    restart_buffer();
    return 1;
}

}  // namespace IIOP_Transport
