// Addresses on the public YouTube web origin that the pages show or link to.

export const youtubeOrigin = "https://www.youtube.com";
export const youtubeDomain = "youtube.com";

/** The watch page of a video. */
export function watchUrl(videoId: string): string {
  return `${youtubeOrigin}/watch?v=${encodeURIComponent(videoId)}`;
}

/** A canonical channel link shortened for reading: "@handle" or the bare channel ID. */
export function shortChannelLink(url: string): string {
  const prefix = `${youtubeOrigin}/`;
  let rest = url.startsWith(prefix) ? url.slice(prefix.length) : url;
  if (rest !== url && rest.startsWith("channel/")) rest = rest.slice("channel/".length);
  return rest;
}
