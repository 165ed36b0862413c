// The document's link handler. Links never navigate the page's own web view:
// http, https, mailto and tel links to other places go to the system's
// default handler through the opener; every other link (the page's own
// addresses, javascript:, file: and any other scheme) is stopped and
// ignored.

import { openUrl } from "../lib/bridge";

const EXTERNAL_SCHEME = /^(https?|mailto|tel):/i;

function ownOrigin(doc: Document): string | null {
  const origin = doc.defaultView?.location.origin;
  return origin && origin !== "null" ? origin : null;
}

/** Whether a resolved link address may be handed to the default handler. */
export function isExternalAddress(address: string, origin: string | null): boolean {
  if (!EXTERNAL_SCHEME.test(address)) return false;
  return origin === null || !address.startsWith(origin);
}

export function handleLinkClick(event: MouseEvent, open: (url: string) => Promise<void> = openUrl) {
  const start = event.target;
  const element = start instanceof Element ? start : start instanceof Node ? start.parentElement : null;
  const link = element?.closest("a[href]");
  if (!link) return;

  const doc = link.ownerDocument;
  let address: string;
  try {
    address = new URL(link.getAttribute("href") ?? "", doc.baseURI).href;
  } catch {
    event.preventDefault();
    return;
  }

  event.preventDefault();
  if (!isExternalAddress(address, ownOrigin(doc))) return;
  open(address).catch((e: unknown) => {
    console.error("Couldn't open link", e);
  });
}

/** Installs the handler on the document; returns the function that removes it. */
export function installLinkHandler(doc: Document = document): () => void {
  const listener = (event: MouseEvent) => handleLinkClick(event);
  doc.addEventListener("click", listener);
  return () => doc.removeEventListener("click", listener);
}
