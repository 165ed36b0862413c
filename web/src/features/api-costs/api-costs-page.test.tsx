import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mount, submit, type, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import type { CostSummary } from "../../types/records";
import { ApiCostsPage } from "./api-costs-page";

let fake: FakeBridge;
let page: Mounted | null = null;

beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => {
  page?.unmount();
  page = null;
  fake.uninstall();
});

const empty: CostSummary = { this_month_usd: 0, all_time_usd: 0, by_endpoint: [], by_workspace: [] };

async function show(summary: CostSummary | Error) {
  fake.respond = (cmd) => {
    if (cmd !== "cost_summary") return null;
    if (summary instanceof Error) throw summary;
    return summary;
  };
  page = await mount(<ApiCostsPage />);
}

/** Each card's title with its rows, every cell as [text, class]. */
function tables() {
  return page!.all(".grid2 > .card").map((card) => ({
    title: card.querySelector("h2")?.textContent,
    empty: card.querySelector("p.muted")?.textContent ?? null,
    head: [...card.querySelectorAll(".table-wrap table.table thead th")].map((th) => [
      th.textContent,
      th.className,
    ]),
    rows: [...card.querySelectorAll("tbody tr")].map((tr) =>
      [...tr.querySelectorAll("td")].map((td) => {
        const name = td.querySelector(".cost-name");
        return name
          ? [...name.children].map((part) => `${part.className || "label"}:${part.textContent}`)
          : td.textContent;
      }),
    ),
  }));
}

const stats = () =>
  page!.all(".stats .stat").map((s) => [s.querySelector(".muted")?.textContent, s.querySelector("strong")?.textContent]);

describe("ApiCostsPage", () => {
  it("shows $0 and no calls for an empty ledger", async () => {
    await show(empty);
    expect(fake.posted.map((p) => p.text)).toEqual(['{"cmd":"cost_summary","args":{}}']);
    expect(stats()).toEqual([
      ["This month", "$0"],
      ["All time", "$0"],
    ]);
    expect(tables()).toEqual([
      { title: "By service", empty: "No API calls yet.", head: [], rows: [] },
      { title: "By workspace", empty: "No API calls yet.", head: [], rows: [] },
    ]);
  });

  it("names services by their cost label over the endpoint, workspaces as received, in order", async () => {
    await show({
      this_month_usd: 0.0042,
      all_time_usd: 12.3456,
      by_endpoint: [
        { label: "serp/youtube/organic/live/advanced", calls: 1200, cost_usd: 2.4 },
        { label: "serp/youtube/organic/task_get/advanced", calls: 30, cost_usd: 0 },
        { label: "constructor", calls: 1, cost_usd: 0.002 },
      ],
      by_workspace: [
        { label: "Acme", calls: 7, cost_usd: 1.5 },
        { label: "Acme", calls: 2, cost_usd: 0.5 },
        { label: "No workspace", calls: 1, cost_usd: 0.0006 },
      ],
    });
    expect(stats()).toEqual([
      ["This month", "$0.0042"],
      ["All time", "$12.35"],
    ]);
    const [service, workspace] = tables();
    expect(service.head).toEqual([
      ["Name", ""],
      ["Calls", "num"],
      ["Cost", "num"],
    ]);
    expect(service.rows).toEqual([
      [["label:YouTube search (instant)", "mono:serp/youtube/organic/live/advanced"], "1200", "$2.40"],
      ["serp/youtube/organic/task_get/advanced", "30", "$0"],
      ["constructor", "1", "$0.0020"],
    ]);
    expect(workspace.rows).toEqual([
      ["Acme", "7", "$1.50"],
      ["Acme", "2", "$0.50"],
      ["No workspace", "1", "$0.0006"],
    ]);
    expect(page!.all("td.num").length).toBe(12);
  });

  it("shows only the heading, intro, error and estimate settings when the summary fails", async () => {
    await show(new NativeError("DB lock poisoned"));
    expect(page!.q("p.error")?.textContent).toBe("DB lock poisoned");
    expect(page!.q(".stats")).toBeNull();
    expect(page!.q(".grid2")).toBeNull();
    expect(page!.all("h1, h2").map((h) => h.textContent)).toEqual(["API costs", "Estimate settings"]);
  });

  describe("the price form", () => {
    const field = () => page!.q<HTMLInputElement>(".card.narrow.top-gap form.toolbar input")!;
    const savedMark = () => page!.q("form.toolbar span.muted")?.textContent ?? null;
    const priceCalls = () => fake.posted.filter((p) => p.cmd === "set_price").map((p) => p.text);

    it("sends a valid price for YouTube searches, shows Saved, and hides it on typing", async () => {
      await show(empty);
      expect(field()).toMatchObject({
        type: "number",
        step: "0.0001",
        min: "0",
        required: true,
        placeholder: "USD per YouTube search",
        value: "",
      });
      await type(field(), "0.0006");
      await submit(page!.q<HTMLFormElement>("form")!);
      expect(priceCalls()).toEqual([
        '{"cmd":"set_price","args":{"endpoint":"serp/youtube/organic/live/advanced","usd":0.0006}}',
      ]);
      expect(savedMark()).toBe("Saved");
      await type(field(), "0.0007");
      expect(savedMark()).toBeNull();
    });

    it.each(["0.00055", "-1", ""])("sends nothing for %j", async (text) => {
      await show(empty);
      await type(field(), text);
      await submit(page!.q<HTMLFormElement>("form")!);
      expect(priceCalls()).toEqual([]);
    });

    it("shows a refused price above the stats, replacing a load error, and keeps the field", async () => {
      fake.respond = (cmd) => {
        throw new NativeError(cmd === "cost_summary" ? "DB lock poisoned" : "Price must be 0 or more");
      };
      page = await mount(<ApiCostsPage />);
      await type(field(), "0.5");
      await submit(page.q<HTMLFormElement>("form")!);
      expect(page.all("p.error").map((p) => p.textContent)).toEqual(["Price must be 0 or more"]);
      expect(field().value).toBe("0.5");
      expect(savedMark()).toBeNull();
    });
  });
});
