// Image packets and the replies to device calls share one connection, and
// the GIOP client would read a page's octets as a message and shut itself
// down for good. So while a page is open (its reader exists: from the start
// of the page until its end, cancel or stop) no two-way device call is made.
#pragma once

#include "scanclient/nembro_scan.h"

// True, with the refusal logged, when a two-way call named `operation`
// must not be made now.
inline bool RefusedWhilePageOpen(const NembroScan& client, const char* operation)
{
    if (!client.pd_image) return false;
    if (client.pd_log)
        client.pd_log->Print(kNembroLogError, "NembroScan:%s: refused while a page is being read", operation);
    return true;
}
