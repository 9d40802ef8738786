// The COM text forms of identifiers, in host (UTF-16) text: StringFromIID and
// CLSIDFromString, declared with the host's runtime functions. Their
// narrowing to the ANSI code page is that of ansi_code_page.h.
#pragma once

#include <string>
#include <string_view>

#include "com_runtime.h"
#include "platform/ansi_code_page.h"
#include "platform/guid.h"
