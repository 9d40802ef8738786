/*
 * Feeds the CDR reader from a transport through a fixed buffer, keeping reads inside the current
 * message once its size is known. Small reads are refilled by underflow, while large or forecast
 * blocks may bypass the buffer in readBlock. Both paths must keep the octet count exact, because
 * the message end is a position in that count.
 */
#include "broker/transport/giop/giop_transport_in_stream.h"

#include <algorithm>
#include <cstring>

namespace GIOP_Transport {

InStream::InStream(uint16_t bufferSize, BlockReads blocks)
    : CDR::InStream(0, nullptr), blocks_(blocks), buffer_(static_cast<unsigned char*>(qvOSMalloc(bufferSize)))
{
    bufferSize_ = buffer_ ? bufferSize : 0;
    set_cdr_window(buffer_.get(), 0, 0);
}

int InStream::set_message_size(uint32_t size)
{
    // With 12 octets counted, a size of 16 puts the end at 28. The sum is made in 64 bits so that
    // a size near the 32-bit limit is refused and does not wrap to a small end.
    uint64_t end = uint64_t{size} + byte_count();
    if (end > UINT32_MAX) return 0;
    messageEnd_ = static_cast<uint32_t>(end);
    endKnown_ = 1;
    return 1;
}

bool InStream::octets_left(uint32_t* count) const
{
    if (!endKnown_) return false;
    const uint32_t remaining = messageEnd_ - byte_count();
    // Answers only when the buffer already holds the whole remainder, so a declared size alone
    // never backs the count.
    if (remaining > static_cast<uint32_t>(available())) return false;
    *count = remaining;
    return true;
}

int InStream::read_octets(void* block, uint32_t n) { return readBlock(block, n, nullptr); }

int InStream::read_octets_forecast(void* block, uint32_t n, const ReadForecast& forecast)
{
    return readBlock(block, n, &forecast);
}

int InStream::readBlock(void* block, uint32_t n, const ReadForecast* forecast)
{
    const uint32_t buffered = std::min<uint32_t>(n, static_cast<uint32_t>(available()));
    const uint32_t rest = n - buffered;
    // A forecast block comes straight, however short: through the buffer the
    // transport would not learn the forecast.
    const bool straight = blocks_ == BlockReads::Direct && buffer_ && rest > 0 && (rest > bufferSize_ || forecast);
    if (!straight) return CDR::InStream::read_octets(block, n);
    const uint32_t remaining = messageEnd_ - byte_count();
    // Compared in two steps because the sum of both parts could wrap; the first test also keeps
    // the subtraction from going below zero.
    if (endKnown_ && (buffered > remaining || rest > remaining - buffered)) return 0;
    auto* octets = static_cast<unsigned char*>(block);
    if (!CDR::InStream::read_octets(octets, buffered)) return 0;
    // A transport that claims more than the room it was given is not believed.
    const uint32_t read = forecast ? raw_read_forecast(octets + buffered, rest, *forecast) : raw_read(octets + buffered, rest, rest);
    const uint32_t got = std::min(read, rest);
    if (got > 0) began_ = 1;
    // These octets never passed through the window, so they are counted by hand.
    count_delivered(got);
    return got == rest ? 1 : 0;
}

int InStream::underflow(uint16_t wanted)
{
    if (!buffer_) return 0;
    uint32_t limit = 0;
    if (endKnown_) {
        uint32_t remaining = messageEnd_ - byte_count();
        if (wanted > remaining) return 0;
        limit = std::min<uint32_t>(remaining, bufferSize_);
    } else {
        // With no known end, only what is wanted is requested, as reading ahead could block or
        // take octets of the next message.
        limit = std::min<uint32_t>(wanted, bufferSize_);
    }

    // Unread octets may overlap their new place.
    uint32_t kept = static_cast<uint32_t>(available());
    if (kept > 0) std::memmove(buffer_.get(), buffer_.get() + read_index(), kept);
    set_cdr_window(buffer_.get(), static_cast<int32_t>(kept), 0);

    uint32_t goal = std::min<uint32_t>(wanted, limit);
    if (kept >= goal) return 1;
    // With 1 octet kept, 4 wanted and 100 left in the message, a 1024-octet buffer offers room for
    // 99 and needs 3.
    uint32_t got = raw_read(buffer_.get() + kept, limit - kept, goal - kept);
    // A transport that claims more than the room it was given is not believed.
    got = std::min(got, limit - kept);
    if (got > 0) began_ = 1;
    set_cdr_window(buffer_.get(), static_cast<int32_t>(kept + got), 0);
    return kept + got >= goal ? 1 : 0;
}

}  // namespace GIOP_Transport
