// The records that commands return, exactly as they arrive on the wire
// (snake_case fields). The page reads them and never changes them.

export interface CostEstimate {
  endpoint: string;
  count: number;
  unit_usd: number;
  total_usd: number;
  source: "history" | "settings" | "fallback";
}

export interface CostRow {
  label: string;
  calls: number;
  cost_usd: number;
}

export interface CostSummary {
  this_month_usd: number;
  all_time_usd: number;
  by_endpoint: CostRow[];
  by_workspace: CostRow[];
}

export interface Workspace {
  id: number;
  name: string;
  channel_url: string | null;
  channel_warning: string | null;
  created_at: string;
}

export interface WorkspaceUsage {
  keywords: number;
  videos: number;
  checks: number;
}

export interface ConnectionTestResult {
  login: string;
  balance_usd: number;
}

export interface KeywordOverview {
  id: number;
  keyword: string;
  location_code: number;
  language_code: string;
  own_rank: number | null;
  own_title: string | null;
  prev_own_rank: number | null;
  has_prev: boolean;
  competitor_rank: number | null;
  competitor_title: string | null;
  competitor_channel: string | null;
  last_checked_at: string | null;
  pending: boolean;
  last_error: string | null;
}

export interface Movement {
  keyword_id: number;
  keyword: string;
  before: number | null;
  after: number | null;
}

export interface RankSummary {
  checked: number;
  ranking: number;
  top3: number;
  top10: number;
  avg_rank: number | null;
  compared_days: number | null;
  improved: number;
  declined: number;
  competitor_ahead: number;
  winners: Movement[];
  losers: Movement[];
}

export interface TrackedVideo {
  id: number;
  video_id: string;
  is_own: boolean;
  label: string | null;
}

export interface RunChecksResult {
  queued: number;
  completed: number;
  failed: number;
  cost_usd: number;
}

export interface CollectResult {
  completed: number;
  still_pending: number;
  failed: number;
}

export interface ExportResult {
  path: string;
  rows: number;
}

export interface OnboardingStatus {
  connected: boolean;
  workspace: boolean;
  channel: boolean;
  keywords: boolean;
  checked: boolean;
  competitor: boolean;
  dismissed: boolean;
}

export interface CompetitorChannel {
  id: number;
  channel_url: string;
  label: string | null;
}

export interface VisibilityDay {
  date: string;
  checked: number;
  ranking: number;
  top10: number;
  avg_rank: number | null;
}

export interface HistoryPoint {
  checked_at: string;
  own_rank: number | null;
  competitor_rank: number | null;
}

export interface RankedResult {
  rank: number;
  video_id: string;
  title: string;
  channel_name: string | null;
  views_count: number | null;
  is_own: boolean;
  is_competitor: boolean;
}

export interface KeywordDetail {
  history: HistoryPoint[];
  latest: RankedResult[];
}

export interface YoutubeResult {
  rank: number;
  video_id: string;
  title: string;
  url: string;
  channel_id: string | null;
  channel_name: string | null;
  channel_url: string | null;
  views_count: number | null;
  publication_date: string | null;
  timestamp: string | null;
  duration: string | null;
  duration_seconds: number | null;
  is_shorts: boolean;
}

export interface SearchResult {
  results: YoutubeResult[];
  cost_usd: number;
}

export interface TrendPoint {
  date: string;
  value: number;
}

export interface RelatedQuery {
  query: string;
  value: number;
}

export interface Trend {
  points: TrendPoint[];
  top: RelatedQuery[];
  rising: RelatedQuery[];
}

export interface Difficulty {
  score: number;
  label: "Easy" | "Medium" | "Hard";
  median_views: number | null;
  titles_matching: number;
  unique_channels: number;
  older_than_2y: number;
  shorts: number;
  sample_size: number;
}

export interface Exploration {
  id: number;
  keyword: string;
  location_code: number;
  language_code: string;
  results: YoutubeResult[];
  trend: Trend | null;
  trend_error: string | null;
  difficulty: Difficulty;
  cost_usd: number;
  created_at: string;
}

export interface ExplorationSummary {
  id: number;
  keyword: string;
  location_code: number;
  difficulty: number;
  created_at: string;
}

export interface Idea {
  keyword: string;
  hits: number;
  best_position: number;
  words: number;
}

export interface IdeaList {
  id: number;
  seed: string;
  location_code: number;
  language_code: string;
  deep: boolean;
  source: "youtube" | "google";
  ideas: Idea[];
  queries: number;
  failed_queries: number;
  cost_usd: number;
  created_at: string;
  source_url: string | null;
}

export interface IdeaListSummary {
  id: number;
  seed: string;
  location_code: number;
  deep: boolean;
  source: "youtube" | "google";
  idea_count: number;
  created_at: string;
}

export interface SubtitleTrack {
  language: string;
  is_auto_generated: boolean;
  is_translatable: boolean;
}

export interface VideoInfo {
  video_id: string;
  title: string;
  url: string;
  thumbnail_url: string | null;
  channel_name: string | null;
  channel_url: string | null;
  subscribers_count: number | null;
  publication_date: string | null;
  timestamp: string | null;
  duration_seconds: number | null;
  category: string | null;
  views_count: number | null;
  likes_count: number | null;
  comments_count: number | null;
  tags: string[];
  description: string;
  subtitles: SubtitleTrack[];
  is_live: boolean;
}

export interface SpokenHit {
  start: number;
  text: string;
}

export interface Transcript {
  language: string | null;
  auto_generated: boolean;
  word_count: number;
  keyword_hits: SpokenHit[];
}

export type CheckStatus = "pass" | "warn" | "fail" | "info";

export interface Check {
  id: string;
  group: "Title" | "Description" | "Tags" | "Captions" | "Engagement";
  status: CheckStatus;
  title: string;
  detail: string;
  weight: number;
}

export interface TitleIdea {
  title: string;
  why: string;
}

export interface Suggestions {
  titles: TitleIdea[];
  description_opening: string;
  tags: string[];
  hashtags: string[];
  spoken_hook: string;
  other_fixes: string[];
  model: string;
  cost_usd: number;
  created_at: string;
}

export interface Audit {
  id: number;
  keyword: string;
  location_code: number;
  video: VideoInfo;
  transcript: Transcript;
  checks: Check[];
  score: number;
  cost_usd: number;
  created_at: string;
  suggestions: Suggestions | null;
}

export interface AuditSummary {
  id: number;
  video_id: string;
  title: string;
  keyword: string;
  score: number;
  created_at: string;
}
