import { describe, expect, it } from "vitest";
import {
  costSuffix,
  difficultyClass,
  fileName,
  formatAge,
  formatAgo,
  formatCompact,
  formatDate,
  formatDay,
  formatDuration,
  formatFull,
  formatMoney,
  formatMonthYear,
  formatRank,
  formatShortDate,
  plural,
  scoreClass,
} from "./formats";

const NOW = Date.parse("2026-06-15T12:00:00Z");
const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const ago = (ms: number) => new Date(NOW - ms).toISOString();

describe("formatMoney", () => {
  it.each([
    [0, "$0"],
    [0.0006, "$0.0006"],
    [0.002, "$0.0020"],
    [0.00999, "$0.0100"],
    [0.01, "$0.01"],
    [0.04, "$0.04"],
    [1234.5, "$1234.50"],
    [12345678.9, "$12345678.90"],
    [-0, "$0"],
  ])("%s gives %s", (usd, text) => {
    expect(formatMoney(usd)).toBe(text);
  });
});

describe("formatAgo", () => {
  it.each([
    ["29 seconds", ago(29 * SECOND), "just now"],
    ["30 seconds", ago(30 * SECOND), "1 min ago"],
    ["59 minutes", ago(59 * MINUTE), "59 min ago"],
    ["59 minutes 30 seconds", ago(59 * MINUTE + 30 * SECOND), "1 h ago"],
    ["89 minutes", ago(89 * MINUTE), "1 h ago"],
    ["90 minutes", ago(90 * MINUTE), "2 h ago"],
    ["23 hours 29 minutes", ago(23 * HOUR + 29 * MINUTE), "23 h ago"],
    ["23 hours 30 minutes", ago(23 * HOUR + 30 * MINUTE), "1 d ago"],
    ["36 hours", ago(36 * HOUR), "2 d ago"],
    ["a time in the future", ago(-5 * HOUR), "just now"],
  ])("%s ago gives %s", (_label, time, text) => {
    expect(formatAgo(time, NOW)).toBe(text);
  });

  it.each([[null], [undefined], [""]])("gives never for %s", (time) => {
    expect(formatAgo(time, NOW)).toBe("never");
  });

  it("gives never for a text that is not a time", () => {
    expect(formatAgo("soon", NOW)).toBe("never");
  });
});

describe("formatCompact", () => {
  it.each([
    [0, "0"],
    [950, "950"],
    [1234, "1.2K"],
    [15300, "15.3K"],
    [2345678, "2.3M"],
    [1_000_000_000, "1B"],
  ])("%s gives %s in English", (count, text) => {
    expect(formatCompact(count, "en-US")).toBe(text);
  });

  it.each([[null], [undefined]])("gives a dash for %s", (count) => {
    expect(formatCompact(count)).toBe("—");
  });
});

describe("formatFull", () => {
  it("groups the digits of a count in English", () => {
    expect(formatFull(1234567, "en-US")).toBe("1,234,567");
    expect(formatFull(999, "en-US")).toBe("999");
  });
});

describe("formatAge", () => {
  it.each([
    ["half a day", ago(DAY / 2), "today"],
    ["a day in the future", ago(-DAY), "today"],
    ["30.6 days", ago(30.6 * DAY), "31 d"],
    ["31 days", ago(31 * DAY), "1 mo"],
    ["364 days", ago(364 * DAY), "12 mo"],
    ["365 days", ago(365 * DAY), "1.0 y"],
    ["800 days", ago(800 * DAY), "2.2 y"],
  ])("%s ago gives %s", (_label, time, text) => {
    expect(formatAge(time, NOW)).toBe(text);
  });

  it("reads a timestamp of date, blank, time and +00:00 as UTC", () => {
    expect(formatAge("2026-06-14 11:00:00 +00:00", NOW)).toBe("1 d");
    expect(formatAge("2026-06-15 11:00:00 +00:00", NOW)).toBe("today");
  });

  it.each([[null], [undefined], [""], ["not a date"]])("gives a dash for %s", (time) => {
    expect(formatAge(time, NOW)).toBe("—");
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "0:00"],
    [59.9, "0:59"],
    [65, "1:05"],
    [724, "12:04"],
    [3599, "59:59"],
    [3600, "1:00:00"],
    [3725.4, "1:02:05"],
    [36000, "10:00:00"],
  ])("%s seconds give %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it.each([[null], [undefined], [-65], [-0.5], [Number.NaN], [Infinity]])(
    "gives a dash for %s",
    (seconds) => {
      expect(formatDuration(seconds)).toBe("—");
    },
  );
});

describe("colour classes", () => {
  it.each([
    [0, "easy"],
    [29, "easy"],
    [30, "medium"],
    [59, "medium"],
    [60, "hard"],
    [100, "hard"],
  ])("difficulty %s is %s", (score, cls) => {
    expect(difficultyClass(score)).toBe(cls);
  });

  it.each([
    [100, "easy"],
    [75, "easy"],
    [74, "medium"],
    [50, "medium"],
    [49, "hard"],
    [0, "hard"],
  ])("audit score %s is %s", (score, cls) => {
    expect(scoreClass(score)).toBe(cls);
  });
});

describe("fileName", () => {
  it.each([
    ["C:\\Users\\ana\\Downloads\\Korvanta-backup-2026-06-15.korvanta", "Korvanta-backup-2026-06-15.korvanta"],
    ["/home/ana/Downloads/korvanta-ranks.csv", "korvanta-ranks.csv"],
    ["/home/ana\\odd/name.txt", "name.txt"],
    ["plain.txt", "plain.txt"],
  ])("%s gives %s", (path, name) => {
    expect(fileName(path)).toBe(name);
  });
});

describe("plural", () => {
  it.each([
    [1, "keyword", undefined, "keyword"],
    [0, "keyword", undefined, "keywords"],
    [2, "keyword", undefined, "keywords"],
    [1, "search", "es", "search"],
    [2, "search", "es", "searches"],
    [2, "search", undefined, "searches"],
    [0, "search", undefined, "searches"],
    [1, "search", undefined, "search"],
    [2, "request", undefined, "requests"],
  ])("%s %s", (count, noun, ending, text) => {
    expect(plural(count, noun, ending)).toBe(text);
  });
});

describe("formatRank", () => {
  it("writes a position with a hash and no blank", () => {
    expect(formatRank(3)).toBe("#3");
  });
});

describe("dates", () => {
  it("runs in a zone west of UTC", () => {
    expect(new Date("2026-03-01T02:00:00Z").getTimezoneOffset()).toBeGreaterThan(0);
  });

  it("shows a calendar day as its UTC day, never moved by the local zone", () => {
    expect(formatDay("2026-03-01", "en-US")).toBe("Mar 1");
    expect(formatMonthYear("2025-02-01", "en-US")).toBe("Feb 25");
    expect(formatDate("2025-02-01", "en-US")).toBe("2/1/2025");
  });

  it("shows — for a calendar day that does not read as one", () => {
    expect(formatMonthYear("soon", "en-US")).toBe("—");
    expect(formatDate("", "en-US")).toBe("—");
  });

  it("shows a point in time as its day in the local zone", () => {
    expect(formatShortDate("2026-03-01T02:00:00Z", "en-US")).toBe("Feb 28");
    expect(formatShortDate("2026-03-01T12:00:00Z", "en-US")).toBe("Mar 1");
  });
});

describe("costSuffix", () => {
  it("follows a button's label with the estimate, and with nothing while none is known", () => {
    expect(`Search${costSuffix(0.002)}`).toBe("Search (≈ $0.0020)");
    expect(`Explore${costSuffix(0.011)}`).toBe("Explore (≈ $0.01)");
    expect(`Search${costSuffix(null)}`).toBe("Search");
  });
});
