// Test doubles for the GIOP message streams: an input stream whose transport
// is a byte vector that records every read, and an output stream whose
// transport records every buffer it sends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "broker/transport/giop/giop_transport_in_stream.h"
#include "broker/transport/giop/giop_transport_out_stream.h"

namespace giop_test {

using Bytes = std::vector<uint8_t>;

class FakeConnection : public GIOP_Transport::InStream {
public:
    FakeConnection(uint16_t bufferSize, Bytes wire,
                   GIOP_Transport::BlockReads blocks = GIOP_Transport::BlockReads::ThroughBuffer)
        : GIOP_Transport::InStream(bufferSize, blocks), wire_(std::move(wire))
    {
    }

    struct Pull {
        uint32_t maximum, minimum;
        bool operator==(const Pull&) const = default;
    };

    // Serves as much as the room allows and the peer sent, as a socket may.
    uint32_t raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum) override
    {
        pulls.push_back({maximum, minimum});
        size_t n = std::min<size_t>(maximum, wire_.size() - next_);
        if (n > 0) std::memcpy(dest, wire_.data() + next_, n);
        next_ += n;
        return static_cast<uint32_t>(n);
    }

    size_t unread_on_connection() const { return wire_.size() - next_; }
    std::vector<Pull> pulls;

private:
    Bytes wire_;
    size_t next_ = 0;
};

class FakeSender : public GIOP_Transport::OutStream {
public:
    explicit FakeSender(int32_t bufferSize) : GIOP_Transport::OutStream(bufferSize), buffer_(static_cast<size_t>(bufferSize))
    {
        set_cdr_buffer(buffer_.data(), bufferSize);
    }

    int overflow() override
    {
        sends.emplace_back(buffer_.begin(), buffer_.begin() + write_index());
        restart_buffer();
        return 1;
    }

    Bytes sent() const
    {
        Bytes all;
        for (const Bytes& s : sends) all.insert(all.end(), s.begin(), s.end());
        return all;
    }

    std::vector<Bytes> sends;

private:
    Bytes buffer_;
};

}  // namespace giop_test
