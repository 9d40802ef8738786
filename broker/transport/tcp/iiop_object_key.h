// The broker's own object-key form: an encapsulation of the protocol mark
// "IIOP1.0" (seven octets, no length) and two octet sequences, the broker
// instance id and the object id. Keys of that form are rebuilt from the two
// identifiers; any other key travels exactly as it came.
#pragma once

#include "broker/core/nembro_string.h"
#include "broker/transport/cdr/iop_octet_seq.h"

// The key for the two identifiers, in this host's byte order; empty when it
// cannot be written (no memory).
_IOP_OctetSeq buildIiopObjectKey(const _Nembro_String& instanceId, const _Nembro_String& objectId);

// 1 with both identifiers when `key` is exactly the broker's form: the mark,
// two sequences, and nothing after the second. A key that is longer, shorter,
// differently marked, or whose identifiers hold a NUL (which the string form
// cannot keep, so a rebuilt key would name another object) gives 0 and leaves
// both strings alone.
int parseIiopObjectKey(const _IOP_OctetSeq& key, _Nembro_String* instanceId, _Nembro_String* objectId);
