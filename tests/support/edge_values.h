// Numbers at the edges that values reach: integers around the widths of
// counts and fields, floats at the ends of their range, below the smallest
// normal, infinite and NaN, and ones that print with many digits.
#pragma once

#include <cstdint>
#include <limits>

namespace vexil_test {

// Integers on both sides of the 8, 16 and 32 bit limits, such as 255 and 256 or INT32_MAX and the
// number after it. 1 << 53 is the point beyond which a double no longer holds each integer, so
// larger values can change on a trip through a float.
inline constexpr int64_t edge_longs[] = {0,
                                         1,
                                         -1,
                                         2,
                                         127,
                                         255,
                                         256,
                                         32767,
                                         -32768,
                                         32768,
                                         65535,
                                         65536,
                                         INT32_MAX,
                                         INT32_MIN,
                                         int64_t(INT32_MAX) + 1,
                                         int64_t(1) << 53,
                                         INT64_MAX,
                                         INT64_MIN};

// Some entries differ only in ways a plain comparison misses: -0.0 equals 0.0 but has its sign bit
// set, and NaN is not equal even to itself. 9007199254740993.0 is 2^53 + 1, which a double cannot
// hold, so it is stored as 9007199254740992. The positive 9.2233720368547758e18 is 2^63, one more
// than INT64_MAX, while its negative is exactly INT64_MIN.
inline constexpr double edge_floats[] = {0.0,
                                         -0.0,
                                         0.1,
                                         0.5,
                                         -2.5,
                                         1.0 / 3.0,
                                         1e300,
                                         -1e-300,
                                         2147483648.0,
                                         9007199254740993.0,
                                         9.2233720368547758e18,
                                         -9.2233720368547758e18,
                                         std::numeric_limits<double>::min(),
                                         std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::lowest(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN()};

} // namespace vexil_test
