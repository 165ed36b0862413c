// The research tools end to end: the real executable answers the explorer, ideas and
// audit commands (called through the bridge's test entry, as the pages call them) from the
// session's fakes of DataForSEO, the suggestion service and Anthropic.

import assert from "node:assert/strict";

import {
  anthropic,
  check,
  expectRejection,
  expectReply,
  flow,
  keepScreenshot,
  saveAnthropicKey,
  saveLogin,
  setAnthropicReply,
  setDataForSeoFaults,
  setSuggestStatus,
} from "./harness.mjs";

flow("EndToEnd.Research", () => {
  check("with the login saved the shell opens", async () => {
    await saveLogin();
    await keepScreenshot("research-shell.png");
  });

  check("the explorer finds videos and a year of the keyword's trend", async () => {
    const found = await expectReply(
      `return await k.api.exploreKeyword("sourdough bread", 2840, "en", true);`);
    assert.equal(found.results.length, 10);
    assert.match(found.results[0].title, /sourdough bread/);
    assert.equal(found.trend_error, null);
    assert.ok(found.trend.points.length >= 52, `${found.trend.points.length} trend points`);
    assert.equal(found.trend.top[0].query, "sourdough bread tips");
    assert.ok(found.cost_usd > 0, `the exploration cost ${found.cost_usd}`);
  });

  check("with Trends failing the explorer keeps its videos and names the trend's error", async () => {
    await setDataForSeoFaults({ trends: "server-error" });
    try {
      const found = await expectReply(
        `return await k.api.exploreKeyword("rye bread", 2840, "en", true);`);
      assert.equal(found.results.length, 10);
      assert.equal(found.trend, null);
      assert.ok(found.trend_error, "no trend error");
    } finally {
      await setDataForSeoFaults({});
    }
  });

  check("keyword ideas come from the suggestion service, plain and deep", async () => {
    const plain = await expectReply(
      `return await k.api.keywordIdeas("sourdough", 2840, "en", false);`);
    assert.equal(plain.source, "youtube");
    assert.equal(plain.queries, 1);
    assert.ok(plain.ideas.length >= 5, `${plain.ideas.length} plain ideas`);
    const deep = await expectReply(
      `return await k.api.keywordIdeas("sourdough", 2840, "en", true);`);
    assert.equal(deep.queries, 31);
    assert.equal(deep.failed_queries, 0);
    assert.ok(deep.ideas.length > plain.ideas.length, `${deep.ideas.length} deep ideas`);
  });

  check("with the suggestion service failing, ideas come from Google autocomplete", async () => {
    await setSuggestStatus(503);
    try {
      const ideas = await expectReply(
        `return await k.api.keywordIdeas("baguette", 2840, "en", false);`);
      assert.equal(ideas.source, "google");
      assert.ok(ideas.ideas.length > 0, "no ideas");
    } finally {
      await setSuggestStatus(null);
    }
  });

  check("an audit's AI suggestions come from the fake Anthropic with the accepted key", async () => {
    const audit = await expectReply(`return await k.api.auditVideo(
      "https://www.youtube.com/watch?v=abcdefghijk", "budget mic", 2840, "en", true);`);
    assert.equal(audit.video.video_id, "abcdefghijk");
    assert.ok(audit.transcript.word_count > 0, "the audit has no transcript");
    assert.equal(audit.suggestions, null);

    await expectRejection("Your Anthropic API key was rejected. Check it in Setup.",
      `await k.api.saveAnthropicKey("sk-ant-not-the-key");`);
    assert.equal(await expectReply("return await k.api.hasAnthropicKey();"), false);
    await saveAnthropicKey(anthropic.key);

    const suggested = await expectReply(
      `return await k.api.suggestForAudit(${audit.id});`);
    assert.ok(suggested.suggestions.titles.length > 0, "no titles");

    await setAnthropicReply("error-529");
    try {
      await expectRejection("Anthropic's API is overloaded right now. Try again in a minute.",
        `return await k.api.suggestForAudit(${audit.id});`);
    } finally {
      await setAnthropicReply("valid");
    }
  });
});
