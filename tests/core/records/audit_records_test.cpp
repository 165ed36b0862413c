/*
 * Tests writing and reading audit records as JSON. Writing emits members in declared order, and
 * unset optionals are written as null. A stored audit reads with suggestions missing or null, and
 * unknown members are ignored. The readers reject wrong types, out-of-range numbers, wrongly cased
 * variant names, and missing or duplicate members, each with an exact message. message_of drops
 * the position part so the expected messages do not depend on where reading stopped.
 */
#include "korvanta/records/audit.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/read_error.hpp"

namespace korvanta::records {
namespace {

// The reader's message without its position.
template <class T>
std::string message_of(std::string_view text) {
  // Everything from the first " at line " onward is cut off. Text without that marker comes back
  // whole.
  std::string error = support::read_error<T>(text);
  const std::size_t at = error.find(" at line ");
  return at == std::string::npos ? error : error.substr(0, at);
}

// Describes one check with status info and weight 0, for use inside a stored audit's checks array.
constexpr std::string_view kCheck =
    R"({"id":"links","group":"Description","status":"info","title":"Links",)"
    R"("detail":"0 links in the description.","weight":0})";
// Gives all four transcript members, with language null and no keyword hits.
constexpr std::string_view kTranscript =
    R"({"language":null,"auto_generated":false,"word_count":0,"keyword_hits":[]})";
// Holds exactly the six members that Suggestions requires, and none of model, cost_usd or
// created_at.
constexpr std::string_view kSixMembers =
    R"({"titles":[{"title":"T","why":"W"}],"description_opening":"D","tags":["a"],)"
    R"("hashtags":["b"],"spoken_hook":"S","other_fixes":[]})";

// Wraps a video object that has every member, then appends `rest` before the closing brace. `rest`
// must start with a comma, or be empty to leave out the transcript and checks.
std::string stored(std::string_view rest) {
  return R"({"video":{"video_id":"abc","title":"","url":"","thumbnail_url":null,)"
         R"("channel_name":null,"channel_url":null,"description":"","views_count":null,)"
         R"("likes_count":null,"comments_count":null,"subscribers_count":null,)"
         R"("publication_date":null,"timestamp":null,"tags":[],"category":null,)"
         R"("duration_seconds":null,"is_live":false,"subtitles":[]})" +
         std::string(rest) + "}";
}

// Uses prefix and suffix checks so the long video object stays out of the expectation. The suffix
// also shows that the status enum is written in lower case and that unset suggestions are written
// as null.
TEST(AuditRecords, AreWrittenWithEveryMemberInDeclaredOrder) {
  Audit audit;
  audit.id = 7;
  audit.keyword = "best mic";
  audit.location_code = 2840;
  audit.video.video_id = "abc";
  audit.checks.push_back(Check{"spoken", "Captions", CheckStatus::Warn, "Keyword spoken",
                               "Said once.", 10});
  audit.transcript = Transcript{"en-US", true, 12, {SpokenHit{12.5, "the best mic"}}};
  audit.score = 50;
  audit.cost_usd = 0.005;
  audit.created_at = "2026-03-01T12:00:00+00:00";
  const std::string json = json::to_json(audit);
  EXPECT_TRUE(json.starts_with(R"({"id":7,"keyword":"best mic","location_code":2840,"video":{)"));
  EXPECT_TRUE(json.ends_with(
      R"("transcript":{"language":"en-US","auto_generated":true,"word_count":12,)"
      R"("keyword_hits":[{"start":12.5,"text":"the best mic"}]},"checks":[{"id":"spoken",)"
      R"("group":"Captions","status":"warn","title":"Keyword spoken","detail":"Said once.",)"
      R"("weight":10}],"score":50,"cost_usd":0.005,"created_at":"2026-03-01T12:00:00+00:00",)"
      R"("suggestions":null})"))
      << json;

  EXPECT_EQ(json::to_json(AuditSummary{3, "abc", "Title", "", 61, "2026-03-01T12:00:00+00:00"}),
            R"({"id":3,"video_id":"abc","title":"Title","keyword":"","score":61,)"
            R"("created_at":"2026-03-01T12:00:00+00:00"})");

  // A default Suggestions writes empty strings and arrays, and its zero cost keeps the decimal
  // point as 0.0.
  Suggestions suggestions;
  EXPECT_EQ(json::to_json(suggestions),
            R"({"titles":[],"description_opening":"","tags":[],"hashtags":[],)"
            R"("spoken_hook":"","other_fixes":[],"model":"","cost_usd":0.0,"created_at":""})");
}

// Three variants are read: suggestions omitted, suggestions null, and a transcript without
// language plus an unknown top-level member. Each reads with both optionals empty, and writing it
// back puts both out as null.
TEST(AuditRecords, StoredDocumentReadsWithOrWithoutSuggestions) {
  for (const std::string& text :
       {stored(",\"transcript\":" + std::string(kTranscript) + ",\"checks\":[]"),
        stored(",\"transcript\":" + std::string(kTranscript) + ",\"checks\":[],\"suggestions\":null"),
        stored(",\"transcript\":{\"auto_generated\":false,\"word_count\":0,\"keyword_hits\":[]},"
               "\"checks\":[],\"extra\":[1,{\"x\":2}]")}) {
    SCOPED_TRACE(text);
    auto document = json::parse_document<StoredAudit>(text);
    ASSERT_TRUE(document) << document.error().message();
    EXPECT_FALSE(document->suggestions);
    EXPECT_FALSE(document->transcript.language);
    EXPECT_TRUE(json::to_json(*document).ends_with(
        R"("transcript":{"language":null,"auto_generated":false,"word_count":0,)"
        R"("keyword_hits":[]},"checks":[],"suggestions":null})"));
  }
  const std::string with =
      stored(",\"transcript\":" + std::string(kTranscript) +
             ",\"checks\":[" + std::string(kCheck) + "],\"suggestions\":" + std::string(kSixMembers));
  auto document = json::parse_document<StoredAudit>(with);
  ASSERT_TRUE(document) << document.error().message();
  ASSERT_TRUE(document->suggestions);
  EXPECT_EQ(document->suggestions->spoken_hook, "S");
  EXPECT_EQ(document->checks.size(), 1u);
}

// A status may be a plain string or a one-key object with a null value, but names are case
// sensitive. weight must be a whole number in the u32 range, so 4294967296 (2^32) is refused just
// as −1 is.
TEST(AuditRecords, ReadersRefuseWhatDoesNotFit) {
  const std::string check_with = R"({"id":"x","group":"g","title":"t","detail":"d","weight":5,)";
  struct Case {
    std::string text;
    std::string message;  // "read" when it reads
  };
  const Case checks[] = {
      {check_with + R"("status":"warn"})", "read"},
      {check_with + R"("status":{"warn":null}})", "read"},
      {check_with + R"("status":"WARN"})",
       "unknown variant `WARN`, expected one of `pass`, `warn`, `fail`, `info`"},
      {check_with + R"("status":"Warn"})",
       "unknown variant `Warn`, expected one of `pass`, `warn`, `fail`, `info`"},
      {check_with + R"("status":{"warn":true}})", "invalid type: boolean `true`, expected unit variant"},
      {R"({"id":"x","group":"g","status":"pass","title":"t","detail":"d","weight":5.0})",
       "invalid type: floating point `5.0`, expected u32"},
      {R"({"id":"x","group":"g","status":"pass","title":"t","detail":"d","weight":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"x","group":"g","status":"pass","title":"t","detail":"d","weight":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message_of<Check>(c.text), c.message);
  }

  // An integer start is accepted and read as 12.0, but text is required.
  EXPECT_EQ(message_of<SpokenHit>(R"({"start":12})"), "missing field `text`");
  auto hit = json::parse_document<SpokenHit>(R"({"start":12,"text":"x"})");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->start, 12.0);

  // Inside the transcript, word_count is required even though language may be left out.
  EXPECT_EQ(message_of<StoredAudit>(stored(",\"transcript\":{\"language\":null,"
                                           "\"auto_generated\":false,\"keyword_hits\":[]},"
                                           "\"checks\":[]")),
            "missing field `word_count`");
  EXPECT_EQ(message_of<StoredAudit>(stored("")), "missing field `transcript`");
  // A repeated member is refused rather than the later value winning.
  EXPECT_EQ(message_of<StoredAudit>(stored(",\"transcript\":" + std::string(kTranscript) +
                                           ",\"checks\":[],\"checks\":[]")),
            "duplicate field `checks`");
}

TEST(SuggestionRecords, ReadSixRequiredMembersAndDefaultTheRest) {
  auto six = json::parse_document<Suggestions>(kSixMembers);
  ASSERT_TRUE(six) << six.error().message();
  EXPECT_EQ(six->model, "");
  EXPECT_EQ(six->cost_usd, 0.0);
  EXPECT_EQ(six->created_at, "");
  EXPECT_EQ(six->titles, (std::vector<TitleIdea>{{"T", "W"}}));

  // base is kSixMembers without its closing brace, so each case can append members and close it.
  const std::string base(kSixMembers.substr(0, kSixMembers.size() - 1));
  // The unknown notes member is ignored, and the integer cost reads as 1.0.
  auto extra = json::parse_document<Suggestions>(base + R"(,"notes":{"a":[1]},"cost_usd":1})");
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->cost_usd, 1.0);

  struct Case {
    std::string text;
    std::string message;
  };
  // model may be left out but not given as null. Repeats are refused for both optional and
  // required members. The last case shows that the six required members also read from an array in
  // declared order.
  const Case cases[] = {
      {base + R"(,"model":null})", "invalid type: null, expected a string"},
      {base + R"(,"cost_usd":1,"cost_usd":2})", "duplicate field `cost_usd`"},
      {base + R"(,"titles":[]})", "duplicate field `titles`"},
      {R"({"titles":[],"description_opening":"D","tags":[],"hashtags":[],"other_fixes":[]})",
       "missing field `spoken_hook`"},
      {R"({"titles":[],"description_opening":"D","spoken_hook":"S","other_fixes":[]})",
       "missing field `tags`"},
      {R"({"titles":[{"title":"T"}],"description_opening":"D","tags":[],"hashtags":[],)"
       R"("spoken_hook":"S","other_fixes":[]})",
       "missing field `why`"},
      {R"([[],"D",[],[],"S",[]])", "read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message_of<Suggestions>(c.text), c.message);
  }
}

}  // namespace
}  // namespace korvanta::records
