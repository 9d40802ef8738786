// The frame of one request received over TCP: it accepts only object keys in
// the broker's own form marked with the TCP protocol name.
#pragma once

#include "broker/transport/giop/giop_dispatch_frame.h"

class _IIOP_DispatchFrame : public _GIOP_DispatchFrame {
public:
    using _GIOP_DispatchFrame::_GIOP_DispatchFrame;

    // 1 with the server request made when the key is exactly the mark
    // "IIOP1.0" and two identifiers; 0 for any other key.
    int read_target() override;
};
