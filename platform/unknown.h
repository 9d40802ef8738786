// The two COM interfaces every component of the system answers or hands out;
// they ship with the host header (com_base.h).
#pragma once

#include "com_base.h"
