// The scan job client's status words for the outcome of a device call that
// left a system exception, by the exception's kind.
#pragma once

#include <cstdint>

inline constexpr uint32_t NEMBRO_SUCCESS = 0;
inline constexpr uint32_t NEMBRO_COMM_FAILURE = 0xF0000001;
inline constexpr uint32_t NEMBRO_BAD_PARAMETER = 0xF0000002;
inline constexpr uint32_t NEMBRO_INVALID_OBJREF = 0xF0000004;
inline constexpr uint32_t NEMBRO_NONEXISTENT_OBJECT = 0xF0000008;
inline constexpr uint32_t NEMBRO_NO_PERMISSION = 0xF0000010;
inline constexpr uint32_t NEMBRO_SYSTEM_EXCEPTION = 0xF0000011;
