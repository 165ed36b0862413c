#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

// The program carries its icon at the six sizes that windows and the notification area
// pick from; each image is square, of its own size, with transparency.
TEST(AppIcon, EverySizeIsCompiledInAndSquare) {
  for (int size : {16, 24, 32, 48, 64, 256}) {
    SCOPED_TRACE(size);
    const std::string path = "/app/korvanta/icons/korvanta-" + std::to_string(size) + ".png";
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_resource(path.c_str(), &error);
    ASSERT_NE(image, nullptr) << (error != nullptr ? error->message : "no image");
    EXPECT_EQ(gdk_pixbuf_get_width(image), size);
    EXPECT_EQ(gdk_pixbuf_get_height(image), size);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image));
    g_object_unref(image);
  }
}
