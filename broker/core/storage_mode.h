// How the broker stores a value it is handed: a copy of its own, the given
// storage itself (which it then owns and frees), or the given storage borrowed
// (which stays the caller's). The operations that take a mode carry it as the
// int these numbers are; one that knows no borrowing copies instead.
#pragma once

#include <cstdint>

namespace qv::storage {
enum Mode : int32_t { Copy = 0, Take = 1, Borrow = 2 };
} // namespace qv::storage
