import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { click, deferred, mount, press, settle, submit, type, type Mounted } from "../../test/dom";
import type { CompetitorChannel } from "../../types/records";
import { CompetitorChannelsCard } from "./competitor-channels-card";

let fake: FakeBridge;
let view: Mounted | null = null;
let lists: Record<number, CompetitorChannel[]>;

beforeEach(() => {
  lists = { 1: [], 2: [] };
  fake = installFakeBridge((cmd, args) =>
    cmd === "list_competitor_channels" ? lists[args.workspaceId as number] : null,
  );
});
afterEach(() => {
  view?.unmount();
  view = null;
  fake.uninstall();
});

const rival = (id: number, channel_url: string, label: string | null = null): CompetitorChannel => ({
  id,
  channel_url,
  label,
});
const inputs = () => view!.all<HTMLInputElement>("form.toolbar.tight input");
const form = () => view!.q<HTMLFormElement>("form.toolbar.tight")!;

describe("CompetitorChannelsCard", () => {
  it("shows the heading, hint and form and nothing below for a workspace without competitors", async () => {
    view = await mount(<CompetitorChannelsCard workspaceId={1} onChange={() => {}} />);
    const card = view.q("#competitor-channels.card.stack")!;
    expect(card.querySelector("h2")?.textContent).toBe("Competitor channels");
    expect(card.lastElementChild?.tagName).toBe("FORM");
    expect(inputs().map((i) => i.placeholder)).toEqual(["Channel link or @handle", "Name (optional)"]);
    expect(fake.posted[0].text).toBe('{"cmd":"list_competitor_channels","args":{"workspaceId":1}}');
  });

  it("shows names and shortened links that point to the full channel link", async () => {
    lists[1] = [
      rival(1, "https://www.youtube.com/@RivalCo", "Rival"),
      rival(2, "https://www.youtube.com/channel/UC1234567890abcdefghijkl"),
      rival(3, "https://example.com/other"),
    ];
    view = await mount(<CompetitorChannelsCard workspaceId={1} onChange={() => {}} />);
    const items = view.all("ul.plain li");
    expect(items[0].querySelector(".tag.comp")?.textContent).toBe("Competitor");
    expect(items[0].querySelector(".grow strong")?.textContent).toBe("Rival ");
    const a = items[0].querySelector("a.mono")!;
    expect([a.textContent, a.getAttribute("href"), a.getAttribute("target"), a.getAttribute("rel")]).toEqual([
      "@RivalCo",
      "https://www.youtube.com/@RivalCo",
      "_blank",
      "noreferrer",
    ]);
    expect(items[1].querySelector("strong")).toBeNull();
    expect(items[1].querySelector("a")?.textContent).toBe("UC1234567890abcdefghijkl");
    expect(items[2].querySelector("a")?.textContent).toBe("https://example.com/other");
  });

  it("adds a channel as typed with no name as null, empties the inputs, reloads the list and the page", async () => {
    const onChange = vi.fn();
    view = await mount(<CompetitorChannelsCard workspaceId={1} onChange={onChange} />);
    await type(inputs()[0], " @RivalCo ");
    lists[1] = [rival(1, "https://www.youtube.com/@RivalCo")];
    await submit(form());
    expect(fake.posted[1].text).toBe(
      '{"cmd":"add_competitor_channel","args":{"workspaceId":1,"input":" @RivalCo ","label":null}}',
    );
    expect(inputs().map((i) => i.value)).toEqual(["", ""]);
    expect(view.all("ul.plain li")).toHaveLength(1);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("sends nothing with an empty link, and shows a refusal keeping the typed text", async () => {
    const onChange = vi.fn();
    view = await mount(<CompetitorChannelsCard workspaceId={1} onChange={onChange} />);
    await submit(form());
    expect(fake.commands()).toEqual(["list_competitor_channels"]);
    fake.respond = () => {
      throw new NativeError("Enter the competitor's channel link or @handle.");
    };
    await type(inputs()[0], "   ");
    await type(inputs()[1], "Rival");
    await submit(form());
    expect(view.q("p.error")?.textContent).toBe("Enter the competitor's channel link or @handle.");
    expect(inputs().map((i) => i.value)).toEqual(["   ", "Rival"]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("asks before removing: Cancel sends nothing, a second row moves the wait, Remove deletes", async () => {
    lists[1] = [rival(1, "https://www.youtube.com/@a"), rival(2, "https://www.youtube.com/@b")];
    const onChange = vi.fn();
    view = await mount(<CompetitorChannelsCard workspaceId={1} onChange={onChange} />);
    await press(view.container, "Remove", 0);
    expect(view.all(".row-actions")).toHaveLength(1);
    await press(view.container, "Cancel");
    expect(view.q(".row-actions")).toBeNull();
    await press(view.container, "Remove", 0);
    await press(view.container, "Remove", 1);
    const waiting = view.all("ul.plain li").map((li) => li.querySelector(".row-actions") !== null);
    expect(waiting).toEqual([false, true]);
    lists[1] = [lists[1][0]];
    await click(view.q("button.danger.small")!);
    expect(fake.posted.find((p) => p.cmd === "delete_competitor_channel")?.args).toEqual({ id: 2 });
    expect(view.all("ul.plain li")).toHaveLength(1);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("keeps the row waiting with the message when the removal fails", async () => {
    lists[1] = [rival(1, "https://www.youtube.com/@a")];
    view = await mount(<CompetitorChannelsCard workspaceId={1} onChange={() => {}} />);
    await press(view.container, "Remove");
    fake.respond = () => {
      throw new NativeError("DB lock poisoned");
    };
    await click(view.q("button.danger.small")!);
    expect(view.q("p.error")?.textContent).toBe("DB lock poisoned");
    expect(view.q(".row-actions")).not.toBeNull();
  });

  it("on a workspace change shows the other list, ends the wait and the error, keeps the typed text", async () => {
    lists[1] = [rival(1, "https://www.youtube.com/@a")];
    lists[2] = [rival(5, "https://www.youtube.com/@z")];
    view = await mount(<CompetitorChannelsCard workspaceId={1} onChange={() => {}} />);
    await press(view.container, "Remove");
    await type(inputs()[0], "@typed");
    fake.respond = (cmd, args) => {
      if (cmd === "add_competitor_channel") throw new NativeError("That channel is already in the list.");
      return lists[args.workspaceId as number];
    };
    await submit(form());
    expect(view.q("p.error")).not.toBeNull();
    await view.rerender(<CompetitorChannelsCard workspaceId={2} onChange={() => {}} />);
    await settle();
    expect(view.q("a")?.textContent).toBe("@z");
    expect(view.q(".row-actions")).toBeNull();
    expect(view.q("p.error")).toBeNull();
    expect(inputs()[0].value).toBe("@typed");
  });

  it("never shows a list that answers late for the workspace left", async () => {
    const late = deferred<CompetitorChannel[]>();
    fake.respond = (_cmd, args) => (args.workspaceId === 1 ? late.promise : [rival(5, "https://www.youtube.com/@z")]);
    view = await mount(<CompetitorChannelsCard workspaceId={1} onChange={() => {}} />);
    await view.rerender(<CompetitorChannelsCard workspaceId={2} onChange={() => {}} />);
    await settle();
    late.resolve([rival(1, "https://www.youtube.com/@a")]);
    await settle();
    expect(view.all("a").map((a) => a.textContent)).toEqual(["@z"]);
  });
});
