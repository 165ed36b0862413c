import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, NativeError, type FakeBridge } from "../test/fake-bridge";
import { installLinkHandler } from "./links";

let fake: FakeBridge;
let remove: () => void;
let container: HTMLDivElement;

beforeEach(() => {
  fake = installFakeBridge();
  remove = installLinkHandler(document);
  container = document.createElement("div");
  document.body.appendChild(container);
});

afterEach(() => {
  remove();
  container.remove();
  fake.uninstall();
  vi.restoreAllMocks();
});

function link(href: string, target?: string): HTMLAnchorElement {
  const a = document.createElement("a");
  a.setAttribute("href", href);
  if (target) a.setAttribute("target", target);
  a.textContent = "link";
  container.appendChild(a);
  return a;
}

// Returns whether the click kept its default action.
function click(element: Element): boolean {
  return element.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the link handler", () => {
  it.each([
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42", "_blank"],
    ["http://example.com/page", undefined],
    ["HTTPS://EXAMPLE.COM/", undefined],
    ["mailto:support@example.com?subject=Korvanta%20support", undefined],
    ["tel:+15551234567", undefined],
  ])("sends %s to the default handler once and keeps the page where it is", async (href, target) => {
    const kept = click(link(href, target));
    await flush();
    expect(kept).toBe(false);
    expect(fake.commands()).toEqual(["plugin:opener|open_url"]);
    expect(fake.posted[0].args).toEqual({ url: new URL(href).href });
  });

  it.each([
    ["javascript:alert(1)"],
    ["file:///etc/passwd"],
    ["data:text/html,<b>x</b>"],
    ["/index.html"],
    ["#top"],
    ["other-page.html"],
    [`${window.location.origin}/elsewhere`],
  ])("stops %s and sends nothing", async (href) => {
    const kept = click(link(href));
    await flush();
    expect(kept).toBe(false);
    expect(fake.posted).toEqual([]);
  });

  it("handles a click on text inside a link like a click on the link", async () => {
    const a = link("https://example.com/");
    const inner = document.createElement("span");
    inner.textContent = "inner";
    a.appendChild(inner);
    const kept = click(inner);
    await flush();
    expect(kept).toBe(false);
    expect(fake.posted[0].args).toEqual({ url: "https://example.com/" });
  });

  it("leaves clicks outside links alone", async () => {
    const button = document.createElement("button");
    container.appendChild(button);
    const anchorWithoutHref = document.createElement("a");
    container.appendChild(anchorWithoutHref);
    expect(click(button)).toBe(true);
    expect(click(anchorWithoutHref)).toBe(true);
    await flush();
    expect(fake.posted).toEqual([]);
  });

  it("only writes a link that cannot be opened to the console", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.respond = () => {
      throw new NativeError("Not allowed to open url");
    };
    click(link("https://example.com/"));
    await flush();
    expect(logged).toHaveBeenCalledWith("Couldn't open link", "Not allowed to open url");
  });
});
