// Records as commands return them, for component tests: every field set,
// with only what a test cares about given.

import type { KeywordOverview, RankSummary, Workspace } from "../types/records";

export function overviewRow(overrides: Partial<KeywordOverview> = {}): KeywordOverview {
  return {
    id: 1,
    keyword: "podcast mic",
    location_code: 2840,
    language_code: "en",
    own_rank: null,
    own_title: null,
    prev_own_rank: null,
    has_prev: false,
    competitor_rank: null,
    competitor_title: null,
    competitor_channel: null,
    last_checked_at: null,
    pending: false,
    last_error: null,
    ...overrides,
  };
}

export function workspace(id: number, name: string, overrides: Partial<Workspace> = {}): Workspace {
  return {
    id,
    name,
    channel_url: null,
    channel_warning: null,
    created_at: "2026-03-01T12:00:00Z",
    ...overrides,
  };
}

export function rankSummary(overrides: Partial<RankSummary> = {}): RankSummary {
  return {
    checked: 0,
    ranking: 0,
    top3: 0,
    top10: 0,
    avg_rank: null,
    compared_days: null,
    improved: 0,
    declined: 0,
    competitor_ahead: 0,
    winners: [],
    losers: [],
    ...overrides,
  };
}
