// Reading a counted block of octets from the wire without trusting the count:
// storage is sized by the count only when the stream vouches for that many
// octets; otherwise it grows as the octets actually arrive.
#pragma once

#include <cstdint>
#include <memory>

#include "broker/core/transport_in_stream.h"
#include "broker/transport/os/os_memory.h"

using OctetBlock = std::unique_ptr<unsigned char[], BrokerFree>;

// Which reader carries the block: conversion streams keep the two apart.
enum class BlockReader { Octets, Chars };

// Reads `count` octets through `reader` into a new block of the broker's
// allocation with `spare` zeroed octets behind them. When the stream cannot
// vouch for `count` octets the block starts at one read step and doubles while
// octets keep arriving, so a false count costs at most twice what was really
// sent. Null when the octets do not arrive or memory runs out.
OctetBlock readGrowing(_Nembro_Transport_InStream& in, uint32_t count, BlockReader reader, uint32_t spare = 0);
