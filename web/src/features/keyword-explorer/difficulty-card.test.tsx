import { afterEach, describe, expect, it } from "vitest";
import { mount, type Mounted } from "../../test/dom";
import { difficulty } from "../../test/records";
import type { Difficulty } from "../../types/records";
import { DifficultyCard } from "./difficulty-card";

let view: Mounted | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

async function show(d: Difficulty) {
  view?.unmount();
  view = await mount(<DifficultyCard difficulty={d} />);
  return view;
}

describe("DifficultyCard", () => {
  it.each([
    ["Easy", 12, "easy"],
    ["Medium", 47, "medium"],
    ["Hard", 83, "hard"],
  ] as const)("colours the %s score and its meter bar", async (label, score, cls) => {
    const v = await show(difficulty({ label, score }));
    expect(v.q(".score-row .score")?.className).toBe(`score ${cls}`);
    expect(v.q(".score-row .score")?.textContent).toBe(String(score));
    expect(v.q(".score-row strong")?.textContent).toBe(label);
    const bar = v.q<HTMLSpanElement>(".meter span")!;
    expect(bar.className).toBe(cls);
    expect(bar.style.width).toBe(`${score}%`);
  });

  it("lists the facts out of the sample size and says what the score is made of", async () => {
    const v = await show(
      difficulty({ median_views: 15300, titles_matching: 4, unique_channels: 9, older_than_2y: 2, shorts: 1 }),
    );
    expect(v.q("h2")?.textContent).toBe("Difficulty");
    expect(v.q(".score-row .hint")?.textContent).toBe("out of 100, based on the top 10 videos");
    const facts = v.all("ul.facts li").map((li) => [
      li.querySelector("span")?.textContent,
      li.querySelector("strong")?.textContent,
    ]);
    expect(facts).toEqual([
      ["Median views", "15.3K"],
      ["Titles containing the keyword", "4 / 10"],
      ["Different channels", "9 / 10"],
      ["Older than 2 years", "2 / 10"],
      ["Shorts", "1 / 10"],
    ]);
    expect(v.q(".card > p.hint")?.textContent).toBe(
      "Score = views of the top 10 (55%) + how many titles target the exact keyword (30%) + how few channels dominate (15%).",
    );
  });

  it("shows — for unknown median views and adds the old-videos sentence from 5 old videos", async () => {
    let v = await show(difficulty({ median_views: null, older_than_2y: 4 }));
    expect(v.q("ul.facts li strong")?.textContent).toBe("—");
    expect(v.q(".card > p.hint")?.textContent).not.toContain("Many top videos");
    v = await show(difficulty({ older_than_2y: 5 }));
    expect(v.q(".card > p.hint")?.textContent).toMatch(
      /\(15%\)\. Many top videos are old: fresh, better-targeted content may break in\.$/,
    );
  });
});
