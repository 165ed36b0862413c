import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { deferred, mount, settle, type Mounted } from "../../test/dom";
import type { KeywordDetail, KeywordOverview, RankedResult } from "../../types/records";
import { overviewRow } from "../../test/records";
import { KeywordDetailPanel, RankCell, RankChangeCell } from "./keyword-detail";

let fake: FakeBridge;
let view: Mounted | null = null;

beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => {
  view?.unmount();
  view = null;
  fake.uninstall();
});

const checked = "2026-03-01T10:00:00Z";

describe("RankCell and RankChangeCell", () => {
  const cases: [string, Partial<KeywordOverview>, string, string, string][] = [
    ["first check pending", { pending: true }, '<span class="muted">Checking…</span>', "muted", "—"],
    ["never completed, nothing pending", {}, '<span class="muted">—</span>', "muted", "—"],
    ["pending with an earlier result keeps the rank", { pending: true, last_checked_at: checked, own_rank: 4, own_title: "T" }, '<strong title="T">#4</strong>', "muted", "—"],
    ["not found, was 5", { last_checked_at: checked, has_prev: true, prev_own_rank: 5 }, '<span class="muted">Not in top 20</span>', "down", "Dropped out"],
    ["not found twice", { last_checked_at: checked, has_prev: true }, '<span class="muted">Not in top 20</span>', "muted", "—"],
    ["first completed check with a rank", { last_checked_at: checked, own_rank: 9 }, "<strong>#9</strong>", "muted", "—"],
    ["found after a check without it", { last_checked_at: checked, own_rank: 9, has_prev: true }, "<strong>#9</strong>", "up", "New"],
    ["7 to 3", { last_checked_at: checked, own_rank: 3, has_prev: true, prev_own_rank: 7 }, "<strong>#3</strong>", "up", "▲ 4"],
    ["3 to 7", { last_checked_at: checked, own_rank: 7, has_prev: true, prev_own_rank: 3 }, "<strong>#7</strong>", "down", "▼ 4"],
    ["12 after 12", { last_checked_at: checked, own_rank: 12, has_prev: true, prev_own_rank: 12 }, "<strong>#12</strong>", "muted", "no change"],
  ];
  for (const [name, fields, rank, changeClass, changeText] of cases) {
    it(`shows ${name}`, async () => {
      const row = overviewRow(fields);
      view = await mount(
        <>
          <i>
            <RankCell row={row} />
          </i>
          <b>
            <RankChangeCell row={row} />
          </b>
        </>,
      );
      expect(view.q("i")!.innerHTML).toBe(rank);
      expect(view.q("b > span")!.className).toBe(changeClass);
      expect(view.q("b > span")!.textContent).toBe(changeText);
    });
  }
});

const result = (overrides: Partial<RankedResult>): RankedResult => ({
  rank: 1,
  video_id: "v1",
  title: "A video",
  channel_name: "Chan",
  views_count: null,
  is_own: false,
  is_competitor: false,
  ...overrides,
});

describe("KeywordDetailPanel", () => {
  it("shows Loading… until the reply, then the chart and the marked results", async () => {
    const reply = deferred<KeywordDetail>();
    fake.respond = () => reply.promise;
    view = await mount(<KeywordDetailPanel keywordId={8} />);
    expect(view.container.innerHTML).toBe('<p class="muted">Loading…</p>');
    expect(fake.posted[0].text).toBe('{"cmd":"keyword_detail","args":{"keywordId":8}}');
    reply.resolve({
      history: [{ checked_at: checked, own_rank: 2, competitor_rank: 1 }],
      latest: [
        result({ rank: 1, video_id: "a", title: "Rival", channel_name: "Rival Co", views_count: 1234567, is_competitor: true }),
        result({ rank: 2, video_id: "b", title: "Mine", is_own: true }),
        result({ rank: 3, video_id: "c", title: "Other", channel_name: null }),
      ],
    });
    await settle();
    expect(view.q(".detail .chart svg")).not.toBeNull();
    expect(view.q("h2.top-gap")?.textContent).toBe("Latest top 3");
    const items = view.all("ol.serp > li");
    expect(items.map((li) => li.className)).toEqual(["comp", "own", ""]);
    expect(items[0].querySelector(".rank")?.textContent).toBe("#1");
    expect(items[0].querySelector(".grow .title")?.textContent).toBe("Rival");
    expect(items[0].querySelector(".grow .hint")?.textContent).toBe(" · Rival Co · 1,234,567 views");
    expect(items[0].querySelector(".tag.comp")?.textContent).toBe("Competitor");
    expect(items[1].querySelector(".tag.own")?.textContent).toBe("Yours");
    expect(items[1].querySelector(".tag.comp")).toBeNull();
    expect(items[2].querySelector(".hint")?.textContent).toBe(" · Unknown channel");
    expect(items[2].querySelector(".tag")).toBeNull();
  });

  it("shows the empty history's text and no results list for a keyword never checked", async () => {
    fake.respond = () => ({ history: [], latest: [] });
    view = await mount(<KeywordDetailPanel keywordId={8} />);
    expect(view.q(".detail")?.innerHTML).toBe('<p class="muted">No completed checks yet.</p>');
    expect(view.q("ol")).toBeNull();
  });

  it("shows a failed load's text in the error style", async () => {
    fake.respond = () => {
      throw new NativeError("Database error: no such keyword");
    };
    view = await mount(<KeywordDetailPanel keywordId={8} />);
    expect(view.container.innerHTML).toBe('<p class="error">Database error: no such keyword</p>');
  });
});
