// The research pages end to end, driven through the window as a user drives them: the
// keyword explorer, keyword ideas, the video audit with its AI suggestions and YouTube
// search answer from the session's fakes of DataForSEO, the suggestion service and
// Anthropic. Every paid button shows its estimate before the call and the page the real
// cost after; each step keeps a screenshot. Only the login and the daily-checks setting
// are set through the bridge's test entry.

import assert from "node:assert/strict";

import {
  anthropic,
  button,
  check,
  choose,
  driverLog,
  endApplication,
  expectReply,
  flow,
  keepScreenshot,
  kPageTimeoutMs,
  openPage,
  sanitizerReport,
  saveLogin,
  session,
  setAnthropicReply,
  setDataForSeoFaults,
  setSuggestStatus,
  startApplication,
  waitFor,
  waitForAppPage,
  waitInPage,
} from "./harness.mjs";

// The workspace that the flow tracks ideas into and books a search to.
const kWorkspace = "Bakery";
// A money figure as the pages write it: "$0", "$0.0020" or "$1.50".
const kMoney = String.raw`\$\d+(?:\.\d+)?`;
// The fallback's estimate for a quick ideas run, which the deep run's case compares with.
let quickEstimate;

// ---- Reading the window

// Waits until an element that the CSS selector finds has a text matching `pattern`, and
// returns that text.
function textMatching(what, selector, pattern, timeoutMs) {
  return waitInPage(what, `
    const pattern = new RegExp(${JSON.stringify(pattern.source)}, ${JSON.stringify(pattern.flags)});
    for (const e of document.querySelectorAll(${JSON.stringify(selector)})) {
      const text = e.textContent.trim();
      if (pattern.test(text)) return text;
    }
    return null;`, timeoutMs);
}

// Waits until the button that the selector finds reads `label` with the cost suffix of an
// estimate (" (≈ $…)"), enabled, and returns its text.
function estimateOnButton(selector, label) {
  return waitInPage(`the estimate on "${label}"`, `
    const b = document.querySelector(${JSON.stringify(selector)});
    const text = b && b.textContent;
    return b && !b.disabled && /^${label} \\(≈ ${kMoney}\\)$/.test(text) ? text : null;`);
}

// The texts of every element that the CSS selector finds, now.
function textsOf(selector) {
  return session.execute(`
    return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim());`);
}

function valueOf(selector) {
  return session.execute(`return document.querySelector(${JSON.stringify(selector)}).value;`);
}

// Scrolls the page until the element that the CSS selector or XPath finds is in view, at
// the top (or where `block` says), for a screenshot of what lies below the fold.
function scrollTo(selector, block = "start") {
  return session.execute(`
    const [selector, block] = arguments;
    const e = selector.startsWith("/")
      ? document.evaluate(selector, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null)
        .singleNodeValue
      : document.querySelector(selector);
    e.scrollIntoView({ block, behavior: "instant" });`, [selector, block]);
}

// Keeps a screenshot of the explorer's trend card, scrolled to the top of the window, and
// scrolls the page back up.
async function keepTrendScreenshot(name) {
  await scrollTo(`//div[contains(@class, "card")][div/h2[normalize-space()="YouTube search interest · past 12 months"]]`);
  await keepScreenshot(name);
  await scrollTo(".explorer h1");
}

// Sets the page's workspace choice to the workspace named `name`.
async function chooseWorkspace(name) {
  const id = await waitInPage(`the workspace "${name}" offered`, `
    const option = [...document.querySelectorAll('select[aria-label="Workspace"] option')]
      .find((o) => o.textContent === ${JSON.stringify(name)});
    return option ? option.value : null;`);
  await choose('select[aria-label="Workspace"]', id);
}

// Reopens the newest entry of the page's recent list (free) and waits until it is marked.
async function reopenNewest() {
  await waitInPage("the recent list", `return document.querySelector(".recent button.recent-item") && true;`);
  await session.click(".recent li:first-child button.recent-item");
  await waitInPage("the reopened entry", `
    return document.querySelector(".recent li:first-child button.recent-item.active") && true;`);
}

// ---- Pages

const explorer = {
  input: ".explorer form.toolbar input.grow",
  submit: ".explorer form.toolbar button[type=submit]",

  // Types a keyword, checks the estimate on the button and explores; returns the head's
  // cost line once the exploration shows.
  async explore(keyword) {
    await session.type(this.input, keyword);
    const label = await estimateOnButton(this.submit, "Explore");
    console.log(`[e2e] before exploring "${keyword}": ${label}`);
    await session.click(this.submit);
    await textMatching(`the exploration of "${keyword}"`, ".explorer h2.big",
      new RegExp(`^${keyword}$`));
    return textMatching("the exploration's cost", ".explorer .page-head .hint",
      new RegExp(`explored .* · cost ${kMoney}$`));
  },
};

const ideas = {
  seed: `.explorer form input[placeholder^="Seed keyword"]`,
  submit: ".explorer form button[type=submit]",
  quick: `//label[contains(normalize-space(), "Quick: the seed only")]/input`,
  deep: `//label[contains(normalize-space(), "Deep: seed")]/input`,
  head: ".explorer section .page-head h2",
  summary: ".explorer section .page-head p.hint",
  rows: ".explorer table.table tbody tr",
  keywords: ".explorer table.table tbody tr td:nth-child(2)",

  // The estimate, in dollars, of the paid fallback for the chosen depth, from the hint
  // under the form (the button itself reads "Get ideas (free)").
  async fallbackEstimate() {
    const hint = await textMatching("the fallback's estimate", ".explorer section > p.hint",
      new RegExp(`through your DataForSEO account instead \\(≈ ${kMoney}\\) and labels the list`));
    return Number(hint.match(/\(≈ \$([\d.]+)\)/)[1]);
  },

  // Runs the form and waits for the list's head and summary line.
  async run(seed, summary) {
    await session.type(this.seed, seed);
    await session.click(this.submit);
    await textMatching(`the ideas for "${seed}"`, this.head, new RegExp(`^\\d+ ideas for “${seed}”`));
    return textMatching(`the summary "${summary}"`, this.summary, summary);
  },
};

const audit = {
  video: `input[placeholder="YouTube video URL or ID"]`,
  keyword: `input[placeholder="Target keyword (recommended)"]`,
  submit: ".explorer form button[type=submit]",
  ai: ".card.ai",
  aiButton: ".card.ai .page-head button",
};

const anthropicCard = `//section[contains(@class, "card")][h2[starts-with(normalize-space(), "AI suggestions")]]`;

const search = {
  input: `main.content form.toolbar input[placeholder^="e.g. how to start"]`,
  submit: "main.content form.toolbar button[type=submit]",
  rows: "main.content table.table tbody tr",

  // Searches with the estimate on the button and returns the hint with the real cost.
  async run(keyword) {
    await session.type(this.input, keyword);
    const label = await estimateOnButton(this.submit, "Search");
    console.log(`[e2e] before searching "${keyword}": ${label}`);
    await session.click(this.submit);
    // The fake names each result after the keyword; an earlier search's rows don't count.
    await waitInPage(`ten results for "${keyword}"`, `
      const titles = [...document.querySelectorAll(${JSON.stringify(`${this.rows} .title`)})]
        .map((e) => e.textContent);
      return titles.length === 10 && titles.every((t) => t.endsWith(${JSON.stringify(` about ${keyword}`)})) || null;`);
    return textMatching("the search's cost", "main.content p.hint",
      new RegExp(`· last search cost ${kMoney}$`));
  },
};

flow("EndToEnd.Research", () => {
  check("with the login saved, a workspace is added on the Workspaces page", async () => {
    await saveLogin();
    // No scheduler pass checks the tracked ideas: the costs page shows only this flow's calls.
    await expectReply("await k.api.setAutoCheck(false);");
    await openPage("Workspaces");
    await session.type(`input[placeholder="Client or channel name"]`, kWorkspace);
    await session.click(button("Add workspace"));
    await textMatching("the new workspace", "table.table tbody td.title", new RegExp(kWorkspace));
  });

  // ---- Keyword explorer

  check("Keyword explorer: the estimate on Explore, then the difficulty card, the trend chart and the cost", async () => {
    await openPage("Keyword explorer");
    const cost = await explorer.explore("sourdough bread");
    assert.match(cost, /^United States · explored just now · cost/);

    const difficulty = await session.execute(`
      const card = [...document.querySelectorAll(".explorer .grid2 > .card")]
        .find((c) => c.querySelector("h2").textContent === "Difficulty");
      return {
        score: card.querySelector(".score").textContent,
        level: card.querySelector(".score").className,
        label: card.querySelector(".score-row strong").textContent,
        meter: card.querySelector(".meter span").style.width,
        facts: [...card.querySelectorAll("ul.facts li span")].map((s) => s.textContent),
      };`);
    assert.match(difficulty.score, /^\d+$/);
    assert.equal(difficulty.level, `score ${difficulty.label.toLowerCase()}`);
    assert.equal(difficulty.meter, `${difficulty.score}%`);
    assert.equal(difficulty.facts.length, 5);

    // A year of weekly points: 52 corners of the line, the change figure under the chart.
    // At the window's first size the chart gets at least the 520 pixels it is drawn in, so
    // its labels keep their size, and the card's heading keeps to one line.
    const trend = await session.execute(`
      const svg = document.querySelector(".explorer svg.trend");
      const box = svg.getBoundingClientRect();
      const heading = document.createRange();
      heading.selectNodeContents(svg.closest(".card").querySelector("h2"));
      return {
        corners: svg.querySelector("path.line").getAttribute("d").match(/[ML]/g).length,
        hits: svg.querySelectorAll("rect.hit").length,
        width: box.width,
        height: box.height,
        label: svg.querySelector("text.axis").getBoundingClientRect().height,
        headingLines: heading.getClientRects().length,
      };`);
    assert.equal(trend.corners, 52);
    assert.equal(trend.hits, 52);
    assert.ok(trend.width >= 520 && trend.height >= 140, `the chart is ${trend.width}×${trend.height}`);
    assert.ok(trend.label >= 10, `the chart's labels are ${trend.label} px tall`);
    assert.equal(trend.headingLines, 1, "the trend card's heading wraps");
    await textMatching("the trend's change", ".explorer .card p.hint",
      /^Last 3 months vs the 3 before: [+-]?\d+%$/);
    assert.deepEqual((await textsOf(".explorer ul.queries li button")).slice(0, 3),
      ["sourdough bread tips", "sourdough bread for beginners", "best sourdough bread"]);
    assert.equal((await textsOf(".explorer table.table tbody tr")).length, 10);
    await keepScreenshot("research-explorer.png");
    await keepTrendScreenshot("research-explorer-trend.png");
  });

  check("Keyword explorer: with Trends failing the trend card names the error, the videos still show", async () => {
    await setDataForSeoFaults({ trends: "server-error" });
    try {
      await explorer.explore("rye bread");
      await textMatching("the trend's error", ".explorer .grid2 .card p.muted", /^Trend unavailable: .+/);
      assert.equal(await session.execute(`return document.querySelector(".explorer svg.trend");`), null);
      assert.equal(await session.execute(`return document.querySelector(".explorer ul.queries");`), null);
      assert.equal((await textsOf(".explorer table.table tbody tr")).length, 10);
      assert.deepEqual((await textsOf(".recent button.recent-item .grow")).slice(0, 2),
        ["rye bread", "sourdough bread"]);
      await keepScreenshot("research-explorer-trend-error.png");
    } finally {
      await setDataForSeoFaults({});
    }
  });

  // ---- Keyword ideas

  check("Keyword ideas: a quick run lists the seed's suggestions for free", async () => {
    await openPage("Keyword ideas");
    await session.click(ideas.quick);
    quickEstimate = await ideas.fallbackEstimate();
    assert.ok(quickEstimate > 0, `the fallback's estimate is ${quickEstimate}`);
    assert.equal(await textMatching("the free button", ideas.submit, /./), "Get ideas (free)");
    await ideas.run("sourdough", /^United States · quick · 1 request · free · just now$/);
    assert.match(await textMatching("the source", ".explorer .source-tag.youtube", /./),
      /^YouTube suggestions$/);
    const keywords = await textsOf(ideas.keywords);
    assert.ok(keywords.includes("sourdough tips"), `the ideas: ${keywords.join(", ")}`);
    await keepScreenshot("research-ideas-quick.png");
  });

  check("Keyword ideas: a deep run makes 31 searches and finds more ideas", async () => {
    const quickCount = (await textsOf(ideas.rows)).length;
    await session.click(ideas.deep);
    // 31 searches at the quick run's price, as the hint rounds it.
    const deepEstimate = await waitFor("the deep run's estimate", kPageTimeoutMs, async () => {
      const estimate = await ideas.fallbackEstimate();
      return estimate !== quickEstimate ? estimate : undefined;
    });
    assert.ok(Math.abs(deepEstimate - 31 * quickEstimate) <= 0.005,
      `the deep estimate ${deepEstimate} for 31 requests of ${quickEstimate}`);
    await ideas.run("sourdough", /^United States · deep · 31 requests · free · just now$/);
    const deepCount = (await textsOf(ideas.rows)).length;
    assert.ok(deepCount > quickCount, `${deepCount} deep ideas, ${quickCount} quick ones`);
    await keepScreenshot("research-ideas-deep.png");
  });

  check("Keyword ideas: selected ideas go into the workspace's keywords and show in the rank tracker", async () => {
    const picked = ["sourdough tips", "sourdough for beginners"];
    for (const keyword of picked) await session.click(`input[aria-label="Select ${keyword}"]`);
    await textMatching("the selection", ".explorer .toolbar .hint", /^2 selected$/);
    await session.click(button("Track selected"));
    await textMatching("the tracking notice", ".explorer p.notice",
      new RegExp(`^Added 2 keywords to the rank tracker in "${kWorkspace}"\\.$`));
    await scrollTo(".explorer p.notice", "center");
    await keepScreenshot("research-ideas-tracked.png");

    await openPage("Rank tracker");
    await waitInPage("the tracked ideas", `
      const rows = [...document.querySelectorAll("table.table tbody tr.clickable td.title")]
        .map((td) => td.textContent);
      return ${JSON.stringify(picked)}.every((k) => rows.includes(k)) || null;`);
    await keepScreenshot("research-ideas-in-rank-tracker.png");
  });

  check("Keyword ideas: Explore on an idea opens the explorer pre-filled, without running it", async () => {
    await openPage("Keyword ideas");
    await reopenNewest();
    await textMatching("the reopened list", ideas.summary, /· deep · 31 requests/);
    await session.click(`//table//tr[td[2][normalize-space()="sourdough at home"]]//button[normalize-space()="Explore"]`);
    await waitInPage("the explorer", `
      const active = document.querySelector(".shell aside.sidebar nav button.nav.active");
      return active && active.textContent === "Keyword explorer" || null;`);
    await waitInPage("the pre-filled keyword", `
      return document.querySelector(${JSON.stringify(explorer.input)}).value === "sourdough at home" || null;`);
    assert.equal(await valueOf('.explorer select[aria-label="Country"]'), "0");
    await estimateOnButton(explorer.submit, "Explore");
    assert.equal(await session.execute(`return document.querySelector(".explorer h2.big");`), null,
      "the pre-fill ran an exploration");
    await keepScreenshot("research-explorer-prefilled.png");
  });

  check("Keyword ideas: with the suggestion service failing the list comes from Google, labelled, with its cost", async () => {
    await setSuggestStatus(503);
    try {
      await openPage("Keyword ideas");
      await session.click(ideas.quick);
      await ideas.run("baguette", new RegExp(`^United States · quick · 1 request · cost ${kMoney} · just now$`));
      await textMatching("the Google label", ".explorer .source-tag.google", /^Google search suggestions$/);
      await textMatching("the warning", ".explorer p.notice.warn", /^These are Google web search suggestions/);
      await keepScreenshot("research-ideas-google.png");
    } finally {
      await setSuggestStatus(null);
    }
  });

  // ---- Video audit and AI suggestions

  check("Video audit: the estimate on Audit, then the score, the checklist, the transcript and the cost", async () => {
    await openPage("Video audit");
    await session.type(audit.video, "https://www.youtube.com/watch?v=abcdefghijk");
    await session.type(audit.keyword, "budget mic");
    const label = await estimateOnButton(audit.submit, "Audit");
    console.log(`[e2e] before auditing: ${label}`);
    await session.click(audit.submit);
    await textMatching("the audited video", ".video-head a.big-title", /^Best Budget Mics for Podcasts$/);
    assert.match(await textMatching("the score", ".audit-score .score", /^\d+$/), /^\d+$/);
    await textMatching("the audit's cost", ".explorer section > p.hint",
      new RegExp(`^Target keyword: budget mic · United States · audited just now · cost ${kMoney}$`));
    const groups = await textsOf(".checks > .card > h2");
    assert.ok(groups.length >= 2, `the checklist groups: ${groups.join(", ")}`);
    await textMatching("the transcript", ".card p.hint", /^\d+ words · en-GB \(uploaded captions\)$/);
    assert.ok((await textsOf(".card ul.plain li a.mono")).length > 0, "the keyword is never heard");
    await textMatching("the key notice", ".card.ai p.notice",
      /^Add your Anthropic API key in Setup → AI suggestions to use this\.$/);
    await keepScreenshot("research-audit.png");
    await scrollTo(".card.ai");
    await keepScreenshot("research-audit-transcript.png");
  });

  check("Setup: a wrong Anthropic key shows its message, the right one is saved", async () => {
    await openPage("Setup");
    await session.type(`${anthropicCard}//input[@type="password"]`, "sk-ant-not-the-key");
    await session.click(`${anthropicCard}//button[normalize-space()="Save & test key"]`);
    await waitInPage("the key's error", `
      const e = document.evaluate(${JSON.stringify(`${anthropicCard}//p[@class="error"]`)}, document,
        null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
      return e && e.textContent === "Your Anthropic API key was rejected. Check it in Setup." || null;`);
    await scrollTo(anthropicCard, "end");
    await keepScreenshot("research-anthropic-key-wrong.png");

    await session.type(`${anthropicCard}//input[@type="password"]`, anthropic.key);
    await session.click(`${anthropicCard}//button[normalize-space()="Save & test key"]`);
    await waitInPage("the saved key", `
      const e = document.evaluate(${JSON.stringify(`${anthropicCard}//p[@class="success"]`)}, document,
        null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
      return e && e.textContent === "Key saved and working." || null;`);
    await scrollTo(anthropicCard, "end");
    await keepScreenshot("research-anthropic-key-saved.png");
  });

  check("Video audit: AI suggestions for the reopened audit show with their cost; an overloaded reply shows its text", async () => {
    await openPage("Video audit");
    await reopenNewest();
    const label = await estimateOnButton(audit.aiButton, "Get AI suggestions");
    console.log(`[e2e] before the suggestions: ${label}`);
    await session.click(audit.aiButton);
    await textMatching("the suggestions", ".card.ai .page-head p.hint",
      new RegExp(`^Written by .+ · just now · cost ${kMoney}\\. Review before using`));
    assert.ok((await textsOf(".card.ai ul.ai-list li")).length > 0, "no titles");
    assert.deepEqual((await textsOf(".card.ai h3")).slice(0, 5), ["Titles", "Description opening",
      "Tags", "Hashtags", "Say this in the first 30 seconds"]);
    await scrollTo(".card.ai");
    await keepScreenshot("research-audit-suggestions.png");

    await setAnthropicReply("error-529");
    try {
      await estimateOnButton(audit.aiButton, "Regenerate");
      await session.click(audit.aiButton);
      await textMatching("the overload error", ".card.ai p.error",
        /^Anthropic's API is overloaded right now\. Try again in a minute\.$/);
      assert.ok((await textsOf(".card.ai ul.ai-list li")).length > 0, "the suggestions are gone");
    } finally {
      await setAnthropicReply("valid");
    }
  });

  // ---- YouTube search

  check("YouTube search: without a workspace the results show, the estimate before and the cost after", async () => {
    await openPage("YouTube search");
    const hint = await search.run("podcast microphone");
    assert.match(hint, /^Estimated cost per search: /);
    await keepScreenshot("research-search.png");
  });

  check("YouTube search: with a workspace chosen the search is booked to it on the API costs page", async () => {
    await chooseWorkspace(kWorkspace);
    await search.run("podcast microphone setup");
    await openPage("API costs");
    await waitInPage(`one call booked to ${kWorkspace}`, `
      const card = [...document.querySelectorAll(".card")]
        .find((c) => c.querySelector("h2")?.textContent === "By workspace");
      const row = card && [...card.querySelectorAll("tbody tr")]
        .find((r) => r.cells[0].textContent === ${JSON.stringify(kWorkspace)});
      return row && row.cells[1].textContent === "1" || null;`);
    await keepScreenshot("research-search-costs.png");
  });

  // ---- The dark theme

  check("each research page in a dark desktop theme, kept as screenshots", async () => {
    await endApplication();
    await startApplication({ theme: "Adwaita-dark" });
    try {
      await waitForAppPage();
      await waitInPage("the shell", `return document.querySelector(".shell aside.sidebar") && true;`);
      assert.equal(await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`),
        true, "the page does not follow the dark desktop theme");
      await openPage("Keyword explorer");
      // The newest exploration is the failed trend's; the one before has the chart.
      await waitInPage("the recent list", `return document.querySelectorAll(".recent button.recent-item").length >= 2 || null;`);
      await session.click(".recent li:nth-child(2) button.recent-item");
      await waitInPage("the chart", `return document.querySelector(".explorer svg.trend") && true;`);
      await keepScreenshot("research-explorer-dark.png");
      await keepTrendScreenshot("research-explorer-trend-dark.png");

      await openPage("Keyword ideas");
      await reopenNewest();
      await keepScreenshot("research-ideas-dark.png");

      await openPage("Video audit");
      await reopenNewest();
      await textMatching("the suggestions", ".card.ai .page-head p.hint", /^Written by /);
      // The end of the suggestions, the tags and the transcript's links to its moments.
      await scrollTo(`//div[contains(@class, "card")][h2[normalize-space()="Transcript"]]`, "end");
      await keepScreenshot("research-audit-dark.png");

      await openPage("YouTube search");
      await search.run("podcast microphone");
      await keepScreenshot("research-search-dark.png");
    } finally {
      await endApplication();
    }
    const report = sanitizerReport();
    assert.ok(report === null, `sanitizer report in ${driverLog}: ${report}`);
  });
});
