// The basic kinds 2 to 10 as the broker shares them: one uncounted simple
// description and one type reference per kind, and their bound types. The
// thirteen predefined type constants and their start-up step live in
// predefined_type_codes.h.
#pragma once

#include "broker/core/bound_type.h"
#include "broker/core/type_ref.h"
