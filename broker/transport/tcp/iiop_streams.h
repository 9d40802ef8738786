// The message streams of one TCP connection: reads that wait for the rest of
// what the GIOP reader needs, and writes that leave a full buffer at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "broker/transport/giop/giop_transport_in_stream.h"
#include "broker/transport/giop/giop_transport_out_stream.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/tcp/iiop_receiver.h"

namespace IIOP_Transport {

class InStream : public GIOP_Transport::InStream {
public:
    // Reads through the connection's `receiver`, which outlives the stream:
    // octets it received past this message stay there for the next one.
    explicit InStream(Receiver& receiver);

    // The receiver's read: at least `minimum` octets (and never more than
    // `maximum`); fewer when the peer closed, a receive failed, no octet
    // came within the connection's silence bound, or the message's deadline
    // passed.
    uint32_t raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum) override;
    // The receiver's read with the forecast: it may place the runs ahead.
    uint32_t raw_read_forecast(unsigned char* dest, uint32_t n, const GIOP_Transport::ReadForecast& forecast) override;
    void withdraw_forecast() override;
    // 1 after a raw_read that ran out of time waiting for the peer.
    int32_t read_timed_out() const override { return timedOut_; }

private:
    Receiver& receiver_;
    int32_t timedOut_ = 0;
};

class OutStream : public GIOP_Transport::OutStream {
public:
    // Writes to `socket`, which the connection owns and outlives the stream.
    // Without memory for the buffer every write fails.
    explicit OutStream(qvNetHandle* socket);

    // Sends the buffered octets in one send; 0 on a short or
    // failed send (the buffer keeps its octets), 1 with the buffer emptied.
    int overflow() override;

private:
    qvNetHandle* socket_;
    std::unique_ptr<unsigned char[], BrokerFree> buffer_;
};

}  // namespace IIOP_Transport
