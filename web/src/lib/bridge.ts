// The page-side runtime of the command bridge: carries command calls to the
// native side through WebKit's script message handler "korvanta", keeps the
// page functions that the native side may call back, puts channel messages
// back in order, holds native resource handles and subscribes to events.
//
// Nothing here retries, times out, caches or rewrites a reply or an error:
// what the native side answers is what the caller gets.

/** The message handler that WebKitGTK exposes, registered with a reply. */
interface KorvantaMessageHandler {
  postMessage(text: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { korvanta?: KorvantaMessageHandler } };
  }
}

export type InvokeArgs = Record<string, unknown>;

/** Accepted for the runtime's sake; the application never gives one. */
export interface InvokeOptions {
  headers?: Record<string, string>;
}

// ---------------------------------------------------------------------------
// Callbacks

type Callback = (payload: unknown) => void;

const callbacks = new Map<number, Callback>();
let nextCallbackId = 1;

/**
 * Registers a page function for the native side to call through
 * `runCallback`. With `once` the registration ends after its first call.
 * Returns the callback id.
 */
export function transformCallback<T = unknown>(
  fn?: (payload: T) => void,
  once = false,
): number {
  const id = nextCallbackId++;
  callbacks.set(id, (payload) => {
    if (once) callbacks.delete(id);
    fn?.(payload as T);
  });
  return id;
}

/** Removes a registration; unknown ids are ignored. */
export function unregisterCallback(id: number): void {
  callbacks.delete(id);
}

/**
 * Entry point for the native side: runs the function registered under `id`
 * with `payload`. A call for an id that is no longer registered is dropped.
 */
export function runCallback(id: number, payload: unknown): void {
  const fn = callbacks.get(id);
  if (fn) fn(payload);
}

/** Whether a callback id is currently registered. */
export function isCallbackRegistered(id: number): boolean {
  return callbacks.has(id);
}

// ---------------------------------------------------------------------------
// Invoke

// The rejection value is always a plain string: WebKit hands a native error
// over as an Error whose message is the native side's text.
function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (typeof e === "object" && e !== null && "message" in e) {
    const message = (e as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return String(e);
}

function parseReply(reply: unknown): unknown {
  if (reply === undefined || reply === null) return null;
  if (typeof reply === "string") return JSON.parse(reply);
  return reply;
}

/**
 * Calls a command (or a plugin operation) by name with a JSON argument object.
 * Resolves with the parsed reply; rejects with the native side's error text.
 */
export function invoke<T = unknown>(
  cmd: string,
  args: InvokeArgs = {},
  options?: InvokeOptions,
): Promise<T> {
  void options;
  return new Promise<T>((resolve, reject) => {
    const handler = window.webkit?.messageHandlers?.korvanta;
    if (!handler) {
      reject("The command bridge is not available");
      return;
    }
    let text: string;
    let pending: Promise<unknown>;
    try {
      text = JSON.stringify({ cmd, args });
      pending = Promise.resolve(handler.postMessage(text));
    } catch (e) {
      reject(errorText(e));
      return;
    }
    pending.then(
      (reply) => {
        try {
          resolve(parseReply(reply) as T);
        } catch (e) {
          reject(errorText(e));
        }
      },
      (e) => reject(errorText(e)),
    );
  });
}

// ---------------------------------------------------------------------------
// Channels

type ChannelPayload<T> = { index: number; message: T } | { index: number; end: true };

function rethrowLater(e: unknown): void {
  setTimeout(() => {
    throw e;
  }, 0);
}

/**
 * An ordered stream of messages from the native side. Inside an argument
 * object it is written as "__CHANNEL__:<callback id>". Messages that arrive
 * ahead of their turn wait for the ones before them; the channel ends (and
 * its callback is removed) once every message up to the end marker has been
 * handed to the handler.
 */
export class Channel<T = unknown> {
  readonly id: number;
  #onmessage: (message: T) => void = () => {};
  #nextIndex = 0;
  #held = new Map<number, T>();
  #endIndex: number | undefined = undefined;
  #ended = false;

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.#onmessage = onmessage;
    this.id = transformCallback<ChannelPayload<T>>((payload) => this.#receive(payload));
  }

  set onmessage(handler: (message: T) => void) {
    this.#onmessage = handler;
  }

  get onmessage(): (message: T) => void {
    return this.#onmessage;
  }

  #deliver(message: T): void {
    try {
      this.#onmessage(message);
    } catch (e) {
      // A failing handler must not stop the messages after this one.
      rethrowLater(e);
    }
  }

  #end(): void {
    this.#ended = true;
    this.#held.clear();
    unregisterCallback(this.id);
  }

  #receive(payload: ChannelPayload<T>): void {
    if (this.#ended || typeof payload !== "object" || payload === null) return;
    const index = payload.index;
    if ("end" in payload) {
      if (index === this.#nextIndex) this.#end();
      else this.#endIndex = index;
      return;
    }
    if (index !== this.#nextIndex) {
      this.#held.set(index, payload.message);
      return;
    }
    this.#deliver(payload.message);
    this.#nextIndex += 1;
    while (this.#held.has(this.#nextIndex)) {
      const next = this.#held.get(this.#nextIndex) as T;
      this.#held.delete(this.#nextIndex);
      this.#deliver(next);
      this.#nextIndex += 1;
    }
    if (this.#nextIndex === this.#endIndex) this.#end();
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

// ---------------------------------------------------------------------------
// Resources

/** A handle of an object that lives on the native side. */
export class Resource {
  readonly #rid: number;

  constructor(rid: number) {
    this.#rid = rid;
  }

  get rid(): number {
    return this.#rid;
  }

  close(): Promise<void> {
    return invoke<void>("plugin:resources|close", { rid: this.#rid });
  }
}

// ---------------------------------------------------------------------------
// Opener

/** Hands a link to the system's default browser or mail program. */
export function openUrl(url: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", { url });
}

/** Opens a file with the system's default program for it. */
export function openPath(path: string): Promise<void> {
  return invoke<void>("plugin:opener|open_path", { path });
}

// ---------------------------------------------------------------------------
// Events

export interface KorvantaEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: KorvantaEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

// The page-side event registry: event name → event id → handler's callback id.
const eventListeners = new Map<string, Map<number, number>>();

function forgetListener(event: string, eventId: number): void {
  const byId = eventListeners.get(event);
  const callbackId = byId?.get(eventId);
  if (byId === undefined || callbackId === undefined) return;
  unregisterCallback(callbackId);
  byId.delete(eventId);
  if (byId.size === 0) eventListeners.delete(event);
}

/**
 * Subscribes `handler` to a native event. Resolves with the function that
 * ends the subscription.
 */
export async function listen<T = unknown>(
  event: string,
  handler: EventCallback<T>,
): Promise<UnlistenFn> {
  const callbackId = transformCallback<KorvantaEvent<T>>(handler);
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", {
      event,
      target: { kind: "Any" },
      handler: callbackId,
    });
  } catch (e) {
    unregisterCallback(callbackId);
    throw e;
  }
  let byId = eventListeners.get(event);
  if (!byId) {
    byId = new Map();
    eventListeners.set(event, byId);
  }
  byId.set(eventId, callbackId);
  return () => {
    forgetListener(event, eventId);
    return invoke<void>("plugin:event|unlisten", { event, eventId });
  };
}
