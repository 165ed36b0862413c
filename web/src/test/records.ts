// Records as commands return them, for component tests: every field set,
// with only what a test cares about given.

import type {
  Difficulty,
  Exploration,
  ExplorationSummary,
  KeywordOverview,
  RankSummary,
  Workspace,
  YoutubeResult,
} from "../types/records";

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

export function youtubeResult(rank: number, overrides: Partial<YoutubeResult> = {}): YoutubeResult {
  const videoId = `video${String(rank).padStart(6, "0")}`;
  return {
    rank,
    video_id: videoId,
    title: `Video ${rank}`,
    url: `https://www.youtube.com/watch?v=${videoId}`,
    channel_id: null,
    channel_name: null,
    channel_url: null,
    views_count: null,
    publication_date: null,
    timestamp: null,
    duration: null,
    duration_seconds: null,
    is_shorts: false,
    ...overrides,
  };
}

export function difficulty(overrides: Partial<Difficulty> = {}): Difficulty {
  return {
    score: 47,
    label: "Medium",
    median_views: 15300,
    titles_matching: 4,
    unique_channels: 9,
    older_than_2y: 2,
    shorts: 1,
    sample_size: 10,
    ...overrides,
  };
}

export function exploration(id: number, overrides: Partial<Exploration> = {}): Exploration {
  return {
    id,
    keyword: "dog grooming",
    location_code: 2840,
    language_code: "en",
    results: [],
    trend: null,
    trend_error: null,
    difficulty: difficulty(),
    cost_usd: 0.011,
    created_at: "2026-03-01T12:00:00Z",
    ...overrides,
  };
}

export function explorationSummary(
  id: number,
  overrides: Partial<ExplorationSummary> = {},
): ExplorationSummary {
  return {
    id,
    keyword: "dog grooming",
    location_code: 2840,
    difficulty: 47,
    created_at: "2026-03-01T12:00:00Z",
    ...overrides,
  };
}
