// GIOP message input: a CDR input stream whose underflow pulls octets through
// raw_read and never reads past the end of the current message.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "broker/transport/cdr/cdr_in_stream.h"
#include "broker/transport/giop/read_forecast.h"
#include "broker/transport/os/os_memory.h"

namespace GIOP_Transport {

// How a block longer than the buffer reaches its reader: through the buffer,
// a refill at a time, or straight from the transport into its place, for a
// transport that takes reads of any size.
enum class BlockReads { ThroughBuffer, Direct };

class InStream : public CDR::InStream {
public:
    using Clock = std::chrono::steady_clock;

    // Allocates a buffer of `bufferSize` octets, holding nothing yet. When the
    // heap cannot serve it every refill fails.
    explicit InStream(uint16_t bufferSize, BlockReads blocks = BlockReads::ThroughBuffer);

    // Sets the end of the current message `size` octets from here; called
    // right after the size field. Answers 0, changing nothing, when that end
    // lies beyond what a 32-bit byte count can reach.
    int set_message_size(uint32_t size);
    // 1 once set_message_size succeeded; a streamed message's end stays unknown.
    int32_t message_end_known() const { return endKnown_; }
    // The byte count at which the current message ends, when known.
    uint32_t message_end() const { return messageEnd_; }

    uint16_t buffer_size() const { return bufferSize_; }

    // The octets up to the message end, once it is known and all of them are
    // buffered: the end itself is only what the peer's header claimed, so a
    // reader of a larger block grows its storage as the octets arrive.
    bool octets_left(uint32_t* count) const override;

    // Exactly n octets. With direct block reads, a block longer than the
    // buffer takes what is buffered and comes the rest of the way straight
    // from the transport into its place, never past the message end; any
    // other block is read through the buffer.
    int read_octets(void* octets, uint32_t n) override;
    // read_octets, telling the transport what the reader expects to read
    // next (see ReadForecast); with direct block reads the block comes
    // straight from the transport whatever its length.
    int read_octets_forecast(void* octets, uint32_t n, const ReadForecast& forecast);
    // The memory that forecasts named is the reader's again, to change or to
    // hand back: octets the transport placed there and no read took yet go
    // back into its own keeping. A reader that gave a forecast calls this
    // before that memory leaves its hands.
    virtual void withdraw_forecast() {}

    // Refills from the transport: with the message end known, as much of the
    // message as fits, never an octet of the next one; with it unknown, no
    // more than is wanted. Fails when the message ends first or the transport
    // delivers too few.
    int underflow(uint16_t wanted) override;

    // The transport places between `minimum` and `maximum` octets at `dest` and
    // answers how many; fewer than `minimum` when the connection failed.
    virtual uint32_t raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum) = 0;
    // raw_read of exactly `n` octets, with the reader's forecast of what
    // follows them; a transport that does not receive ahead ignores it.
    virtual uint32_t raw_read_forecast(unsigned char* dest, uint32_t n, const ReadForecast&) { return raw_read(dest, n, n); }
    // 1 when the last failed raw_read failed because no octet came within the
    // reply-wait bound (kReplyWaitSeconds, scaled) or by the deadline, rather
    // than a broken connection; a caller does not send such a call again.
    virtual int32_t read_timed_out() const { return 0; }

    // Bounds the whole message, not only each silence in it: past `deadline`
    // raw_read gives up as if the reply wait had run out. Without one only
    // the silence bound holds, as for the image data, of which a page may
    // legitimately take long.
    void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }
    const std::optional<Clock::time_point>& deadline() const { return deadline_; }

    // 1 once any octet of the message has arrived: a read that fails after
    // that leaves the connection in the middle of a message.
    int32_t began() const { return began_; }

private:
    int readBlock(void* block, uint32_t n, const ReadForecast* forecast);

    uint16_t bufferSize_;
    BlockReads blocks_;
    std::unique_ptr<unsigned char[], BrokerFree> buffer_;
    uint32_t messageEnd_ = 0;
    int32_t endKnown_ = 0;
    std::optional<Clock::time_point> deadline_;
    int32_t began_ = 0;
};

}  // namespace GIOP_Transport
