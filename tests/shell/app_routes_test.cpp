#include "app_routes.hpp"

#include <gtest/gtest.h>

namespace korvanta::shell {
namespace {

TEST(AppRoutes, OnlyTheIndexAndPlainAssetNamesResolve) {
  struct Case {
    const char* path;
    std::optional<std::string> file;
  };
  const std::vector<Case> cases = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/index-CXR0_Ju5.js", "assets/index-CXR0_Ju5.js"},
      {"/assets/", std::nullopt},
      {"/assets/.", std::nullopt},
      {"/assets/..", std::nullopt},
      {"/assets/../index.html", std::nullopt},
      {"/assets/a/b.js", std::nullopt},
      {"/assets/a%2fb.js", std::nullopt},
      {"/src/main.tsx", std::nullopt},
      {"/package.json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(resolve_app_path(c.path), c.file);
  }
}

TEST(AppRoutes, MimeTypesByExtension) {
  EXPECT_EQ(mime_type_for("index.html"), "text/html");
  EXPECT_EQ(mime_type_for("assets/index-x.js"), "text/javascript");
  EXPECT_EQ(mime_type_for("assets/index-x.css"), "text/css");
  EXPECT_EQ(mime_type_for("assets/x.map"), "application/octet-stream");
}

TEST(AppRoutes, NavigationStaysOnTheOwnOrigin) {
  EXPECT_TRUE(is_app_uri("app://main/"));
  EXPECT_TRUE(is_app_uri("app://main/index.html#/ranks"));
  EXPECT_FALSE(is_app_uri("app://main"));
  EXPECT_FALSE(is_app_uri("app://main.evil/"));
  EXPECT_FALSE(is_app_uri("app://main:80/"));
  EXPECT_FALSE(is_app_uri("app://other/"));
  EXPECT_FALSE(is_app_uri("https://example.com/"));
}

}  // namespace
}  // namespace korvanta::shell
