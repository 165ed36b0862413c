import { runCallback } from "../lib/bridge";

// A stand-in for WebKit's "korvanta" message handler: records every posted
// text and answers through a replaceable responder, as the native side would
// (a JSON text on success, an Error whose message is the text on failure).

export interface PostedCall {
  cmd: string;
  args: Record<string, unknown>;
  text: string;
}

export type Responder = (cmd: string, args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  posted: PostedCall[];
  respond: Responder;
  commands(): string[];
  uninstall(): void;
}

/** A responder's way to fail a call as the native side does. */
export class NativeError extends Error {}

export function installFakeBridge(respond: Responder = () => null): FakeBridge {
  const fake: FakeBridge = {
    posted: [],
    respond,
    commands: () => fake.posted.map((p) => p.cmd),
    uninstall: () => {
      delete window.webkit;
    },
  };
  window.webkit = {
    messageHandlers: {
      korvanta: {
        postMessage(text: string): Promise<unknown> {
          const { cmd, args } = JSON.parse(text) as { cmd: string; args: Record<string, unknown> };
          fake.posted.push({ cmd, args, text });
          return new Promise((resolve, reject) => {
            try {
              const value = fake.respond(cmd, args);
              if (value instanceof Promise) {
                value.then((v) => resolve(JSON.stringify(v ?? null)), reject);
              } else {
                resolve(JSON.stringify(value ?? null));
              }
            } catch (e) {
              reject(e);
            }
          });
        },
      },
    },
  };
  return fake;
}

// How many messages each channel has been sent so far, for the next index.
const channelsSent = new Map<number, number>();

/**
 * Plays the native side of a channel passed as an argument
 * ("__CHANNEL__:<id>"): sends `messages` with their indexes, in order, and
 * then the end marker when `end` is set.
 */
export function sendOnChannel(channelArg: unknown, messages: unknown[], end = false): void {
  const text = String(channelArg);
  const prefix = "__CHANNEL__:";
  if (!text.startsWith(prefix)) throw new Error(`not a channel: ${text}`);
  const id = Number(text.slice(prefix.length));
  const sent = channelsSent.get(id) ?? 0;
  messages.forEach((message, i) => runCallback(id, { index: sent + i, message }));
  channelsSent.set(id, sent + messages.length);
  if (end) runCallback(id, { index: sent + messages.length, end: true });
}
