#pragma once

// Rounding of a quotient of whole numbers, worked out in whole numbers so that a half is
// exactly a half: a floating-point quotient can land just below it (23.0 / 40 * 100 comes
// out as 57.49999…).

#include <cstdint>

namespace korvanta::util {

// `numerator` / `denominator` rounded to the nearest whole number, a half rounding up (for
// these non-negative numbers also away from zero). The denominator is above 0.
constexpr std::uint64_t rounded_quotient(std::uint64_t numerator, std::uint64_t denominator) {
  const std::uint64_t remainder = numerator % denominator;
  return numerator / denominator + (remainder >= denominator - remainder ? 1 : 0);
}

}  // namespace korvanta::util
