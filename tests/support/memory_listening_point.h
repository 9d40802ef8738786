// A connection whose input is octets held in memory: the page reader's tests
// and its fuzz target serve it the image stream they build, and see how much
// of it the reader left unread. Nothing can be sent on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "broker/broker.h"

namespace qv::test {

class MemoryListeningPoint : public _Nembro_Transport_ListeningPoint {
public:
    explicit MemoryListeningPoint(std::vector<uint8_t> octets) : octets_(std::move(octets)) {}

    void release_instream(GIOP_Transport::InStream* in) override { delete in; }
    GIOP_Transport::InStream* get_instream() override { return new Stream(*this); }
    void release_outstream(GIOP_Transport::OutStream* out) override
    {
        delete out;
        unlock();
    }
    GIOP_Transport::OutStream* get_outstream() override { return nullptr; }
    TransportKind transport_kind() const override { return Tcp; }

    // Octets not yet taken by any stream.
    size_t unread() const { return octets_.size() - position_; }
    size_t taken() const { return position_; }
    // Reads that came with a forecast, and whether one was given since the
    // last withdrawal: a reader must withdraw before its room leaves its hands.
    size_t forecasts() const { return forecasts_; }
    bool forecastOutstanding() const { return forecastOutstanding_; }

private:
    class Stream : public GIOP_Transport::InStream {
    public:
        explicit Stream(MemoryListeningPoint& point)
            : GIOP_Transport::InStream(4096, GIOP_Transport::BlockReads::Direct), point_(point)
        {
        }
        uint32_t raw_read(unsigned char* dest, uint32_t maximum, uint32_t) override
        {
            const size_t n = std::min<size_t>(maximum, point_.unread());
            if (n > 0) std::memcpy(dest, point_.octets_.data() + point_.position_, n);
            point_.position_ += n;
            return static_cast<uint32_t>(n);
        }
        uint32_t raw_read_forecast(unsigned char* dest, uint32_t n, const GIOP_Transport::ReadForecast&) override
        {
            ++point_.forecasts_;
            point_.forecastOutstanding_ = true;
            return raw_read(dest, n, n);
        }
        void withdraw_forecast() override { point_.forecastOutstanding_ = false; }

    private:
        MemoryListeningPoint& point_;
    };

    std::vector<uint8_t> octets_;
    size_t position_ = 0;
    size_t forecasts_ = 0;
    bool forecastOutstanding_ = false;
};

// Holds one reference on a connection for a scope; the connection goes with
// the last reference.
template <class Point>
class HeldPoint {
public:
    explicit HeldPoint(Point* point) : point_(point) { point_->_add_ref(); }
    ~HeldPoint() { point_->_release(); }
    HeldPoint(const HeldPoint&) = delete;
    HeldPoint& operator=(const HeldPoint&) = delete;
    Point* operator->() const { return point_; }
    Point* get() const { return point_; }

private:
    Point* point_;
};

}  // namespace qv::test
