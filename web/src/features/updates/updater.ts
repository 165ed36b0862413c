// The page's updater operations, shared by the update banner and the Setup
// page's updates card: read the running version, ask the update feed for a
// newer version, and download, install and restart into it.

import { Channel, invoke, Resource } from "../../lib/bridge";

/** Milliseconds between two checks of the update banner: 6 hours. */
export const updateCheckInterval = 6 * 60 * 60 * 1000;

/** The update check's time limit, in milliseconds. */
export const updateCheckTimeout = 20_000;

/** What the native updater answers to a check that found a newer version. */
export interface UpdateMetadata {
  rid: number;
  available?: boolean;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: Record<string, unknown>;
}

/** One message of the installation's channel. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

/**
 * The fraction downloaded, from 0 to 1, or null while the download has not
 * announced its size.
 */
export type ProgressValue = number | null;

/** An update that the feed offers; its handle lives on the native side. */
export class Update extends Resource {
  readonly available = true;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | undefined;
  readonly body: string | undefined;
  readonly rawJson: Record<string, unknown>;
  #downloaded: Resource | null = null;

  constructor(metadata: UpdateMetadata) {
    super(metadata.rid);
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date ?? undefined;
    this.body = metadata.body ?? undefined;
    this.rawJson = metadata.rawJson ?? {};
  }

  /** Downloads, verifies and installs the update, reporting on `onEvent`. */
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    return invoke<void>("plugin:updater|download_and_install", { onEvent: channel, rid: this.rid });
  }

  /** Downloads the update without installing it. */
  async download(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    const bytesRid = await invoke<number>("plugin:updater|download", {
      onEvent: channel,
      rid: this.rid,
    });
    this.#downloaded = new Resource(bytesRid);
  }

  /** Installs an update that `download` fetched. */
  async install(): Promise<void> {
    if (this.#downloaded === null) throw "Update.install called before Update.download";
    await invoke<void>("plugin:updater|install", {
      updateRid: this.rid,
      bytesRid: this.#downloaded.rid,
    });
    this.#downloaded = null;
  }

  override async close(): Promise<void> {
    await this.#downloaded?.close();
    this.#downloaded = null;
    await super.close();
  }
}

/** The running application's version text. */
export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version", {});
}

/** Asks the update feed for a newer version: the offered update, or null. */
export async function checkForUpdate(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", {
    timeout: updateCheckTimeout,
  });
  return metadata === null ? null : new Update(metadata);
}

/**
 * Turns the download events of one installation into progress values:
 * 0 at the start when the size is known (null when it is not), then the
 * share downloaded, at most 1, and 1 once the download has finished.
 */
export function progressOf(): (event: DownloadEvent) => ProgressValue {
  let total = 0;
  let sum = 0;
  return (event) => {
    switch (event.event) {
      case "Started":
        total = event.data?.contentLength ?? 0;
        sum = 0;
        return total > 0 ? 0 : null;
      case "Progress":
        sum += event.data.chunkLength;
        return total > 0 ? Math.min(sum / total, 1) : null;
      case "Finished":
        return 1;
    }
  };
}

/**
 * Downloads and installs `update`, handing each progress value to
 * `onProgress`, then restarts the application. Rejects with the failing
 * call's message; nothing is retried.
 */
export async function installUpdate(
  update: Update,
  onProgress: (value: ProgressValue) => void,
): Promise<void> {
  const progress = progressOf();
  await update.downloadAndInstall((event) => onProgress(progress(event)));
  await invoke<void>("plugin:process|restart", {});
}

/** A progress value in whole percent, halves upward. */
export function percent(value: number): number {
  const nearest = Math.round(value * 100);
  // The value is a quotient of whole byte counts. One that is exactly a half
  // percent is the very number that half divides out to, although its product
  // with 100 can fall just below the half (0.575 × 100 is 57.49999…): that
  // case rounds up here. Any other value stays on its own side of the half.
  return value === (2 * nearest + 1) / 200 ? nearest + 1 : nearest;
}
