/*
 * Builds the name's string on the first call and returns that same object afterwards.
 */
#include "broker/transport/tcp/iiop_protocol_name.h"

const _Nembro_String& iiopProtocolName()
{
    static const _Nembro_String name(kIiopProtocolMark);
    return name;
}
