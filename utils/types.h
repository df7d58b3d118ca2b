// Index types shared by the whole suite.
#pragma once
#include <cstdint>

// A node label: a non-negative integer below 2^31, used directly as an index.
using node_t = std::uint32_t;
// A position in the neighbour array; K, the number of entries, is one too.
using offset_t = std::uint32_t;

// Largest label the readers accept (labels are exactly 0 .. 2^31 - 1).
inline constexpr std::int64_t MAX_LABEL = 2147483647;
// Largest number of adjacency entries the 32-bit offsets can hold.
inline constexpr std::uint64_t MAX_ENTRIES = 4294967295u;
