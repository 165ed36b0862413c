import { describe, expect, it } from "vitest";
import "./global";
import { api, RANKS_UPDATED } from "./api";
import { invoke, listen, runCallback, transformCallback } from "./bridge";

describe("window.__KORVANTA__", () => {
  it("exposes the bridge entry points and the command object once the script has loaded", () => {
    expect(window.__KORVANTA__).toEqual({
      runCallback,
      invoke,
      transformCallback,
      api,
      listen,
      RANKS_UPDATED,
    });
  });
});
