// The command object: one method per application command. Each method fixes
// the command's name and the exact argument object it sends (keys in a fixed
// order) and returns the call's promise unchanged. Pages never spell a
// command name themselves.

import { invoke } from "./bridge";
import type {
  Audit,
  AuditSummary,
  CollectResult,
  CompetitorChannel,
  ConnectionTestResult,
  CostEstimate,
  CostSummary,
  Exploration,
  ExplorationSummary,
  ExportResult,
  IdeaList,
  IdeaListSummary,
  KeywordDetail,
  KeywordOverview,
  OnboardingStatus,
  RankSummary,
  RunChecksResult,
  SearchResult,
  TrackedVideo,
  VisibilityDay,
  Workspace,
  WorkspaceUsage,
} from "../types/records";

/** The one application event the page subscribes to. */
export const RANKS_UPDATED = "ranks-updated";

export type CheckMode = "standard" | "live";

// A channel link or a video label: an empty text means "none" as well.
const emptyToNull = (text: string | null | undefined): string | null => (text ? text : null);
// Other optional values: only a missing value means "none".
const missingToNull = <T>(value: T | null | undefined): T | null => value ?? null;

export const api = {
  saveCredentials: (login: string, password: string) =>
    invoke<null>("save_credentials", { login, password }),
  hasCredentials: () => invoke<boolean>("has_credentials", {}),
  clearCredentials: () => invoke<null>("clear_credentials", {}),
  testConnection: () => invoke<ConnectionTestResult>("test_connection", {}),

  listWorkspaces: () => invoke<Workspace[]>("list_workspaces", {}),
  createWorkspace: (name: string, channelUrl?: string | null) =>
    invoke<number>("create_workspace", { name, channelUrl: emptyToNull(channelUrl) }),
  updateWorkspace: (id: number, name: string, channelUrl?: string | null) =>
    invoke<null>("update_workspace", { id, name, channelUrl: emptyToNull(channelUrl) }),
  workspaceUsage: (id: number) => invoke<WorkspaceUsage>("workspace_usage", { id }),
  deleteWorkspace: (id: number) => invoke<null>("delete_workspace", { id }),

  estimateCost: (endpoint: string, count: number) =>
    invoke<CostEstimate>("estimate_cost", { endpoint, count }),
  setPrice: (endpoint: string, usd: number) => invoke<null>("set_price", { endpoint, usd }),
  costSummary: () => invoke<CostSummary>("cost_summary", {}),

  youtubeSearch: (
    keyword: string,
    locationCode: number,
    languageCode: string,
    workspaceId?: number | null,
  ) =>
    invoke<SearchResult>("youtube_search", {
      keyword,
      locationCode,
      languageCode,
      workspaceId: missingToNull(workspaceId),
    }),

  addKeywords: (
    workspaceId: number,
    keywords: string[],
    locationCode: number,
    languageCode: string,
  ) => invoke<number>("add_keywords", { workspaceId, keywords, locationCode, languageCode }),
  deleteKeyword: (keywordId: number) => invoke<null>("delete_keyword", { keywordId }),

  listTrackedVideos: (workspaceId: number) =>
    invoke<TrackedVideo[]>("list_tracked_videos", { workspaceId }),
  addTrackedVideo: (workspaceId: number, input: string, isOwn: boolean, label?: string | null) =>
    invoke<string>("add_tracked_video", { workspaceId, input, isOwn, label: emptyToNull(label) }),
  deleteTrackedVideo: (id: number) => invoke<null>("delete_tracked_video", { id }),

  listCompetitorChannels: (workspaceId: number) =>
    invoke<CompetitorChannel[]>("list_competitor_channels", { workspaceId }),
  addCompetitorChannel: (workspaceId: number, input: string, label?: string | null) =>
    invoke<string>("add_competitor_channel", { workspaceId, input, label: missingToNull(label) }),
  deleteCompetitorChannel: (id: number) => invoke<null>("delete_competitor_channel", { id }),

  onboardingStatus: () => invoke<OnboardingStatus>("onboarding_status", {}),
  dismissOnboarding: () => invoke<null>("dismiss_onboarding", {}),
  getLastSeenVersion: () => invoke<string | null>("get_last_seen_version", {}),
  setLastSeenVersion: (version: string) => invoke<null>("set_last_seen_version", { version }),
  diagnostics: () => invoke<string>("diagnostics", {}),

  createReport: (workspaceId: number, days: number) =>
    invoke<string>("create_report", { workspaceId, days }),
  rankVisibility: (workspaceId: number, days: number) =>
    invoke<VisibilityDay[]>("rank_visibility", { workspaceId, days }),
  rankSummary: (workspaceId: number) => invoke<RankSummary>("rank_summary", { workspaceId }),
  rankOverview: (workspaceId: number) =>
    invoke<KeywordOverview[]>("rank_overview", { workspaceId }),
  keywordDetail: (keywordId: number) => invoke<KeywordDetail>("keyword_detail", { keywordId }),
  runChecks: (workspaceId: number, mode: CheckMode) =>
    invoke<RunChecksResult>("run_checks", { workspaceId, mode }),
  collectResults: () => invoke<CollectResult>("collect_results", {}),

  exploreKeyword: (
    keyword: string,
    locationCode: number,
    languageCode: string,
    includeTrend: boolean,
    workspaceId?: number | null,
  ) =>
    invoke<Exploration>("explore_keyword", {
      keyword,
      locationCode,
      languageCode,
      includeTrend,
      workspaceId: missingToNull(workspaceId),
    }),
  recentExplorations: () => invoke<ExplorationSummary[]>("recent_explorations", {}),
  getExploration: (id: number) => invoke<Exploration>("get_exploration", { id }),

  keywordIdeas: (
    seed: string,
    locationCode: number,
    languageCode: string,
    deep: boolean,
    workspaceId?: number | null,
  ) =>
    invoke<IdeaList>("keyword_ideas", {
      seed,
      locationCode,
      languageCode,
      deep,
      workspaceId: missingToNull(workspaceId),
    }),
  recentIdeaLists: () => invoke<IdeaListSummary[]>("recent_idea_lists", {}),
  getIdeaList: (id: number) => invoke<IdeaList>("get_idea_list", { id }),

  auditVideo: (
    video: string,
    keyword: string,
    locationCode: number,
    languageCode: string,
    includeTranscript: boolean,
    workspaceId?: number | null,
  ) =>
    invoke<Audit>("audit_video", {
      video,
      keyword,
      locationCode,
      languageCode,
      includeTranscript,
      workspaceId: missingToNull(workspaceId),
    }),
  recentAudits: () => invoke<AuditSummary[]>("recent_audits", {}),
  getAudit: (id: number) => invoke<Audit>("get_audit", { id }),

  saveAnthropicKey: (key: string) => invoke<null>("save_anthropic_key", { key }),
  hasAnthropicKey: () => invoke<boolean>("has_anthropic_key", {}),
  clearAnthropicKey: () => invoke<null>("clear_anthropic_key", {}),
  suggestForAudit: (auditId: number, workspaceId?: number | null) =>
    invoke<Audit>("suggest_for_audit", { auditId, workspaceId: missingToNull(workspaceId) }),

  getKeepRunning: () => invoke<boolean>("get_keep_running", {}),
  setKeepRunning: (enabled: boolean) => invoke<null>("set_keep_running", { enabled }),
  exportRankHistory: (workspaceId: number) =>
    invoke<ExportResult>("export_rank_history", { workspaceId }),
  revealFile: (path: string) => invoke<null>("reveal_file", { path }),
  getNotifyRankChanges: () => invoke<boolean>("get_notify_rank_changes", {}),
  setNotifyRankChanges: (enabled: boolean) =>
    invoke<null>("set_notify_rank_changes", { enabled }),
  backupData: () => invoke<string>("backup_data", {}),
  restoreData: (path: string) => invoke<null>("restore_data", { path }),
  getAutoCheck: () => invoke<boolean>("get_auto_check", {}),
  setAutoCheck: (enabled: boolean) => invoke<null>("set_auto_check", { enabled }),
} as const;

export type Api = typeof api;
