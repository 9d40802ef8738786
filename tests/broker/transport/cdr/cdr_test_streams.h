// Test doubles for the CDR streams: an output stream with a small buffer that
// records every buffer it empties, and an input stream that refills a small
// buffer from a byte vector a few octets at a time, so that alignment and
// values are seen to survive refills.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "broker/transport/cdr/cdr_in_stream.h"
#include "broker/transport/cdr/cdr_out_stream.h"

namespace cdr_test {

using Bytes = std::vector<uint8_t>;

class RecordingOutStream : public CDR::OutStream {
public:
    // `capacity` octets per buffer; `overflowsAllowed` overflows succeed, the
    // next ones fail.
    explicit RecordingOutStream(int32_t capacity, int overflowsAllowed = 1 << 30)
        : CDR::OutStream(0, nullptr), storage_(static_cast<size_t>(capacity), 0xCC), allowed_(overflowsAllowed)
    {
        set_cdr_buffer(storage_.data(), capacity);
    }

    int overflow() override
    {
        ++overflows;
        if (overflows > allowed_) return 0;
        chunks.emplace_back(storage_.begin(), storage_.begin() + write_index());
        std::fill(storage_.begin(), storage_.end(), 0xCC);  // stale octets that must not reach the wire
        restart_buffer();
        return 1;
    }

    // Everything emptied so far followed by what is still buffered.
    Bytes bytes() const
    {
        Bytes all;
        for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
        all.insert(all.end(), storage_.begin(), storage_.begin() + write_index());
        return all;
    }

    int overflows = 0;
    std::vector<Bytes> chunks;

private:
    Bytes storage_;
    int allowed_;
};

class TrickleInStream : public CDR::InStream {
public:
    // Serves `source` through a buffer of `capacity` octets, at least `piece`
    // octets per refill (or what is wanted, when more).
    TrickleInStream(Bytes source, int32_t capacity, uint32_t piece)
        : CDR::InStream(0, nullptr), source_(std::move(source)), buffer_(static_cast<size_t>(capacity)), piece_(piece)
    {
        set_cdr_window(buffer_.data(), 0, 0);
    }

    int underflow(uint16_t wanted) override
    {
        ++underflows;
        int32_t kept = available();
        std::memmove(buffer_.data(), buffer_.data() + read_index(), static_cast<size_t>(kept));
        size_t room = buffer_.size() - static_cast<size_t>(kept);
        size_t serve = std::min({std::max<size_t>(wanted, piece_), room, source_.size() - next_});
        if (serve > 0) std::memcpy(buffer_.data() + kept, source_.data() + next_, serve);
        next_ += serve;
        set_cdr_window(buffer_.data(), kept + static_cast<int32_t>(serve), 0);
        // Like the message streams, a refill succeeds once it holds what is
        // wanted or as much of it as the buffer can.
        return available() >= std::min<int32_t>(wanted, static_cast<int32_t>(buffer_.size())) ? 1 : 0;
    }

    int underflows = 0;

private:
    Bytes source_;
    size_t next_ = 0;
    Bytes buffer_;
    size_t piece_;
};

// Claims every refill succeeded but never delivers an octet.
class EmptyRefillInStream : public CDR::InStream {
public:
    EmptyRefillInStream() : CDR::InStream(0, nullptr) {}
    int underflow(uint16_t) override { return 1; }
};

}  // namespace cdr_test
