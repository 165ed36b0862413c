import { describe, expect, it } from "vitest";
import { costLabels, countries, countryLabel, endpointKeys, estimateSourceLabels } from "./lists";

describe("countries", () => {
  it("lists the markets in order, the United States first", () => {
    expect(countries.map((c) => [c.code, c.label, c.lang])).toEqual([
      [2840, "United States", "en"],
      [2704, "Vietnam", "vi"],
      [2826, "United Kingdom", "en"],
      [2356, "India", "en"],
      [2036, "Australia", "en"],
      [2124, "Canada", "en"],
    ]);
  });

  it("labels a known code by its country and an unknown one by the code", () => {
    expect(countryLabel(2826)).toBe("United Kingdom");
    expect(countryLabel(2250)).toBe("2250");
  });
});

describe("endpoints", () => {
  it("gives every keyed endpoint a cost label and nothing else one", () => {
    expect(Object.keys(costLabels).sort()).toEqual(Object.values(endpointKeys).sort());
    expect(costLabels[endpointKeys.youtubeOrganicTaskPost]).toBe("Daily rank checks");
    expect(costLabels["serp/youtube/organic/task_get/advanced"]).toBeUndefined();
  });

  it("names each source of an estimate", () => {
    expect(estimateSourceLabels).toEqual({
      history: "based on your past calls",
      settings: "from your price settings",
      fallback: "rough estimate",
    });
  });
});
