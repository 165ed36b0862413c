/*
 * Tests the update feed. read_offer checks a manifest against FeedSettings and yields a failure,
 * no offer, or an Offer for a newer version, offer_json turns an Offer into the JSON the page
 * reads, and check_for_update fetches the manifest through a transport and passes it on to
 * read_offer. The read_offer tests work on text alone. The check tests run a real curl transport
 * against a local update server that serves a temporary directory, or use a recording transport to
 * see the time limit.
 */
#include "korvanta/update/feed.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fakes/update_server.hpp"
#include "korvanta/http/curl_transport.hpp"
#include "support/fake_transport.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace korvanta::update {
namespace {

FeedSettings settings(std::string endpoint = "https://updates.example/updates/latest.json") {
  // The fields are the feed address, the running version, the platform and the package origin.
  // With the origin left empty, only https package addresses pass, as the refusal cases show.
  return FeedSettings{std::move(endpoint), "0.2.3", "linux-x86_64", ""};
}

std::string manifest(const std::string& version,
                     const std::string& url = "https://updates.example/korvanta-new") {
  // The manifest offers packages for two platforms, so the tests also show that only the entry for
  // the settings' platform is read. url replaces only that entry's address.
  return R"({"version":")" + version +
         R"(","notes":"Faster checks.\nA new card.","pub_date":"2025-06-01T12:00:00Z",)"
         R"("platforms":{"linux-x86_64":{"url":")" +
         url +
         R"(","signature":"c2lnbmF0dXJl"},"windows-x86_64":{"url":"https://x/y.msi",)"
         R"("signature":"eA=="}}})";
}

TEST(UpdateOffer, OnlyANewerVersionIsOffered) {
  struct Case {
    std::string version;
    bool offered;
  };
  const Case cases[] = {
      {"0.2.4", true},  {"0.3.0-rc.1", true}, {"0.2.4-beta.1", true},   {"1.0.0", true},
      {"0.2.10", true}, {"0.2.3", false},     {"0.2.3+build.9", false}, {"0.2.3-rc.1", false},
      {"0.2.2", false}, {"0.1.99", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The outer result fails only for an unusable manifest, and the inner optional is empty when
    // the version is not newer. Parts compare as numbers, so 0.2.10 beats 0.2.3. A pre-release of
    // the running version, such as 0.2.3-rc.1, ranks below it, and the build suffix is ignored, so
    // 0.2.3+build.9 counts as equal.
    const auto offer = read_offer(manifest(c.version), settings());
    ASSERT_TRUE(offer.has_value()) << offer.error().message();
    EXPECT_EQ(offer->has_value(), c.offered);
  }
}

TEST(UpdateOffer, CarriesTheNotesTheDateAndThePackageOfOurPlatform) {
  const auto offer = read_offer(manifest("0.2.4"), settings());
  ASSERT_TRUE(offer.has_value() && offer->has_value());
  const Offer& found = **offer;
  EXPECT_EQ(found.current_version, "0.2.3");
  EXPECT_EQ(found.version, "0.2.4");
  EXPECT_EQ(found.body, "Faster checks.\nA new card.");
  EXPECT_EQ(found.date, "2025-06-01T12:00:00Z");
  EXPECT_EQ(found.package.url, "https://updates.example/korvanta-new");
  EXPECT_EQ(found.package.signature, "c2lnbmF0dXJl");
  EXPECT_EQ(found.package.version, "0.2.4");
  EXPECT_EQ(found.package.target, "linux-x86_64");
  // The page JSON starts with the request id, takes body from notes and date from pub_date, and
  // embeds the whole manifest under rawJson with its keys in sorted order. That is why signature
  // comes before url and pub_date after platforms.
  EXPECT_EQ(offer_json(7, found),
            R"({"rid":7,"available":true,"currentVersion":"0.2.3","version":"0.2.4",)"
            R"("date":"2025-06-01T12:00:00Z","body":"Faster checks.\nA new card.","rawJson":)"
            R"({"notes":"Faster checks.\nA new card.","platforms":{"linux-x86_64":{"signature":)"
            R"("c2lnbmF0dXJl","url":"https://updates.example/korvanta-new"},"windows-x86_64":)"
            R"({"signature":"eA==","url":"https://x/y.msi"}},"pub_date":"2025-06-01T12:00:00Z",)"
            R"("version":"0.2.4"}})");
}

TEST(UpdateOffer, LeavesOutTheNotesAndDateThatTheManifestLacks) {
  // A null notes is accepted and treated like an absent field, unlike the number in the refusal
  // cases below.
  const auto offer = read_offer(
      R"({"version":"0.2.4","notes":null,"platforms":{"linux-x86_64":{"url":"https://u/k","signature":"eA=="}}})",
      settings());
  ASSERT_TRUE(offer.has_value() && offer->has_value());
  EXPECT_EQ((*offer)->body, std::nullopt);
  EXPECT_EQ((*offer)->date, std::nullopt);
  // An absent body is left out of the JSON rather than written as null.
  EXPECT_EQ(offer_json(1, **offer).find("\"body\""), std::string::npos);
}

TEST(UpdateOffer, RefusesUnusableManifestsWithTheirReason) {
  struct Case {
    std::string text;
    std::string message;
  };
  // A missing platform entry and a missing platforms object give the same message, naming the
  // version and the platform. Every other refusal shares one prefix followed by its reason.
  // Because the cases with empty platforms fail on the version or on notes, those fields are
  // checked before the package is looked up.
  const Case cases[] = {
      {R"({"version":"0.2.4","platforms":{"windows-x86_64":{"url":"https://x/y","signature":"eA=="}}})",
       "the update feed offers version 0.2.4 but no package for linux-x86_64"},
      {R"({"version":"0.2.4"})",
       "the update feed offers version 0.2.4 but no package for linux-x86_64"},
      {manifest("0.2.4", "http://updates.example/korvanta-new"),
       "the update feed's answer cannot be used: the package address "
       "http://updates.example/korvanta-new is not an https address"},
      {R"({"version":"0.2.4","platforms":{"linux-x86_64":{"url":"https://x/y"}}})",
       "the update feed's answer cannot be used: the package for linux-x86_64 needs a `url` "
       "and a `signature` text"},
      {R"({"platforms":{}})", "the update feed's answer cannot be used: it names no `version`"},
      {R"({"version":"v0.2.4","platforms":{}})",
       "the update feed's answer cannot be used: \"v0.2.4\" is not a version of the form 1.2.3"},
      {R"({"version":"0.2.4","notes":5,"platforms":{}})",
       "the update feed's answer cannot be used: `notes` is not a text"},
      {R"([1])", "the update feed's answer cannot be used: it is not a JSON object"},
      {"<html>", "the update feed's answer cannot be used: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto offer = read_offer(c.text, settings());
    ASSERT_FALSE(offer.has_value());
    EXPECT_EQ(offer.error().message(), c.message);
  }
}

TEST(UpdateOffer, ALoopbackFeedMayOfferPackagesOnItsOwnOriginOnly) {
  FeedSettings loopback = settings("http://127.0.0.1:4000/updates/latest.json");
  loopback.package_origin = "http://127.0.0.1:4000";
  EXPECT_TRUE(read_offer(manifest("0.2.4", "http://127.0.0.1:4000/korvanta"), loopback));
  // With an origin set, a package must sit on exactly that origin. A different host, a different
  // port, or a host whose text merely begins with the origin's text are all refused.
  for (const std::string url : {"https://updates.example/korvanta", "http://127.0.0.1:4001/k",
                                "http://127.0.0.1:4000.evil.example/k"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(read_offer(manifest("0.2.4", url), loopback));
  }
}

TEST(UpdateCheck, ReadsTheManifestAtTheFeedsPathAndOffersTheNewerVersion) {
  support::TempDir dir;
  // The server is expected to put its own origin in place of {origin}, as the package address
  // checked below shows.
  support::write_text_file(dir / "latest.json", manifest("0.2.4", "{origin}/korvanta-0.2.4"));
  fakes::UpdateServer server(dir.path());
  http::CurlTransport transport;
  FeedSettings feed = settings(server.origin() + "/updates/latest.json");
  feed.package_origin = server.origin();
  const auto offer = check_for_update(transport, feed);
  ASSERT_TRUE(offer.has_value()) << offer.error().message();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->package.url, server.origin() + "/korvanta-0.2.4");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The server maps the requested path onto the file in dir, so a check makes one GET for the
  // feed's path.
  EXPECT_EQ(requests[0].path, "/updates/latest.json");
}

TEST(UpdateCheck, AFeedThatAnswersWithAnErrorStatusFails) {
  support::TempDir dir;  // no latest.json: 404
  fakes::UpdateServer server(dir.path());
  http::CurlTransport transport;
  const auto offer =
      check_for_update(transport, settings(server.origin() + "/updates/latest.json"));
  ASSERT_FALSE(offer.has_value());
  // The failure names only the status, not the body.
  EXPECT_EQ(offer.error().message(), "the update feed answered HTTP 404");
}

TEST(UpdateCheck, GivesTheTransportTheCallersTimeLimit) {
  support::FakeTransport transport;
  transport.reply(200, manifest("0.2.3"));
  // The manifest's version equals the running one, so the check succeeds with no offer. The
  // transport must still receive the caller's time limit and the default feed address.
  const auto offer = check_for_update(transport, settings(), std::chrono::milliseconds(1234));
  ASSERT_TRUE(offer.has_value());
  EXPECT_FALSE(offer->has_value());
  ASSERT_EQ(transport.requests().size(), 1u);
  EXPECT_EQ(transport.requests()[0].timeout, std::chrono::milliseconds(1234));
  EXPECT_EQ(transport.requests()[0].url, "https://updates.example/updates/latest.json");
}

}  // namespace
}  // namespace korvanta::update
