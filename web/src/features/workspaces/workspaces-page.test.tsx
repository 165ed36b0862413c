import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { mount, press, settle, submit, type, type Mounted } from "../../test/dom";
import type { Workspace } from "../../types/records";
import { WorkspacesPage } from "./workspaces-page";

let fake: FakeBridge;
let page: Mounted | null = null;
let list: Workspace[];

const ws = (id: number, name: string, channel_url: string | null = null, channel_warning: string | null = null): Workspace => ({
  id,
  name,
  channel_url,
  channel_warning,
  created_at: "2026-03-01T12:00:00Z",
});

beforeEach(() => {
  list = [];
  fake = installFakeBridge((cmd) => (cmd === "list_workspaces" ? list : null));
});
afterEach(() => {
  page?.unmount();
  page = null;
  fake.uninstall();
});

const rows = () => page!.all("tbody tr");

describe("WorkspacesPage", () => {
  it("shows No workspaces yet. and no table on a first visit", async () => {
    page = await mount(<WorkspacesPage />);
    expect(page.q("h1")?.textContent).toBe("Workspaces");
    expect(page.container.textContent).toContain("No workspaces yet.");
    expect(page.q("table")).toBeNull();
    expect(page.q("p.hint")?.textContent).toBe(
      "Use the link that starts with youtube.com/@… (or paste just the @handle). Old /user/ and /c/ links can't be matched.",
    );
  });

  it("adds a workspace with its link, empties the inputs and shows the stored canonical link", async () => {
    page = await mount(<WorkspacesPage />);
    const [nameInput, linkInput] = page.all<HTMLInputElement>("form.toolbar input");
    await type(nameInput, "Podcast Co");
    await type(linkInput, "@PodcastCo");
    list = [ws(1, "Podcast Co", "https://www.youtube.com/@PodcastCo")];
    await submit(page.q<HTMLFormElement>("form.toolbar")!);
    expect(fake.posted[1].text).toBe(
      '{"cmd":"create_workspace","args":{"name":"Podcast Co","channelUrl":"@PodcastCo"}}',
    );
    expect(nameInput.value).toBe("");
    expect(linkInput.value).toBe("");
    expect(rows()[0].querySelector("td.title")?.textContent).toBe("Podcast Co");
    expect(rows()[0].querySelector(".mono")?.textContent).toBe("https://www.youtube.com/@PodcastCo");
  });

  it("sends a missing link as null and shows a dash for it", async () => {
    page = await mount(<WorkspacesPage />);
    await type(page.all<HTMLInputElement>("form.toolbar input")[0], "Solo");
    list = [ws(2, "Solo")];
    await submit(page.q<HTMLFormElement>("form.toolbar")!);
    expect(fake.posted[1].args).toEqual({ name: "Solo", channelUrl: null });
    expect(rows()[0].querySelector(".mono")?.textContent).toBe("—");
  });

  it("shows a refused add under the form and keeps the typed text", async () => {
    page = await mount(<WorkspacesPage />);
    const [nameInput, linkInput] = page.all<HTMLInputElement>("form.toolbar input");
    await type(nameInput, "Old");
    await type(linkInput, "youtube.com/user/old");
    fake.respond = (cmd) => {
      if (cmd === "create_workspace") throw new NativeError("Enter a YouTube channel link, an @handle, or a channel ID starting with UC.");
      return list;
    };
    await submit(page.q<HTMLFormElement>("form.toolbar")!);
    expect(page.q("p.error")?.textContent).toBe(
      "Enter a YouTube channel link, an @handle, or a channel ID starting with UC.",
    );
    expect(nameInput.value).toBe("Old");
    expect(linkInput.value).toBe("youtube.com/user/old");
  });

  it("shows a failed load's text", async () => {
    fake.respond = () => {
      throw new NativeError("DB lock poisoned");
    };
    page = await mount(<WorkspacesPage />);
    expect(page.q("p.error")?.textContent).toBe("DB lock poisoned");
  });

  it("shows a stored link's warning with Fix link, and saving a correct link reloads the list", async () => {
    list = [ws(3, "Legacy", "https://www.youtube.com/user/legacy", "Old /user/ links can't be matched.")];
    page = await mount(<WorkspacesPage />);
    expect(rows()[0].querySelector(".warn")?.textContent).toBe("⚠ Old /user/ links can't be matched.");
    await press(page.container, "Fix link");
    const edit = page.q("tr.detail-row form.stack")!;
    const [nameInput, linkInput] = [...edit.querySelectorAll<HTMLInputElement>("input")];
    expect(nameInput.value).toBe("Legacy");
    expect(linkInput.value).toBe("https://www.youtube.com/user/legacy");
    await type(linkInput, "@legacy");
    list = [ws(3, "Legacy", "https://www.youtube.com/@legacy")];
    await submit(edit as HTMLFormElement);
    expect(fake.posted.find((p) => p.cmd === "update_workspace")?.args).toEqual({
      id: 3,
      name: "Legacy",
      channelUrl: "@legacy",
    });
    expect(page.q("tr.detail-row")).toBeNull();
    expect(rows()[0].querySelector(".warn")).toBeNull();
    expect(page.container.textContent).toContain("Edit");
  });

  it("keeps the edit row open with the failure's text", async () => {
    list = [ws(3, "A")];
    page = await mount(<WorkspacesPage />);
    await press(page.container, "Edit");
    fake.respond = (cmd) => {
      if (cmd === "update_workspace") throw new NativeError("Workspace name is required");
      return list;
    };
    await submit(page.q<HTMLFormElement>("tr.detail-row form")!);
    expect(page.q("tr.detail-row p.error")?.textContent).toBe("Workspace name is required");
  });

  it("names what a deletion removes, enabling Delete workspace only once the counts arrived", async () => {
    list = [ws(4, "Client")];
    let answerUsage: (v: unknown) => void = () => {};
    fake.respond = (cmd) => {
      if (cmd === "workspace_usage") return new Promise((r) => (answerUsage = r));
      return list;
    };
    page = await mount(<WorkspacesPage />);
    await press(page.container, "Delete");
    const deleteButton = () => page!.q<HTMLButtonElement>("button.danger.solid")!;
    expect(page.q("tr.detail-row strong")?.textContent).toBe("Delete “Client”?");
    expect(page.q("tr.detail-row .hint")?.textContent).toBe("Checking what this workspace contains…");
    expect(deleteButton().disabled).toBe(true);
    answerUsage({ keywords: 1, videos: 0, checks: 3 });
    await settle();
    expect(deleteButton().disabled).toBe(false);
  });

  it("deletes after the counts arrive and reloads", async () => {
    list = [ws(4, "Client"), ws(5, "Other")];
    fake.respond = (cmd) => (cmd === "workspace_usage" ? { keywords: 1, videos: 0, checks: 3 } : cmd === "list_workspaces" ? list : null);
    page = await mount(<WorkspacesPage />);
    await press(page.container, "Delete");
    expect(page.q("tr.detail-row .hint")?.textContent).toBe(
      'This permanently deletes 1 keyword, 0 tracked videos and 3 rank checks of history. It can\'t be undone. API costs already spent stay on the API costs page under "No workspace".',
    );
    list = [ws(5, "Other")];
    await press(page.container, "Delete workspace");
    expect(fake.posted.find((p) => p.cmd === "delete_workspace")?.args).toEqual({ id: 4 });
    expect(rows().map((r) => r.querySelector("td.title")?.textContent)).toEqual(["Other"]);
  });

  it("moves the special mode: Delete on one row closes another row's edit and drops its typed values", async () => {
    list = [ws(1, "A"), ws(2, "B")];
    fake.respond = (cmd) => (cmd === "workspace_usage" ? { keywords: 0, videos: 0, checks: 0 } : list);
    page = await mount(<WorkspacesPage />);
    await press(page.container, "Edit", 0);
    await type(page.q<HTMLInputElement>("tr.detail-row input")!, "changed");
    await press(page.container, "Delete", 0);
    expect(page.all("tr.detail-row")).toHaveLength(1);
    expect(page.q("tr.detail-row strong")?.textContent).toBe("Delete “B”?");
    await press(page.container, "Cancel");
    await press(page.container, "Edit", 0);
    expect(page.q<HTMLInputElement>("tr.detail-row input")!.value).toBe("A");
  });
});
