import { describe, expect, it } from "vitest";
import { resultWatchUrl } from "./youtube";

describe("resultWatchUrl", () => {
  it.each([
    ["https://www.youtube.com/watch?v=abcdefghijk", "https://www.youtube.com/watch?v=abcdefghijk"],
    ["https://youtube.com/shorts/abcdefghijk", "https://youtube.com/shorts/abcdefghijk"],
    ["https://m.youtube.com/watch?v=abcdefghijk", "https://m.youtube.com/watch?v=abcdefghijk"],
  ])("keeps the provider's https link on YouTube: %s", (url, link) => {
    expect(resultWatchUrl(url, "abcdefghijk")).toBe(link);
  });

  it.each([
    ["empty", ""],
    ["missing", null],
    ["plain http", "http://www.youtube.com/watch?v=abcdefghijk"],
    ["another host", "https://evil.example/watch?v=abcdefghijk"],
    ["a look-alike host", "https://www.youtube.com.evil.example/watch?v=abcdefghijk"],
    ["YouTube as a user name", "https://www.youtube.com@evil.example/watch"],
    ["a script", "javascript:alert(1)"],
    ["a relative path", "/watch?v=abcdefghijk"],
    ["an odd port", "https://www.youtube.com:8443/watch?v=abcdefghijk"],
  ])("builds the watch page from the video id for a %s link", (_case, url) => {
    expect(resultWatchUrl(url, "abc-_123XYZ")).toBe("https://www.youtube.com/watch?v=abc-_123XYZ");
  });
});
