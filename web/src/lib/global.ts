// Installs the bridge's entry points on the window when the script loads:
// the native side calls `runCallback` through it, and end-to-end tests reach
// `api` and `listen` through it.

import { api, RANKS_UPDATED } from "./api";
import { invoke, listen, runCallback, transformCallback } from "./bridge";

export const korvantaGlobal = Object.freeze({
  runCallback,
  invoke,
  transformCallback,
  api,
  listen,
  RANKS_UPDATED,
});

declare global {
  interface Window {
    __KORVANTA__: typeof korvantaGlobal;
  }
}

window.__KORVANTA__ = korvantaGlobal;
