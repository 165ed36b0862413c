// The video audit through the command layer, against the loopback fake DataForSEO server:
// the requests it makes, the ledger rows it writes, the transcript it reads and the stored
// audit that reopens without cost.

#include "korvanta/research/audit.hpp"

#include <gtest/gtest.h>

#include "support/dataforseo.hpp"
#include "support/read_error.hpp"

namespace korvanta {
namespace {

using fakes::Fault;
using records::SubtitleTrack;
using research::choose_subtitle_track;
using research::find_spoken_hits;

// The bare video ID that args sends by default.
constexpr std::string_view kVideoId = "dQw4w9WgXcQ";

// Reads an integer field. When the value is not an int64, it fails the test and returns -1.
std::int64_t integer(const json::Value& value) {
  std::int64_t out = -1;
  EXPECT_TRUE(value.get_int64(out));
  return out;
}

class VideoAudit : public support::DataForSeoTest {
 protected:
  // Builds the audit_video arguments as JSON text. workspace is inserted raw, so pass "null" or a
  // number; keyword and video are inserted unescaped, so they must hold no quotes or backslashes.
  std::string args(std::string_view keyword, bool transcript,
                   std::string_view workspace = "null", std::string_view video = kVideoId) {
    return R"({"video":")" + std::string(video) + R"(","keyword":")" + std::string(keyword) +
           R"(","locationCode":2840,"languageCode":"en","includeTranscript":)" +
           (transcript ? "true" : "false") + R"(,"workspaceId":)" + std::string(workspace) + "}";
  }

  json::Value audit(std::string_view arguments) {
    return support::read_value(ok("audit_video", arguments));
  }

  // Renders the ledger as one line per api_calls row in id order: workspace (or none), endpoint,
  // cost and status code, joined by "; ". A test can then check the whole ledger at once.
  std::string ledger() {
    return text_of(
        "SELECT group_concat(COALESCE(workspace_id, 'none') || ' ' || endpoint || ' ' || "
        "cost_usd || ' ' || status_code, '; ') FROM (SELECT * FROM api_calls ORDER BY id)");
  }
};

TEST_F(VideoAudit, WithoutTranscriptMakesOneRequestAndStoresTheAudit) {
  // The keyword is trimmed and lowercased before it is used and stored. Without a transcript only
  // the video info endpoint is called, the transcript shows language null and 0 words, and the one
  // ledger row carries workspace 1.
  const auto reply = audit(args("  Best Budget MICS ", false, "1"));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v3/serp/youtube/video_info/live/advanced");
  EXPECT_EQ(requests[0].body,
            R"([{"device":"desktop","language_code":"en","location_code":2840,"os":"windows",)"
            R"("video_id":"dQw4w9WgXcQ"}])");
  EXPECT_EQ(ledger(), "1 serp/youtube/video_info/live/advanced 0.002 20000");

  EXPECT_EQ(*reply.find("keyword")->as_string(), "best budget mics");
  std::string transcript;
  json::write_value(transcript, *reply.find("transcript"));
  EXPECT_EQ(transcript, R"({"auto_generated":false,"keyword_hits":[],"language":null,)"
                        R"("word_count":0})");
  EXPECT_EQ(*reply.find("cost_usd"), json::Value(0.002));
  EXPECT_TRUE(reply.find("suggestions")->is_null());
  EXPECT_EQ(integer(*reply.find("video")->find("views_count")), 1234567);
  EXPECT_EQ(count("audits"), "1");
  EXPECT_EQ(text_of("SELECT video_id || '|' || keyword || '|' || title || '|' || location_code "
                    "FROM audits"),
            "dQw4w9WgXcQ|best budget mics|Best Budget Mics for Podcasts|2840");
}

// The first run leaves two api_calls rows. Reopening by id returns byte-identical JSON without
// contacting the server, and an unknown id surfaces the database's no-rows error.
TEST_F(VideoAudit, ReopensWithTheSameJsonAndNoRequest) {
  const std::string first = ok("audit_video", args("best budget mic", true));
  server_.clear_requests();
  const std::string again = ok("get_audit", R"({"id":1})");
  EXPECT_EQ(again, first);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(count("api_calls"), "2");
  EXPECT_EQ(error("get_audit", R"({"id":2})"), "Database error: Query returned no rows");
}

TEST_F(VideoAudit, ReadsTheChosenTrackAndFindsWhereTheKeywordIsSaid) {
  // Video info costs 0.002 and subtitles 0.003, so both the reply and the stored audit carry
  // 0.005.
  const auto reply = audit(args("Best Budget Mic", true, "2"));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/v3/serp/youtube/video_subtitles/live/advanced");
  // The uploaded "en-GB" track wins over the automatic "en" one.
  EXPECT_EQ(requests[1].body,
            R"([{"device":"desktop","language_code":"en","location_code":2840,"os":"windows",)"
            R"("subtitles_language":"en-GB","video_id":"dQw4w9WgXcQ"}])");
  std::string transcript;
  json::write_value(transcript, *reply.find("transcript"));
  // The first occurrence spans two segments and counts in the first.
  EXPECT_EQ(transcript,
            R"({"auto_generated":false,"keyword_hits":[{"start":10.0,"text":"the best budget"},)"
            R"({"start":12.5,"text":"Mic ever, best budget mic"}],"language":"en-GB",)"
            R"("word_count":11})");
  EXPECT_EQ(ledger(),
            "2 serp/youtube/video_info/live/advanced 0.002 20000; "
            "2 serp/youtube/video_subtitles/live/advanced 0.003 20000");
  EXPECT_EQ(*reply.find("cost_usd"), json::Value(0.005));
  EXPECT_EQ(text_of("SELECT cost_usd FROM audits"), "0.005");
}

TEST_F(VideoAudit, VideoWithoutSubtitlesMakesNoSecondRequest) {
  // With an empty subtitles list there is no track to choose, so the second request and its ledger
  // row never happen.
  server_.set_video_items(
      R"([{"type":"youtube_video_info","video_id":"{video_id}","title":"Quiet","subtitles":[]}])");
  const auto reply = audit(args("quiet", true));
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_TRUE(reply.find("transcript")->find("language")->is_null());
  EXPECT_EQ(count("api_calls"), "1");
}

TEST_F(VideoAudit, SubtitlesErrorLeavesTheTranscriptUnreadButCountsItsCost) {
  // A task-level status of 40501 still counts as a reply. It is logged with its cost, which joins
  // the total, and only the transcript stays unread.
  server_.set_subtitles_status(40501, "Invalid Field: 'subtitles_language'.");
  const auto reply = audit(args("best budget mic", true));
  EXPECT_TRUE(reply.find("transcript")->find("language")->is_null());
  EXPECT_EQ(ledger(),
            "none serp/youtube/video_info/live/advanced 0.002 20000; "
            "none serp/youtube/video_subtitles/live/advanced 0.003 40501");
  EXPECT_EQ(*reply.find("cost_usd"), json::Value(0.005));
}

TEST_F(VideoAudit, SubtitlesThatCannotBeFetchedEndTheRun) {
  // By contrast, a subtitles reply that cannot be read at all aborts the run. The first call's row
  // exists, but there is no subtitles row and no audit.
  server_.script({Fault::None, Fault::Html});
  EXPECT_TRUE(error("audit_video", args("mic", true)).starts_with("Network error: "));
  EXPECT_EQ(count("api_calls"), "1");
  EXPECT_EQ(count("audits"), "0");
}

TEST_F(VideoAudit, PrivateOrRemovedVideoIsReportedAfterItsLedgerRow) {
  // An empty items list means the reply describes no video.
  server_.set_video_items("");
  EXPECT_EQ(error("audit_video", args("", false)),
            "YouTube returned no details for this video (private, removed, or age-restricted?)");
  // The envelope succeeded; the task reported no results.
  EXPECT_EQ(ledger(), "none serp/youtube/video_info/live/advanced 0.002 20000");
  EXPECT_EQ(count("audits"), "0");
}

// None of these writes a ledger row. The bad ID and the wrongly typed argument fail before any
// request, and so do the missing credentials. The 401 reaches the server, which is the one request
// counted at the end, but still gets no row.
TEST_F(VideoAudit, FailuresBeforeAnyReplyWriteNothing) {
  EXPECT_EQ(error("audit_video", args("", false, "null", "not a video")),
            "That doesn't look like a YouTube video URL or ID");
  EXPECT_EQ(error("audit_video",
                  R"({"video":"dQw4w9WgXcQ","keyword":"","locationCode":2840,)"
                  R"("languageCode":"en","includeTranscript":"yes","workspaceId":null})"),
            "invalid args `includeTranscript` for command `audit_video`: invalid type: string "
            "\"yes\", expected a boolean");
  server_.script({Fault::Unauthorized});
  EXPECT_EQ(error("audit_video", args("", false)),
            "DataForSEO error 401: Login or password is wrong");
  forget_credentials();
  EXPECT_EQ(error("audit_video", args("", false)),
            "DataForSEO credentials are not set. Open Setup to add them.");
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(count("api_calls"), "0");
  EXPECT_EQ(count("audits"), "0");
}

TEST_F(VideoAudit, LinkAndBareIdGiveTheSameVideoAndAbsentWorkspaceIsNone) {
  // A watch link with extra query parameters reduces to the bare ID. Leaving workspaceId out
  // stores NULL, just as an explicit null does.
  ok("audit_video",
     R"({"video":"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=5","keyword":"",)"
     R"("locationCode":2840,"languageCode":"en","includeTranscript":false})");
  ok("audit_video", args("", false));
  EXPECT_EQ(text_of("SELECT group_concat(video_id, ',') FROM audits"),
            "dQw4w9WgXcQ,dQw4w9WgXcQ");
  EXPECT_EQ(count("api_calls WHERE workspace_id IS NULL"), "2");
}

TEST_F(VideoAudit, AnOverflowingCostIsStoredAsZero) {
  // Each cost is finite, but their sum overflows a double to infinity. The audit stores 0.0
  // instead, and the reopened audit matches the first reply.
  server_.set_video_costs(1.5e308, 1.5e308);
  const std::string reply = ok("audit_video", args("mic", true));
  EXPECT_NE(reply.find(R"("cost_usd":0.0,)"), std::string::npos) << reply;
  EXPECT_EQ(ok("get_audit", R"({"id":1})"), reply);
}

TEST_F(VideoAudit, RecentAuditsAreTheNewestThirtyNewestFirst) {
  EXPECT_EQ(ok("recent_audits"), "[]");
  // Rows go in directly, with a score equal to their index and one shared created_at. The list
  // keeps 30 of the 31, from id 31 down to id 2, so id 1 is left out.
  for (int i = 1; i <= 31; ++i) {
    run_sql("INSERT INTO audits (video_id, keyword, title, location_code, score, data, "
            "cost_usd, created_at) VALUES ('v" +
            std::to_string(i) + "', 'k', 'T', 2840, " + std::to_string(i) +
            ", '{}', 0, '2026-03-01T12:00:00+00:00')");
  }
  const auto list = support::read_value(ok("recent_audits"));
  ASSERT_EQ(list.as_array()->size(), 30u);
  EXPECT_EQ(integer(*(*list.as_array())[0].find("id")), 31);
  EXPECT_EQ(integer(*(*list.as_array())[29].find("id")), 2);
  std::string first;
  json::write_value(first, (*list.as_array())[0]);
  EXPECT_EQ(first, R"({"created_at":"2026-03-01T12:00:00+00:00","id":31,"keyword":"k",)"
                   R"("score":31,"title":"T","video_id":"v31"})");
  // The unreadable document of a listed audit fails only when it is opened.
  EXPECT_EQ(error("get_audit", R"({"id":31})"),
            "Invalid response: missing field `video` at line 1 column 2");
}

// Shown order of preference: a non-automatic track in the language, then any track in it, then the
// first non-automatic track in any language, then the first track. en-GB and en_US count as en; EN
// does not.
TEST(SubtitleTrackChoice, PrefersUploadedTracksInTheLanguage) {
  using Tracks = std::vector<SubtitleTrack>;
  struct Case {
    const char* name;
    Tracks tracks;
    std::string language;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"uploaded in language", {{"de", false, false}, {"en", true, false}, {"en-GB", false, false}},
       "en", "en-GB"},
      {"any in language", {{"de", false, false}, {"en_US", true, false}}, "en", "en_US"},
      {"case matters", {{"EN", true, false}, {"de", false, false}}, "en", "de"},
      {"first uploaded", {{"fr", true, false}, {"de", false, false}}, "en", "de"},
      {"first", {{"fr", true, false}, {"de", true, false}}, "en", "fr"},
      {"none", {}, "en", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto track = choose_subtitle_track(c.tracks, c.language);
    EXPECT_EQ(track ? std::optional(track->language) : std::nullopt, c.chosen);
  }
}

// The word count covers every segment: 2 + 4 = 6. The phrase that starts in the first segment
// counts there, and the second segment's own "best mic" gives another hit. Repeats within one
// segment give a single hit.
TEST(SpokenHits, OneHitPerSegmentInTranscriptOrder) {
  using Segments = std::vector<dataforseo::SubtitleSegment>;
  const Segments segments = {{10, "the best"}, {12.5, "mic ever, best mic"}};
  auto spoken = find_spoken_hits(segments, research::split_words("best mic", 1));
  EXPECT_EQ(spoken.word_count, 6u);
  EXPECT_EQ(spoken.hits, (std::vector<records::SpokenHit>{{10, "the best"},
                                                          {12.5, "mic ever, best mic"}}));

  spoken = find_spoken_hits({{3, "mic mic mic"}, {4, "no"}}, {"mic"});
  EXPECT_EQ(spoken.hits, (std::vector<records::SpokenHit>{{3, "mic mic mic"}}));

  // Segments that share a start time give one hit.
  spoken = find_spoken_hits({{3, "mic"}, {3, "mic"}, {5, "mic"}}, {"mic"});
  EXPECT_EQ(spoken.hits.size(), 2u);

  // With no keyword words, the word count is still taken but no hit is found.
  spoken = find_spoken_hits(segments, {});
  EXPECT_EQ(spoken.word_count, 6u);
  EXPECT_TRUE(spoken.hits.empty());
}

}  // namespace
}  // namespace korvanta
