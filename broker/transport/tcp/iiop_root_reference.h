// The fetch of a network device's root object reference: a short-lived TCP
// connection to the device's fixed port that carries one bare GIOP header of
// type 7 out and the reference's "IOR:" text, after its length, back.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"

class _QVL_Object;
class _QVL_Environment;

namespace IIOP {

// How a host text is read before the fetch connects.
enum class HostTextKind : int32_t {
    // Digits and exactly three '.', which inet_addr accepts.
    DottedAddress,
    // Dotted-looking text inet_addr refuses, or IPv6-like hexadecimal text
    // with a ':': no address.
    InvalidAddress,
    // Anything else, the empty text included: looked up by name.
    HostName,
};

HostTextKind classifyHostText(const char* text);

// Fetches the root reference of the device at `host` (name or dotted IPv4
// text) from its fixed port. Success leaves no exception in `environment`
// and assigns the reference; failure leaves `reference` as it was (except
// that text which is no reference assigns the nil reference) and one system
// exception: BadParameter for a nil or unknown host, NoPermission when the
// connect is refused or blocked, CommunicationFailure for any other failed
// step or a length of 0 or above the cap, InvalidObjRef for text that is no
// reference. Every receive is bounded, and the socket is always closed.
void GetObjectReference(const _Nembro_String& host, _QVL_Object& reference, _QVL_Environment& environment);

}  // namespace IIOP
