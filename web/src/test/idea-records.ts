// Idea lists as the keyword-ideas commands return them, for component tests.

import type { Idea, IdeaList, IdeaListSummary } from "../types/records";

/** An idea; the number of words follows from the keyword. */
export function idea(keyword: string, hits = 1): Idea {
  return { keyword, hits, best_position: 0, words: keyword.split(" ").length };
}

export function ideaList(overrides: Partial<IdeaList> = {}): IdeaList {
  return {
    id: 1,
    seed: "cat toys",
    location_code: 2840,
    language_code: "en",
    deep: true,
    source: "youtube",
    ideas: [],
    queries: 31,
    failed_queries: 0,
    cost_usd: 0,
    created_at: new Date().toISOString(),
    source_url: null,
    ...overrides,
  };
}

export function ideaListSummary(overrides: Partial<IdeaListSummary> = {}): IdeaListSummary {
  return {
    id: 1,
    seed: "cat toys",
    location_code: 2840,
    deep: true,
    source: "youtube",
    idea_count: 0,
    created_at: new Date().toISOString(),
    ...overrides,
  };
}
