// The style file on Windows: found under the folder %AppData% names, its path
// and messages in Windows form.
#include "style.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace Steinberg::Vst;
namespace fs = std::filesystem;

// Puts all four channels into one string, alpha last, so a failed comparison prints both colours
// whole.
std::string text(const CColor &c)
{
  return std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) +
         ", " + std::to_string(c.alpha);
}

// A temporary folder as %AppData% for one test; the old value comes back.
class AppDataFolder : public ::testing::Test {
protected:
  void SetUp() override
  {
    // An unset variable gives null and leaves `saved` empty. Setting an empty value on Windows
    // removes the variable, so TearDown restores that case too.
    if (const wchar_t *old = _wgetenv(L"AppData")) saved = old;
    // The process id keeps test programs running at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("kelmora-appdata-" + std::to_string(_getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    setAppData(folder.wstring());
  }

  void TearDown() override
  {
    setAppData(saved);
    fs::remove_all(folder);
  }

  static void setAppData(const std::wstring &value) { _wputenv_s(L"AppData", value.c_str()); }

  std::pair<Palette, std::string> loadPalette()
  {
    Palette palette;
    // Capturing starts before loadStyle, so messages from loading and from applying are both
    // caught.
    testing::internal::CaptureStderr();
    applyStyle(loadStyle(), palette);
    return {palette, testing::internal::GetCapturedStderr()};
  }

  std::wstring saved;
  fs::path folder;
};

TEST_F(AppDataFolder, ItsStyleFileSetsThePalette)
{
  const fs::path path = folder / L"VornapPlugins\\style\\style.json";
  EXPECT_EQ(styleFilePath().wstring(), path.wstring());
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // loadPalette reads it.
  std::ofstream(path) << R"({"highlightMain": "#FF0000", "overlay": "#00000040"})";

  const auto [palette, written] = loadPalette();
  EXPECT_EQ(written, "");
  EXPECT_EQ(text(palette.highlightMain), "255, 0, 0, 255");
  // The last hex pair is alpha: 0x40 is 64.
  EXPECT_EQ(text(palette.overlay), "0, 0, 0, 64");
  // The file doesn't name `border`, so it must keep its default.
  EXPECT_EQ(text(palette.border), text(Palette{}.border));
}

TEST_F(AppDataFolder, MessagesQuoteTheWindowsPath)
{
  // Every backslash of the quoted path is escaped.
  std::string quoted = (folder / L"VornapPlugins\\style\\style.json").string();
  // Stepping by two passes both the inserted backslash and the one it escapes; a step of one would
  // find the same backslash for ever.
  for (size_t i = 0; (i = quoted.find('\\', i)) != std::string::npos; i += 2)
    quoted.insert(i, "\\");
  EXPECT_EQ(loadPalette().second, "\"" + quoted + "\" is not regular file or doesn't exist.\n");

  setAppData(L"");
  EXPECT_EQ(loadPalette().second,
            "%AppData% is empty.\n"
            "\"VornapPlugins\\\\style\\\\style.json\" is not regular file or doesn't exist.\n");
}

} // namespace
