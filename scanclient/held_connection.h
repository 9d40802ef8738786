// The client's own reference on the connection a job's image data arrives
// on: a call that fails on a dead connection re-binds the proxy and lets the
// old connection go, while the job's pages and drains still read from it.
#pragma once

#include "broker/broker.h"

class HeldConnection {
public:
    HeldConnection() = default;
    ~HeldConnection() { reset(); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    // Holds `point` (may be null) in place of the connection held before.
    void reset(_Nembro_Transport_ListeningPoint* point = nullptr)
    {
        if (point != nullptr) point->_add_ref();
        _Nembro_Transport_ListeningPoint* old = point_;
        point_ = point;
        if (old != nullptr) old->_release();
    }
    _Nembro_Transport_ListeningPoint* get() const { return point_; }
    explicit operator bool() const { return point_ != nullptr; }

private:
    _Nembro_Transport_ListeningPoint* point_ = nullptr;
};
