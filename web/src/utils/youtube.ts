// Addresses on the public YouTube web origin that the pages show or link to.

export const youtubeOrigin = "https://www.youtube.com";
export const youtubeDomain = "youtube.com";

/** The watch page of a video. */
export function watchUrl(videoId: string): string {
  return `${youtubeOrigin}/watch?v=${encodeURIComponent(videoId)}`;
}

/**
 * The link of a search result: the provider's `url` when it is an https
 * address on YouTube's own host, otherwise the watch page of `videoId`.
 */
export function resultWatchUrl(url: string | null | undefined, videoId: string): string {
  if (url) {
    try {
      const parsed = new URL(url);
      const host = parsed.hostname.toLowerCase();
      const onYoutube = host === youtubeDomain || host.endsWith(`.${youtubeDomain}`);
      const plain = parsed.port === "" && parsed.username === "" && parsed.password === "";
      if (parsed.protocol === "https:" && onYoutube && plain) return parsed.href;
    } catch {
      // Not an address at all: fall back to the watch page.
    }
  }
  return watchUrl(videoId);
}

/** A canonical channel link shortened for reading: "@handle" or the bare channel ID. */
export function shortChannelLink(url: string): string {
  const prefix = `${youtubeOrigin}/`;
  let rest = url.startsWith(prefix) ? url.slice(prefix.length) : url;
  if (rest !== url && rest.startsWith("channel/")) rest = rest.slice("channel/".length);
  return rest;
}
