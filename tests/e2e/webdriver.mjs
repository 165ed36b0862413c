// The few W3C WebDriver calls the end-to-end test needs, over plain fetch: a session that
// starts the application through WebKitWebDriver, scripts run in the page, a reload, a
// screenshot and the end of the session.

const kRequestTimeoutMs = 20_000;

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    const detail = value && typeof value === "object" ? `${value.error}: ${value.message}` : "";
    super(`WebDriver ${method} ${path} answered ${status}${detail ? ` (${detail})` : ""}`);
    this.name = "WebDriverError";
    this.value = value;
  }
}

async function request(baseUrl, method, path, body) {
  const response = await fetch(`${baseUrl}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(kRequestTimeoutMs),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = text === "" ? {} : JSON.parse(text);
  } catch {
    throw new WebDriverError(method, path, response.status, {
      error: "unreadable reply",
      message: text.slice(0, 200),
    });
  }
  if (!response.ok) {
    throw new WebDriverError(method, path, response.status, parsed.value);
  }
  return parsed.value;
}

// The key that names an element in WebDriver's replies.
const kElementKey = "element-6066-11e4-a52e-4f735466cecf";

export class Session {
  constructor(baseUrl, id) {
    this.baseUrl = baseUrl;
    this.id = id;
  }

  // Starts `binary` with `args` through the driver; browserName must be the name that the
  // application gives WebKit for automation.
  static start(baseUrl, { browserName, binary, args }) {
    return Session.#create(baseUrl, browserName, { binary, args });
  }

  // Drives a program that already runs with automation allowed, through the inspector
  // server at `targetAddress` ("127.0.0.1:PORT", the WEBKIT_INSPECTOR_SERVER that the driver
  // gave the program when it started it): the driver connects to it and starts nothing.
  static attach(baseUrl, { browserName, targetAddress }) {
    return Session.#create(baseUrl, browserName, { targetAddress });
  }

  static async #create(baseUrl, browserName, browserOptions) {
    const value = await request(baseUrl, "POST", "/session", {
      capabilities: {
        alwaysMatch: {
          browserName,
          "webkitgtk:browserOptions": browserOptions,
        },
      },
    });
    if (!value || typeof value.sessionId !== "string") {
      throw new Error(`WebDriver gave no session id: ${JSON.stringify(value)}`);
    }
    const session = new Session(baseUrl, value.sessionId);
    session.capabilities = value.capabilities;
    return session;
  }

  command(method, path, body) {
    return request(this.baseUrl, method, `/session/${this.id}${path}`, body);
  }

  setScriptTimeout(ms) {
    return this.command("POST", "/timeouts", { script: ms });
  }

  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  executeAsync(script, args = []) {
    return this.command("POST", "/execute/async", { script, args });
  }

  // Loads `url` and returns when it has loaded.
  navigate(url) {
    return this.command("POST", "/url", { url });
  }

  // Reloads the page and returns when the reloaded page has loaded.
  refresh() {
    return this.command("POST", "/refresh", {});
  }

  // The first element that a CSS selector or an XPath expression finds.
  async find(selector) {
    const using = selector.startsWith("/") ? "xpath" : "css selector";
    const found = await this.command("POST", "/element", { using, value: selector });
    return found[kElementKey];
  }

  async click(selector) {
    const element = await this.find(selector);
    await this.command("POST", `/element/${element}/click`, {});
  }

  // Types `text` into the element after clearing it.
  async type(selector, text) {
    const element = await this.find(selector);
    await this.command("POST", `/element/${element}/clear`, {});
    await this.command("POST", `/element/${element}/value`, { text });
  }

  async screenshot() {
    const base64 = await this.command("GET", "/screenshot");
    return Buffer.from(base64, "base64");
  }

  delete() {
    return request(this.baseUrl, "DELETE", `/session/${this.id}`);
  }
}

// Runs the body of an async function in the page and reports how its promise settled,
// keeping what a rejection was: `{ok: true, value}` or `{ok: false, type, isError, text}`
// where `text` is the rejection itself when it is a string, else its message.
export async function inPage(session, body, args = []) {
  const script = `
    const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    (async function () { ${body} }).apply(null, args).then(
      (value) => done({ ok: true, value: value === undefined ? null : value }),
      (reason) => done({
        ok: false,
        type: typeof reason,
        isError: reason instanceof Error,
        text: typeof reason === "string" ? reason : String(reason && reason.message),
      }));`;
  return session.executeAsync(script, args);
}
