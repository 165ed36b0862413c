/*
 * Tests how request paths map to embedded assets. asset_key normalises a path, find_asset looks it
 * up in a table and falls back to the page, content_type_for picks a type by extension, and
 * is_app_uri accepts only the app's own origin. The content security policy is pinned as an exact
 * string.
 */
#include "app_routes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "assets.hpp"

namespace korvanta::shell {
namespace {

// Every entry in the tables points at this array with size 0, because these tests look only at
// keys and types, never at bodies.
constexpr unsigned char kNoBytes[] = {0};

constexpr std::array<Asset, 3> kTable{{
    {"/index.html", "text/html", kNoBytes, 0},
    {"/assets/index-AbC_12x.js", "text/javascript", kNoBytes, 0},
    {"/assets/index-Zz9.css", "text/css", kNoBytes, 0},
}};

TEST(AppRoutes, RequestPathsBecomeTableKeys) {
  struct Case {
    const char* path;
    const char* key;
  };
  // Worked cases: "/" and "" both become "/index.html", one trailing slash is dropped, and %2D
  // decodes to '-'. The incomplete escape "/a%2" is kept as written, and an unknown path such as
  // "/settings" comes back unchanged.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-AbC_12x.js/", "/assets/index-AbC_12x.js"},
      {"/assets/index%2DAbC.js", "/assets/index-AbC.js"},
      {"/a%2", "/a%2"},
      {"/settings", "/settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(asset_key(c.path), c.key);
  }
}

TEST(AppRoutes, EveryPathFindsItsEntryOrFallsBackToThePage) {
  struct Case {
    const char* path;
    const char* key;
  };
  // Unlike asset_key, find_asset turns any path missing from the table, such as "/ranks" or
  // "/index", into the page entry. "/assets/../index.html" also ends at "/index.html".
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/ranks", "/index.html"},
      {"/assets/index-AbC_12x.js", "/assets/index-AbC_12x.js"},
      {"/assets/index-AbC_12x.js/", "/assets/index-AbC_12x.js"},
      {"/assets/index-Zz9.css", "/assets/index-Zz9.css"},
      {"/assets/index%2DZz9.css", "/assets/index-Zz9.css"},
      {"/assets/../index.html", "/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Asset* asset = find_asset(kTable, c.path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->key, c.key);
  }
}

// With no "/index.html" in the table there is nothing to fall back to, so unknown paths and "/"
// yield nullptr. A known file with a trailing slash is still found.
TEST(AppRoutes, ATableWithoutThePageAnswersNothingForUnknownPaths) {
  const std::array<Asset, 1> table{{{"/assets/a.js", "text/javascript", kNoBytes, 0}}};
  EXPECT_EQ(find_asset(table, "/ranks"), nullptr);
  EXPECT_EQ(find_asset(table, "/"), nullptr);
  ASSERT_NE(find_asset(table, "/assets/a.js/"), nullptr);
}

TEST(AppRoutes, ADirectoryPathServesItsIndexPage) {
  const std::array<Asset, 2> table{
      {{"/index.html", "text/html", kNoBytes, 0}, {"/help/index.html", "text/html", kNoBytes, 0}}};
  EXPECT_EQ(find_asset(table, "/help/")->key, "/help/index.html");
  EXPECT_EQ(find_asset(table, "/help")->key, "/help/index.html");
}

TEST(AppRoutes, ContentTypesFollowTheExtension) {
  struct Case {
    const char* file;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-x.js", "text/javascript"},
      {"/assets/index-x.css", "text/css"},
      {"/icon.svg", "image/svg+xml"},
      {"/assets/x.map", "application/octet-stream"},
      {"/README", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(content_type_for(c.file), c.type);
  }
}

TEST(AppRoutes, ThePolicyKeepsThePageToItsOwnFiles) {
  EXPECT_EQ(kContentSecurityPolicy,
            "default-src 'self'; script-src 'self'; style-src 'self'; connect-src 'self'; "
            "img-src 'self' https: data:; object-src 'none'; base-uri 'none'; "
            "frame-ancestors 'none'");
}

TEST(AppRoutes, OnlyTheOwnOriginCountsAsThePage) {
  struct Case {
    const char* uri;
    bool own;
  };
  const Case cases[] = {
      {"app://main/", true},           {"app://main/index.html#/ranks", true},
      {"app://main", false},           {"app://main.evil/", false},
      {"app://main:80/", false},       {"app://other/", false},
      {"https://example.com/", false}, {"about:blank", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(is_app_uri(c.uri), c.own);
  }
}

}  // namespace
}  // namespace korvanta::shell
