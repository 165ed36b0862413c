import { describe, expect, it } from "vitest";

// Read as files (paths from web/, where the tests run): the test runner
// hands stylesheet imports over empty.
const fs: { readFileSync(path: string, encoding: "utf8"): string } = await import(
  /* @vite-ignore */ "node:fs" as string
);
const css = fs.readFileSync("src/app/app.css", "utf8");
const indexHtml = fs.readFileSync("index.html", "utf8");

// The custom properties declared in one :root block of the stylesheet.
function rootVariables(block: string): Record<string, string> {
  const vars: Record<string, string> = {};
  for (const match of block.matchAll(/(--[a-z-]+):\s*([^;]+);/g)) vars[match[1]] = match[2].trim();
  return vars;
}

const lightBlock = css.slice(css.indexOf(":root {"), css.indexOf("}", css.indexOf(":root {")));
const darkStart = css.indexOf("@media (prefers-color-scheme: dark)");
const darkBlock = css.slice(darkStart, css.indexOf("}", darkStart));

const light = {
  "--bg": "#f6f6f8",
  "--surface": "#ffffff",
  "--sidebar": "#ececf1",
  "--text": "#17171c",
  "--muted": "#6b6b76",
  "--border": "#dcdce3",
  "--accent": "#d9722b",
  "--accent-text": "#ffffff",
  "--success-bg": "#e9f7ef",
  "--success-text": "#1e6b3b",
  "--error": "#c62828",
  "--up": "#1e7b45",
  "--down": "#c62828",
  "--own": "#d9722b",
  "--comp": "#5b6bd6",
  "--row-open": "#f0f0f5",
  "--easy": "#1e7b45",
  "--medium": "#b7791f",
  "--hard": "#c62828",
  "--radius": "10px",
};

const dark = {
  "--bg": "#121217",
  "--surface": "#1b1b22",
  "--sidebar": "#16161c",
  "--text": "#ececf1",
  "--muted": "#9a9aa6",
  "--border": "#2c2c36",
  "--success-bg": "#14301f",
  "--success-text": "#8fdcaa",
  "--error": "#ff6b6b",
  "--up": "#6fd59a",
  "--down": "#ff7b7b",
  "--own": "#f2994a",
  "--comp": "#8d9bff",
  "--row-open": "#20202a",
  "--easy": "#6fd59a",
  "--medium": "#f0b84d",
  "--hard": "#ff7b7b",
};

describe("the stylesheet", () => {
  it("declares every colour variable with its light value on the root", () => {
    expect(rootVariables(lightBlock)).toEqual(light);
    expect(lightBlock).toContain("color-scheme: light dark");
  });

  it("replaces every variable but the accent, its text and the radius when the system prefers dark", () => {
    expect(rootVariables(darkBlock)).toEqual(dark);
  });

  it.each([
    ".shell", ".sidebar", ".brand", ".nav", ".nav.active", ".content", ".onboarding", ".center",
    ".card", ".explorer", ".recent", ".recent-item", "button.ghost", "button.danger:not(.ghost)",
    "button:disabled", ".notice.warn", ".delta.up", ".summary-stats", ".meter", ".progress",
    "ul.checklist .icon", ".steps-list .check", "ol.serp", ".chart .line.comp", "svg.trend .area",
    ".thumb",
  ])("styles %s", (selector) => {
    expect(css).toContain(`${selector} {`);
  });

  it("keeps the disabled look after every other button rule", () => {
    const disabled = css.indexOf("button:disabled");
    for (const rule of ["button.ghost {", "button.danger {", "button.small {", "button.link {"]) {
      expect(css.indexOf(rule)).toBeLessThan(disabled);
    }
  });
});

describe("the page", () => {
  it("carries no inline script or style", () => {
    expect(indexHtml).not.toMatch(/<style/i);
    expect(indexHtml).not.toMatch(/\sstyle=/i);
    for (const script of indexHtml.match(/<script[^>]*>[\s\S]*?<\/script>/gi) ?? []) {
      expect(script).toMatch(/\ssrc=/);
      expect(script.replace(/<script[^>]*>|<\/script>/gi, "").trim()).toBe("");
    }
  });
});
