import { describe, expect, it } from "vitest";
import { roundedQuotient } from "./rounding";

describe("roundedQuotient", () => {
  it.each([
    // Exact halves, which a floating-point quotient puts on either side.
    [2300, 40, 58],
    [2900, 200, 15],
    [200, 1600, 0],
    [-200, 1600, 0],
    [100 * 2, 16, 13],
    [100 * -2, 16, -12],
    [100 * 2, 400, 1],
    [-5, 2, -2],
    [5, -2, -2],
    [-5, -2, 3],
    // Not halves.
    [100, 3, 33],
    [200, 3, 67],
    [-100, 3, -33],
    [-200, 3, -67],
    [0, 7, 0],
  ])("%d / %d gives %d", (numerator, denominator, expected) => {
    expect(roundedQuotient(numerator, denominator)).toBe(expected);
  });
});
