// The checks that both forms of the scattered receive make of its pieces
// before they hand them to the system.
#pragma once

#include <cstdint>

#include "broker/transport/os/net_error_map.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/os/winsock_error.h"

// QVOS_OK, or the status the receive answers for `pieces`: a bad buffer for
// no pieces, too many or one without a place; the system's fault status for
// a negative size or sizes beyond what a count can say.
inline qvOSStatus qvNetCheckPieces(const qvNetPiece* pieces, int32_t count)
{
    if (pieces == nullptr || count <= 0 || count > kQvNetMostPieces) return QVNET_E_BAD_BUFFER;
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (pieces[i].at == nullptr) return QVNET_E_BAD_BUFFER;
        total += pieces[i].size;
        if (pieces[i].size < 0 || total > INT32_MAX) return qvNetMapError(qvNetOperation::Recv, WSAEFAULT);
    }
    return QVOS_OK;
}
