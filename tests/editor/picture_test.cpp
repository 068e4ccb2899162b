// The default editor as this platform's back end draws it, against the
// picture cairo drew of it (docs/editor.png), region by region: each visible
// view's rectangle and the whole window. Both pictures are saved next to the
// test program. With cairo the two must be the same picture: after a change
// to what the editor draws, scripts/editor-picture.sh draws it again.
#include "testhost.hpp"

#include "plugfactory.hpp"
#include "vstgui/offscreen.hpp"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace kelmora_test {
namespace {

// Direct2D and cairo rasterise differently: glyphs are hinted, placed and
// smoothed by each system's own font rasteriser (DirectWrite, FreeType), so
// letters differ in shape and place by a pixel and in grey levels; shapes are
// antialiased differently (Wine's Direct2D, on which the tests run, draws
// them without antialiasing and with flat line ends). So a region is not
// compared pixel by pixel but by what a reviewer sees: where its ink is (the
// box of the pixels that differ from the region's background), how much ink
// there is, and its mean colour. Text ends up to 3 pixels apart over a dozen
// letters, as one rasteriser rounds glyph advances to whole pixels and the
// other does not; everything else lies within a pixel. A misplaced, missing
// or resized control or text, or one in another colour, fails.
constexpr int kInkThreshold = 48;         // a channel this far from the background is ink
constexpr double kMostInkShift = 3;       // pixels, each edge of the ink's box
constexpr double kMostInkRatio = 1.25;    // more or less ink, as a ratio
constexpr double kMostMeanDifference = 4; // per channel, 0 to 255

const bool drawnByCairo = PlatformType::kDefaultNative != PlatformType::kHWND;

struct Region {
  std::string name;
  CRect rect;
};

// What a region of one picture shows.
struct Look {
  CRect ink;         // the box of its ink; empty when there is none
  double amount = 0; // its ink: the summed distance of every pixel from the background
  double mean[3] = {};
};

struct Difference {
  double inkShift = 0; // the farthest any edge of the ink's box moved
  double inkRatio = 1; // the larger ink amount over the smaller
  double meanDifference = 0;
  bool sameImage = true;
};

std::vector<uint8_t> readFile(const std::string &path)
{
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

int distance(const CColor &a, const CColor &b)
{
  return std::max(
    {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// The region's commonest colour.
CColor background(const IPlatformBitmap &picture, const CRect &rect)
{
  std::map<uint32_t, int> counts;
  for (int y = int(rect.top); y < int(rect.bottom); ++y)
    for (int x = int(rect.left); x < int(rect.right); ++x) {
      const CColor c = picture.getPixel(x, y);
      ++counts[uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue];
    }
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](auto &a, auto &b) { return a.second < b.second; });
  return CColor(uint8_t(most->first >> 16), uint8_t(most->first >> 8), uint8_t(most->first));
}

Look look(const IPlatformBitmap &picture, const CRect &rect, const CColor &paper)
{
  Look result;
  double left = rect.right, top = rect.bottom, right = rect.left, bottom = rect.top;
  for (int y = int(rect.top); y < int(rect.bottom); ++y)
    for (int x = int(rect.left); x < int(rect.right); ++x) {
      const CColor c = picture.getPixel(x, y);
      const int d = distance(c, paper);
      result.amount += d;
      result.mean[0] += c.red;
      result.mean[1] += c.green;
      result.mean[2] += c.blue;
      if (d <= kInkThreshold) continue;
      left = std::min<double>(left, x);
      top = std::min<double>(top, y);
      right = std::max<double>(right, x + 1);
      bottom = std::max<double>(bottom, y + 1);
    }
  if (right > left) result.ink = CRect(left, top, right, bottom);
  for (double &m : result.mean) m /= rect.getWidth() * rect.getHeight();
  return result;
}

Difference compare(const IPlatformBitmap &here, const IPlatformBitmap &cairo, const CRect &rect)
{
  const CColor paper = background(cairo, rect);
  const Look a = look(here, rect, paper), b = look(cairo, rect, paper);
  Difference d;
  if (a.ink.isEmpty() != b.ink.isEmpty()) {
    d.inkShift = rect.getWidth() + rect.getHeight();
  } else if (!a.ink.isEmpty()) {
    d.inkShift =
      std::max({std::abs(a.ink.left - b.ink.left), std::abs(a.ink.top - b.ink.top),
                std::abs(a.ink.right - b.ink.right), std::abs(a.ink.bottom - b.ink.bottom)});
  }
  if (a.amount > 0 || b.amount > 0)
    d.inkRatio = std::max(a.amount, b.amount) / std::max(1.0, std::min(a.amount, b.amount));
  for (int i = 0; i < 3; ++i)
    d.meanDifference = std::max(d.meanDifference, std::abs(a.mean[i] - b.mean[i]));
  for (int y = int(rect.top); y < int(rect.bottom) && d.sameImage; ++y)
    for (int x = int(rect.left); x < int(rect.right) && d.sameImage; ++x)
      d.sameImage = here.getPixel(x, y) == cairo.getPixel(x, y);
  return d;
}

class EditorPicture : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(kResultOk, controller->initialize(nullptr));
    view = owned(controller->createView(ViewType::kEditor));
    editor = dynamic_cast<Editor *>(view.get());
    ASSERT_NE(nullptr, editor);
    ASSERT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
    screen = std::make_unique<Offscreen>(editor->getFrame());
    screen->renderAll();
  }

  void TearDown() override
  {
    screen.reset();
    if (editor) editor->close();
    view = nullptr;
    controller->terminate();
  }

  // Every visible view by its class and place, then the whole window.
  std::vector<Region> regions() const
  {
    std::vector<Region> result;
    for (CView *child : editor->getFrame()->getChildren()) {
      if (!child->isVisible()) continue;
      const CRect &r = child->getViewSize();
      char *className = abi::__cxa_demangle(typeid(*child).name(), nullptr, nullptr, nullptr);
      char name[128];
      std::snprintf(name, sizeof(name), "%s (%g, %g, %g, %g)", className ? className : "view",
                    r.left, r.top, r.right, r.bottom);
      std::free(className);
      result.push_back({name, r});
    }
    result.push_back({"the whole window", editor->getFrame()->getViewSize()});
    return result;
  }

  StyleFolder style; // none: the default colours
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  IPtr<IPlugView> view;
  Editor *editor = nullptr;
  std::unique_ptr<Offscreen> screen;
};

TEST_F(EditorPicture, ShowsTheSameEditorAsCairoDrewIt)
{
  const std::string artefacts = KELMORA_TEST_ARTEFACTS;
  std::vector<uint8_t> drawn;
  ASSERT_TRUE(screen->encodePNG(drawn));
  EXPECT_TRUE(
    writeFile(artefacts + (drawnByCairo ? "/editor-cairo.png" : "/editor-direct2d.png"), drawn));
  const std::vector<uint8_t> reference = readFile(KELMORA_CAIRO_PICTURE);
  if (!drawnByCairo) {
    EXPECT_TRUE(writeFile(artefacts + "/editor-cairo.png", reference));
  }
  const auto cairo = decodePlatformBitmap(reference);
  ASSERT_NE(nullptr, cairo) << KELMORA_CAIRO_PICTURE;
  const IPlatformBitmap &here = *screen->getBitmap();
  ASSERT_EQ(here.getWidth(), cairo->getWidth());
  ASSERT_EQ(here.getHeight(), cairo->getHeight());

  for (const Region &region : regions()) {
    const Difference d = compare(here, *cairo, region.rect);
    std::printf("%-64s ink moved %4.1f px, ink ratio %4.2f, mean colour %4.1f apart\n",
                region.name.c_str(), d.inkShift, d.inkRatio, d.meanDifference);
    if (drawnByCairo) {
      EXPECT_TRUE(d.sameImage) << region.name << ": docs/editor.png is not what cairo draws now; "
                               << "scripts/editor-picture.sh draws it again";
    } else {
      EXPECT_LE(d.inkShift, kMostInkShift) << region.name;
      EXPECT_LE(d.inkRatio, kMostInkRatio) << region.name;
      EXPECT_LE(d.meanDifference, kMostMeanDifference) << region.name;
    }
  }
}

} // namespace
} // namespace kelmora_test
