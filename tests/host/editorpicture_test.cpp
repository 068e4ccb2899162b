// kelmora-render --editor-png: the editor's picture at the render's state.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Rgb {
  int red, green, blue;
  bool dark() const { return red + green + blue < 200; }
};

class EditorPicture : public ::testing::Test {
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/kelmora-picture-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    folder = pattern;
    // No style file: the default colours.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  void TearDown() override
  {
    if (surface) cairo_surface_destroy(surface);
    fs::remove_all(folder);
  }

  // Draws the picture with the extra arguments and reads it back.
  void draw(const std::string &arguments)
  {
    const std::string png = (folder / "editor.png").string();
    const std::string command = std::string(KELMORA_RENDER) + " --plugin " + KELMORA_BUNDLE +
                                " --editor-png " + png + " " + arguments + " 2>/dev/null";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    if (surface) cairo_surface_destroy(surface);
    surface = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(surface));
    cairo_surface_flush(surface);
  }

  Rgb pixel(int x, int y) const
  {
    const uint8_t *p =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
    return {p[2], p[1], p[0]};
  }

  // The end of a knob's pointer at normalized value p: the knob's centre,
  // its arc radius, and angles of +-150 degrees from straight up.
  static std::pair<int, int> pointerEnd(double centreX, double centreY, double p)
  {
    constexpr double arcRadius = 20 - 4; // half the 40-pixel height, less half the arc width
    const double angle = (2 * p - 1) * 150 * M_PI / 180;
    return {int(std::lround(centreX + arcRadius * std::sin(angle))),
            int(std::lround(centreY - arcRadius * std::cos(angle)))};
  }

  fs::path folder;
  cairo_surface_t *surface = nullptr;
};

TEST_F(EditorPicture, IsTheWholeEditorAtTheSetValues)
{
#ifndef KELMORA_HAVE_BUNDLE
  GTEST_SKIP() << "the bundle is not built";
#endif
  // "unisonSpread" (linear, 0 to 1) has its knob centred at 165, 305.
  draw("--set unisonSpread=0.9");
  ASSERT_EQ(790, cairo_image_surface_get_width(surface));
  ASSERT_EQ(700, cairo_image_surface_get_height(surface));
  const auto [setX, setY] = pointerEnd(165, 305, 0.9);
  const auto [otherX, otherY] = pointerEnd(165, 305, 0.1);
  EXPECT_TRUE(pixel(setX, setY).dark()) << "the pointer at 0.9";
  EXPECT_FALSE(pixel(otherX, otherY).dark()) << "only the arc at 0.1";

  const Rgb corner = pixel(0, 0);
  bool oneColour = true;
  for (int y = 0; y < 700 && oneColour; y += 7)
    for (int x = 0; x < 790 && oneColour; x += 7) {
      const Rgb p = pixel(x, y);
      oneColour = p.red == corner.red && p.green == corner.green && p.blue == corner.blue;
    }
  EXPECT_FALSE(oneColour);

  draw(""); // the default, 0.5: straight up
  EXPECT_FALSE(pixel(setX, setY).dark());
  const auto [upX, upY] = pointerEnd(165, 305, 0.5);
  EXPECT_TRUE(pixel(upX, upY).dark());
}

// --scale draws the picture at that content scale: twice the size, the
// pointer at twice its place.
TEST_F(EditorPicture, ScaleTwoDrawsTheScaledPicture)
{
#ifndef KELMORA_HAVE_BUNDLE
  GTEST_SKIP() << "the bundle is not built";
#endif
  draw("--set unisonSpread=0.9 --scale 2");
  ASSERT_EQ(1580, cairo_image_surface_get_width(surface));
  ASSERT_EQ(1400, cairo_image_surface_get_height(surface));
  const auto [x, y] = pointerEnd(165, 305, 0.9);
  EXPECT_TRUE(pixel(2 * x, 2 * y).dark());
  // A bad factor, and a factor without a picture, are command-line errors.
  const std::string png = (folder / "refused.png").string();
  for (const std::string &refused :
       {"--scale 5 --editor-png " + png, "--scale 0.4 --editor-png " + png,
        "--scale two --editor-png " + png, std::string("--scale 2 --list-params")}) {
    const std::string command = std::string(KELMORA_RENDER) + " --plugin " + KELMORA_BUNDLE + " " +
                                refused + " >/dev/null 2>&1";
    EXPECT_EQ(2, WEXITSTATUS(std::system(command.c_str()))) << command;
  }
  EXPECT_FALSE(fs::exists(png));
}

} // namespace
