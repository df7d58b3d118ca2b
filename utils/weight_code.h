// Weight codes: a weight that the edge scan's fast paths read as a plain
// decimal, mant / 10^nf, kept in 32 bits instead of a double.
#pragma once
#include <cstdint>

// (mant << 4) | nf when mant < 2^28 and nf < 15; kWeightEscape for every
// other weight. Decoding divides the same exact double by the same power
// of ten as the parser, so it gives the same double.
inline constexpr std::uint32_t kWeightEscape = 15;
inline constexpr std::uint32_t kWeightOne = 1u << 4;  // the absent weight, 1

inline std::uint32_t weight_code(std::uint64_t mant, unsigned nf) {
  return mant < (std::uint64_t(1) << 28) && nf < 15 ? (std::uint32_t)(mant << 4) | nf : kWeightEscape;
}

// 10^nf for the digit counts a code holds, exact doubles.
inline constexpr double kWeightScale[15] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};

// The weight of a code other than kWeightEscape.
inline double weight_of_code(std::uint32_t code) {
  return (double)(code >> 4) / kWeightScale[code & 15];
}
