import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, NativeError, type FakeBridge } from "../test/fake-bridge";
import {
  Channel,
  invoke,
  isCallbackRegistered,
  listen,
  openUrl,
  Resource,
  runCallback,
  transformCallback,
} from "./bridge";

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
});

afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
});

describe("invoke", () => {
  it("posts the command and its arguments as one JSON text", async () => {
    await invoke("list_workspaces");
    await invoke("set_price", { endpoint: "anthropic/messages", usd: 0.04 });
    expect(fake.posted.map((p) => p.text)).toEqual([
      '{"cmd":"list_workspaces","args":{}}',
      '{"cmd":"set_price","args":{"endpoint":"anthropic/messages","usd":0.04}}',
    ]);
  });

  it("resolves with the parsed reply, and with null for a reply of nothing", async () => {
    fake.respond = (cmd) => (cmd === "list" ? [{ id: 1, name: "A" }] : null);
    await expect(invoke("list")).resolves.toEqual([{ id: 1, name: "A" }]);
    await expect(invoke("other")).resolves.toBeNull();
  });

  it("rejects with the native side's plain error text, never an Error", async () => {
    fake.respond = () => {
      throw new NativeError("DB lock poisoned");
    };
    const error = await invoke("cost_summary").catch((e: unknown) => e);
    expect(error).toBe("DB lock poisoned");
    expect(typeof error).toBe("string");
  });

  it("rejects with a text when the reply is not JSON", async () => {
    window.webkit!.messageHandlers!.korvanta!.postMessage = () => Promise.resolve("{not json");
    const error = await invoke("cost_summary").catch((e: unknown) => e);
    expect(typeof error).toBe("string");
  });

  it("rejects with a text when the native handler is missing", async () => {
    fake.uninstall();
    const error = await invoke("cost_summary").catch((e: unknown) => e);
    expect(typeof error).toBe("string");
  });
});

describe("callbacks", () => {
  it("runs a registered function each time, and a single-call one only once", () => {
    const every = vi.fn();
    const single = vi.fn();
    const everyId = transformCallback(every);
    const singleId = transformCallback(single, true);
    runCallback(everyId, 1);
    runCallback(everyId, 2);
    runCallback(singleId, "a");
    runCallback(singleId, "b");
    expect(every.mock.calls).toEqual([[1], [2]]);
    expect(single.mock.calls).toEqual([["a"]]);
    expect(isCallbackRegistered(singleId)).toBe(false);
  });

  it("ignores a call for an id that was never registered", () => {
    expect(() => runCallback(987654, null)).not.toThrow();
  });
});

describe("Channel", () => {
  it("is written as its callback id inside an argument object", async () => {
    const channel = new Channel();
    await invoke("plugin:updater|download_and_install", { onEvent: channel, rid: 3 });
    expect(fake.posted[0].text).toBe(
      `{"cmd":"plugin:updater|download_and_install","args":{"onEvent":"__CHANNEL__:${channel.id}","rid":3}}`,
    );
  });

  it("delivers messages 1, 0, 2 in index order and ends at the end marker", () => {
    const got: string[] = [];
    const channel = new Channel<string>((m) => got.push(m));
    runCallback(channel.id, { index: 1, message: "one" });
    expect(got).toEqual([]);
    runCallback(channel.id, { index: 0, message: "zero" });
    runCallback(channel.id, { index: 2, message: "two" });
    expect(got).toEqual(["zero", "one", "two"]);
    expect(isCallbackRegistered(channel.id)).toBe(true);
    runCallback(channel.id, { index: 3, end: true });
    expect(isCallbackRegistered(channel.id)).toBe(false);
    runCallback(channel.id, { index: 3, message: "late" });
    expect(got).toEqual(["zero", "one", "two"]);
  });

  it("keeps an early end marker until every message before it has been delivered", () => {
    const got: string[] = [];
    const channel = new Channel<string>((m) => got.push(m));
    runCallback(channel.id, { index: 1, message: "one" });
    runCallback(channel.id, { index: 0, message: "zero" });
    runCallback(channel.id, { index: 3, end: true });
    expect(isCallbackRegistered(channel.id)).toBe(true);
    runCallback(channel.id, { index: 2, message: "two" });
    expect(got).toEqual(["zero", "one", "two"]);
    expect(isCallbackRegistered(channel.id)).toBe(false);
  });

  it("goes on delivering after a handler fails, and raises the failure separately", () => {
    vi.useFakeTimers();
    const got: number[] = [];
    const channel = new Channel<number>((m) => {
      got.push(m);
      if (m === 0) throw new Error("handler failed");
    });
    runCallback(channel.id, { index: 1, message: 1 });
    expect(() => runCallback(channel.id, { index: 0, message: 0 })).not.toThrow();
    runCallback(channel.id, { index: 2, message: 2 });
    expect(got).toEqual([0, 1, 2]);
    expect(() => vi.runAllTimers()).toThrow("handler failed");
  });

  it("drops messages while it has no handler", () => {
    const channel = new Channel<string>();
    runCallback(channel.id, { index: 0, message: "dropped" });
    const got: string[] = [];
    channel.onmessage = (m) => got.push(m);
    runCallback(channel.id, { index: 1, message: "kept" });
    expect(got).toEqual(["kept"]);
  });
});

describe("Resource", () => {
  it("closes through the resources plugin with its rid", async () => {
    await new Resource(42).close();
    expect(fake.posted[0].text).toBe('{"cmd":"plugin:resources|close","args":{"rid":42}}');
  });
});

describe("openUrl", () => {
  it("sends the address to the opener plugin", async () => {
    await openUrl("https://example.com/a");
    expect(fake.posted[0]).toMatchObject({
      cmd: "plugin:opener|open_url",
      args: { url: "https://example.com/a" },
    });
  });
});

describe("listen", () => {
  it("subscribes with the handler's callback id and stops calling it after unlisten", async () => {
    fake.respond = (cmd) => (cmd === "plugin:event|listen" ? 7 : null);
    const handler = vi.fn();
    const unlisten = await listen("ranks-updated", handler);

    const subscribe = fake.posted[0];
    expect(subscribe.cmd).toBe("plugin:event|listen");
    expect(Object.keys(subscribe.args)).toEqual(["event", "target", "handler"]);
    expect(subscribe.args.event).toBe("ranks-updated");
    expect(subscribe.args.target).toEqual({ kind: "Any" });
    const handlerId = subscribe.args.handler as number;

    const event = { event: "ranks-updated", id: 7, payload: null };
    runCallback(handlerId, event);
    expect(handler).toHaveBeenCalledWith(event);

    await unlisten();
    expect(fake.posted[1].text).toBe(
      '{"cmd":"plugin:event|unlisten","args":{"event":"ranks-updated","eventId":7}}',
    );
    runCallback(handlerId, event);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("ends only its own subscription when two handlers listen to one event", async () => {
    let nextEventId = 1;
    fake.respond = (cmd) => (cmd === "plugin:event|listen" ? nextEventId++ : null);
    const first = vi.fn();
    const second = vi.fn();
    const unlistenFirst = await listen("ranks-updated", first);
    await listen("ranks-updated", second);
    const [firstId, secondId] = fake.posted.map((p) => p.args.handler as number);

    await unlistenFirst();
    runCallback(firstId, { event: "ranks-updated", id: 1, payload: null });
    runCallback(secondId, { event: "ranks-updated", id: 2, payload: null });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("removes the handler's registration when the subscription is refused", async () => {
    fake.respond = () => {
      throw new NativeError("Command plugin:event|listen not allowed by ACL");
    };
    const error = await listen("ranks-updated", () => {}).catch((e: unknown) => e);
    expect(error).toBe("Command plugin:event|listen not allowed by ACL");
    const handlerId = fake.posted[0].args.handler as number;
    expect(isCallbackRegistered(handlerId)).toBe(false);
  });
});
