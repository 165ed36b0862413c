/*
 * Tests the front-end files compiled into the program. The table from embedded_assets holds the
 * page and at least one script and one style. Every entry decompresses to exactly its recorded
 * size, and a stream that is cut short or has a wrong size is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "app_routes.hpp"
#include "assets.hpp"

namespace korvanta::shell {
namespace {

TEST(EmbeddedAssets, TheBuiltFrontEndIsCarriedWithThePageAndItsFiles) {
  const auto table = embedded_assets();
  ASSERT_FALSE(table.empty());
  const Asset* page = find_asset(table, "/");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->key, "/index.html");
  EXPECT_EQ(page->content_type, "text/html");
  bool script = false;
  bool style = false;
  for (const Asset& asset : table) {
    script = script || asset.content_type == "text/javascript";
    style = style || asset.content_type == "text/css";
  }
  EXPECT_TRUE(script);
  EXPECT_TRUE(style);
}

TEST(EmbeddedAssets, EveryEntryDecompressesToItsSize) {
  for (const Asset& asset : embedded_assets()) {
    SCOPED_TRACE(std::string(asset.key));
    const auto body = decompress(asset);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->size(), asset.size);
    // Bounds the compressed size by the plain size plus 16 bytes, so no entry grows by more than
    // that when compressed.
    EXPECT_LT(asset.compressed.size(), asset.size + 16);
  }
}

TEST(EmbeddedAssets, EveryStreamDeclaresTheLargeWindow) {
  // A Brotli stream's first bits give the window: 0x1 then the 3 bits 101 mean
  // lgwin 22, i.e. the low nibble of the first byte reads 0xB.
  for (const Asset& asset : embedded_assets()) {
    SCOPED_TRACE(std::string(asset.key));
    ASSERT_FALSE(asset.compressed.empty());
    EXPECT_EQ(asset.compressed[0] & 0x0F, 0x0B);
  }
}

TEST(EmbeddedAssets, APageReferringToItsBundleFindsIt) {
  const Asset* page = find_asset(embedded_assets(), "/index.html");
  ASSERT_NE(page, nullptr);
  const auto html = decompress(*page);
  ASSERT_TRUE(html.has_value());
  for (const Asset& asset : embedded_assets()) {
    // Each file whose key starts with "/assets/index-" must appear by its key in the decompressed
    // page, so a rebuilt bundle whose new name the page does not mention fails.
    if (asset.key == "/index.html" || !asset.key.starts_with("/assets/index-")) continue;
    SCOPED_TRACE(std::string(asset.key));
    EXPECT_NE(html->find(asset.key), std::string::npos);
  }
}

TEST(EmbeddedAssets, AStreamThatIsCutShortIsRefused) {
  const Asset* page = find_asset(embedded_assets(), "/index.html");
  ASSERT_NE(page, nullptr);
  Asset cut = *page;
  cut.compressed = cut.compressed.first(cut.compressed.size() / 2);
  EXPECT_FALSE(decompress(cut).has_value());
  // Keeps the stream whole but claims one more byte than it yields, so decompress must check the
  // output length and not only that the stream is complete.
  Asset wrong_size = *page;
  wrong_size.size += 1;
  EXPECT_FALSE(decompress(wrong_size).has_value());
}

}  // namespace
}  // namespace korvanta::shell
