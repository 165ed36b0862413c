// Rounding of quotients of whole numbers. The rounding is worked out from the
// whole numbers themselves, so that a half is exactly a half: a floating-point
// quotient can land just below it (23 / 40 × 100 comes out as 57.49999…).

/**
 * `numerator / denominator` rounded to the nearest whole number, a half
 * towards positive infinity (57.5 gives 58, −12.5 gives −12). Both are whole
 * numbers well inside the safe integer range, and the denominator is not 0.
 */
export function roundedQuotient(numerator: number, denominator: number): number {
  // floor((2n + d) / 2d) with d > 0; the remainder of whole numbers is exact.
  const sign = denominator < 0 ? -1 : 1;
  const top = sign * (2 * numerator + denominator);
  const bottom = sign * 2 * denominator;
  const remainder = ((top % bottom) + bottom) % bottom;
  return (top - remainder) / bottom;
}
