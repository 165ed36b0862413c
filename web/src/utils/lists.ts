// The shared lists of the front end: the paid services under their keys with
// their cost labels, the labels of a cost estimate's source, and the markets
// a search, check, exploration, audit or idea list can be run for.

export const endpointKeys = {
  userData: "appendix/user_data",
  youtubeOrganicLive: "serp/youtube/organic/live/advanced",
  youtubeOrganicTaskPost: "serp/youtube/organic/task_post",
  googleTrendsExploreLive: "keywords_data/google_trends/explore/live",
  youtubeVideoInfoLive: "serp/youtube/video_info/live/advanced",
  youtubeVideoSubtitlesLive: "serp/youtube/video_subtitles/live/advanced",
  anthropicMessages: "anthropic/messages",
  autocompleteLive: "serp/google/autocomplete/live/advanced",
} as const;

export type EndpointKey = keyof typeof endpointKeys;
export type Endpoint = (typeof endpointKeys)[EndpointKey];

/** The service's name on the API costs page, keyed by the endpoint text. */
export const costLabels: Readonly<Record<string, string>> = {
  [endpointKeys.userData]: "Balance check (free)",
  [endpointKeys.youtubeOrganicLive]: "YouTube search (instant)",
  [endpointKeys.youtubeOrganicTaskPost]: "Daily rank checks",
  [endpointKeys.googleTrendsExploreLive]: "Search trend (Google Trends)",
  [endpointKeys.youtubeVideoInfoLive]: "Video details (audit)",
  [endpointKeys.youtubeVideoSubtitlesLive]: "Video transcript (audit)",
  [endpointKeys.anthropicMessages]: "AI suggestions (Anthropic)",
  [endpointKeys.autocompleteLive]: "Keyword ideas fallback (Google suggestions)",
};

/** Where an estimate's unit price came from, keyed by `CostEstimate.source`. */
export const estimateSourceLabels: Readonly<Record<string, string>> = {
  history: "based on your past calls",
  settings: "from your price settings",
  fallback: "rough estimate",
};

export interface Country {
  code: number;
  label: string;
  lang: string;
}

/** The markets, in the order of every country choice; the first is the default. */
export const countries: readonly Country[] = [
  { code: 2840, label: "United States", lang: "en" },
  { code: 2704, label: "Vietnam", lang: "vi" },
  { code: 2826, label: "United Kingdom", lang: "en" },
  { code: 2356, label: "India", lang: "en" },
  { code: 2036, label: "Australia", lang: "en" },
  { code: 2124, label: "Canada", lang: "en" },
];

/** The country's label, or the code itself for a market not in the list. */
export function countryLabel(code: number): string {
  const country = countries.find((c) => c.code === code);
  return country ? country.label : String(code);
}
