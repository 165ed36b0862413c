import { afterEach, describe, expect, it } from "vitest";
import { mount, type Mounted } from "../../test/dom";
import { rankSummary } from "../../test/records";
import { RankSummaryCard, share } from "./rank-summary-card";

let view: Mounted | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

const stats = () =>
  view!.all(".summary-stats .stat").map((s) => [...s.children].map((c) => c.textContent));

describe("share", () => {
  it.each([
    [23, 40, "58%"],
    [29, 200, "15%"],
    [1, 8, "13%"],
    [3, 8, "38%"],
    [1, 3, "33%"],
    [2, 3, "67%"],
    [0, 5, "0%"],
    [5, 5, "100%"],
  ])("%d of %d checked keywords is %s, halves up", (value, checked, expected) => {
    expect(share(value, checked)).toBe(expected);
  });
});

describe("RankSummaryCard", () => {
  it("shows nothing while no keyword has a completed check", async () => {
    view = await mount(<RankSummaryCard s={rankSummary({ checked: 0, ranking: 3, compared_days: 2 })} />);
    expect(view.container.innerHTML).toBe("");
  });

  it("shows the five figures with shares of the checked keywords", async () => {
    view = await mount(
      <RankSummaryCard s={rankSummary({ checked: 3, ranking: 2, top3: 1, top10: 2, competitor_ahead: 1, avg_rank: 4.3 })} />,
    );
    expect(view.q(".summary-panel.top-gap")).not.toBeNull();
    expect(stats()).toEqual([
      ["Ranking", "2 / 3", "keywords with your video in the results"],
      ["Top 3", "1", "33% of checked keywords"],
      ["Top 10", "2", "67% of checked keywords"],
      ["Competitor ahead", "1", "keywords where a competitor outranks you"],
      ["Average position", "#4.3", "where you rank"],
    ]);
    expect(view.q(".stat strong small")?.textContent).toBe(" / 3");
  });

  it("rounds a half share up, and writes the average without trailing zeros or as a dash", async () => {
    view = await mount(<RankSummaryCard s={rankSummary({ checked: 8, top10: 1, avg_rank: 7 })} />);
    expect(stats()[2][2]).toBe("13% of checked keywords");
    expect(stats()[4][1]).toBe("#7");
    await view.rerender(<RankSummaryCard s={rankSummary({ checked: 8, avg_rank: null })} />);
    expect(stats()[4][1]).toBe("—");
  });

  it("asks for a second day of checks before showing changes, without the counts", async () => {
    view = await mount(<RankSummaryCard s={rankSummary({ checked: 2, compared_days: null })} />);
    expect(view.q(".card.movers h2")?.textContent).toBe("Changes");
    expect(view.q(".movers .delta")).toBeNull();
    expect(view.q(".movers > p.hint")?.textContent).toBe(
      "Changes appear once keywords have been checked on more than one day.",
    );
  });

  it("names a one-day comparison in the singular and says when nothing moved", async () => {
    view = await mount(<RankSummaryCard s={rankSummary({ checked: 2, compared_days: 1 })} />);
    expect(view.q(".movers h2")?.textContent).toBe("Changes over the last 1 day");
    expect(view.all(".movers .row-between .delta").map((d) => [d.className, d.textContent])).toEqual([
      ["delta up", "▲ 0 up"],
      ["delta down", "▼ 0 down"],
    ]);
    expect(view.q(".movers > p.hint")?.textContent).toBe("No changes in your positions.");
  });

  it("lists gains and drops with positions, and None for an empty side", async () => {
    view = await mount(
      <RankSummaryCard
        s={rankSummary({
          checked: 5,
          compared_days: 7,
          improved: 1,
          declined: 0,
          winners: [{ keyword_id: 1, keyword: "mic", before: null, after: 9 }],
        })}
      />,
    );
    expect(view.q(".movers h2")?.textContent).toBe("Changes over the last 7 days");
    const [gains, drops] = view.all(".movers .grid2 > div");
    expect(gains.querySelector("h3.hint")?.textContent).toBe("Biggest gains");
    const entry = gains.querySelector("ul.plain.mover-list li")!;
    expect(entry.querySelector(".grow.clamp")?.textContent).toBe("mic");
    expect(entry.textContent).toBe("micnot ranking → #9");
    expect(entry.querySelector(".delta.up")?.textContent).toBe("#9");
    expect(drops.querySelector("p.hint")?.textContent).toBe("None");
    await view.rerender(
      <RankSummaryCard
        s={rankSummary({ checked: 5, compared_days: 7, losers: [{ keyword_id: 2, keyword: "cam", before: 4, after: null }] })}
      />,
    );
    const drop = view.all(".movers .grid2 > div")[1].querySelector("li")!;
    expect(drop.textContent).toBe("cam#4 → not ranking");
    expect(drop.querySelector(".delta.down")?.textContent).toBe("not ranking");
  });
});
