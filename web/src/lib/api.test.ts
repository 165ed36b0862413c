import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, NativeError, type FakeBridge } from "../test/fake-bridge";
import { api, RANKS_UPDATED } from "./api";

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
});

afterEach(() => {
  fake.uninstall();
});

async function sent(call: () => Promise<unknown>): Promise<string> {
  await call();
  return fake.posted[fake.posted.length - 1].text;
}

describe("api", () => {
  it("has one method per command the page calls", () => {
    expect(Object.keys(api)).toHaveLength(56);
  });

  it("names the ranks event once, beside the command object", () => {
    expect(RANKS_UPDATED).toBe("ranks-updated");
  });

  it("sends an empty argument object for a method without arguments", async () => {
    expect(await sent(() => api.costSummary())).toBe('{"cmd":"cost_summary","args":{}}');
    expect(await sent(() => api.hasCredentials())).toBe('{"cmd":"has_credentials","args":{}}');
  });

  const cases: Array<[string, () => Promise<unknown>, string]> = [
    [
      "youtubeSearch without a workspace sends workspaceId null, last",
      () => api.youtubeSearch("podcast", 2840, "en"),
      '{"cmd":"youtube_search","args":{"keyword":"podcast","locationCode":2840,"languageCode":"en","workspaceId":null}}',
    ],
    [
      "youtubeSearch keeps a given workspace",
      () => api.youtubeSearch("podcast", 2840, "en", 3),
      '{"cmd":"youtube_search","args":{"keyword":"podcast","locationCode":2840,"languageCode":"en","workspaceId":3}}',
    ],
    [
      "createWorkspace with an empty channel link sends null",
      () => api.createWorkspace("Main", ""),
      '{"cmd":"create_workspace","args":{"name":"Main","channelUrl":null}}',
    ],
    [
      "createWorkspace without a channel link sends null",
      () => api.createWorkspace("Main"),
      '{"cmd":"create_workspace","args":{"name":"Main","channelUrl":null}}',
    ],
    [
      "updateWorkspace with an empty channel link sends null",
      () => api.updateWorkspace(4, "Main", ""),
      '{"cmd":"update_workspace","args":{"id":4,"name":"Main","channelUrl":null}}',
    ],
    [
      "updateWorkspace keeps a given channel link",
      () => api.updateWorkspace(4, "Main", "https://www.youtube.com/@me"),
      '{"cmd":"update_workspace","args":{"id":4,"name":"Main","channelUrl":"https://www.youtube.com/@me"}}',
    ],
    [
      "addTrackedVideo with an empty label sends null",
      () => api.addTrackedVideo(1, "dQw4w9WgXcQ", true, ""),
      '{"cmd":"add_tracked_video","args":{"workspaceId":1,"input":"dQw4w9WgXcQ","isOwn":true,"label":null}}',
    ],
    [
      "addTrackedVideo without a label sends null",
      () => api.addTrackedVideo(1, "dQw4w9WgXcQ", false),
      '{"cmd":"add_tracked_video","args":{"workspaceId":1,"input":"dQw4w9WgXcQ","isOwn":false,"label":null}}',
    ],
    [
      "addCompetitorChannel without a name sends label null",
      () => api.addCompetitorChannel(1, "@rival"),
      '{"cmd":"add_competitor_channel","args":{"workspaceId":1,"input":"@rival","label":null}}',
    ],
    [
      "addCompetitorChannel sends an empty name unchanged",
      () => api.addCompetitorChannel(1, "@rival", ""),
      '{"cmd":"add_competitor_channel","args":{"workspaceId":1,"input":"@rival","label":""}}',
    ],
    [
      "addKeywords sends its keys in order",
      () => api.addKeywords(2, ["a", "b"], 2826, "en"),
      '{"cmd":"add_keywords","args":{"workspaceId":2,"keywords":["a","b"],"locationCode":2826,"languageCode":"en"}}',
    ],
    [
      "exploreKeyword without a workspace sends workspaceId null",
      () => api.exploreKeyword("mic", 2840, "en", true),
      '{"cmd":"explore_keyword","args":{"keyword":"mic","locationCode":2840,"languageCode":"en","includeTrend":true,"workspaceId":null}}',
    ],
    [
      "keywordIdeas keeps workspace 0 as given",
      () => api.keywordIdeas("mic", 2704, "vi", false, 0),
      '{"cmd":"keyword_ideas","args":{"seed":"mic","locationCode":2704,"languageCode":"vi","deep":false,"workspaceId":0}}',
    ],
    [
      "auditVideo sends an empty keyword unchanged",
      () => api.auditVideo("dQw4w9WgXcQ", "", 2840, "en", false),
      '{"cmd":"audit_video","args":{"video":"dQw4w9WgXcQ","keyword":"","locationCode":2840,"languageCode":"en","includeTranscript":false,"workspaceId":null}}',
    ],
    [
      "suggestForAudit without a workspace sends workspaceId null",
      () => api.suggestForAudit(9),
      '{"cmd":"suggest_for_audit","args":{"auditId":9,"workspaceId":null}}',
    ],
    [
      "runChecks sends the workspace and the mode",
      () => api.runChecks(5, "standard"),
      '{"cmd":"run_checks","args":{"workspaceId":5,"mode":"standard"}}',
    ],
    [
      "createReport sends the workspace and the days",
      () => api.createReport(5, 30),
      '{"cmd":"create_report","args":{"workspaceId":5,"days":30}}',
    ],
    [
      "keywordDetail sends keywordId",
      () => api.keywordDetail(11),
      '{"cmd":"keyword_detail","args":{"keywordId":11}}',
    ],
    [
      "estimateCost sends the endpoint and the count",
      () => api.estimateCost("serp/youtube/organic/task_post", 12),
      '{"cmd":"estimate_cost","args":{"endpoint":"serp/youtube/organic/task_post","count":12}}',
    ],
    [
      "setAutoCheck sends enabled",
      () => api.setAutoCheck(false),
      '{"cmd":"set_auto_check","args":{"enabled":false}}',
    ],
  ];

  it.each(cases)("%s", async (_claim, call, text) => {
    expect(await sent(call)).toBe(text);
  });

  it("returns the reply unchanged", async () => {
    const usage = { keywords: 3, videos: 1, checks: 9 };
    fake.respond = () => usage;
    await expect(api.workspaceUsage(1)).resolves.toEqual(usage);
  });

  it("rejects a failing call with the bare message text", async () => {
    fake.respond = () => {
      throw new NativeError("Price must be 0 or more");
    };
    const error = await api.setPrice("anthropic/messages", -1).catch((e: unknown) => e);
    expect(error).toBe("Price must be 0 or more");
    expect(String(error)).toBe("Price must be 0 or more");
    expect(fake.posted[0].text).toBe(
      '{"cmd":"set_price","args":{"endpoint":"anthropic/messages","usd":-1}}',
    );
  });
});
