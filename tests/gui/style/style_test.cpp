// The palette's defaults and the style file: where it is looked for, how each
// colour string is read, and the exact lines written to standard error.
#include "style.hpp"

#include <gtest/gtest.h>

#include <iostream>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace Steinberg::Vst;
namespace fs = std::filesystem;

// Checks where the style file is looked for, how its contents change a default palette, and what
// is written to standard error on the way. Each file test gets a temporary folder that stands in
// for the user's configuration folder, loads a palette while descriptor 2 is captured, and
// compares colours and messages as text. Environment variables, the working directory and
// descriptor 2 belong to the whole process, so the helpers put them back afterwards. Two tests
// need a user without root's rights and run their check in a child process when started as root.
const CColor &colourOf(const Palette &palette, const std::string &key)
{
  for (const auto &entry : paletteKeys)
    if (key == entry.key) return palette.*entry.colour;
  throw std::invalid_argument("no palette key " + key);
}

// Reuses the const lookup and its exception for unknown keys. Casting const away is valid here
// because the caller's palette is not const.
CColor &colourOf(Palette &palette, const std::string &key)
{
  return const_cast<CColor &>(colourOf(std::as_const(palette), key));
}

// The casts to int make the stream print numbers rather than characters, so half-transparent red
// reads "255, 0, 0, 128" in a failure message.
std::string text(const CColor &c)
{
  std::ostringstream s;
  s << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha);
  return s.str();
}

// Goes through the full key table, so a colour that changed without being named by the test case
// fails as well.
void expectPalette(const Palette &expected, const Palette &actual, const std::string &context)
{
  for (const auto &entry : paletteKeys)
    EXPECT_EQ(text(expected.*entry.colour), text(actual.*entry.colour))
      << context << ": colour \"" << entry.key << "\"";
}

// Collects what is written to file descriptor 2 while it exists. (GoogleTest's
// own capture cannot be used inside a death test, which captures already.)
class StderrCapture {
public:
  // Flushing first sends text still buffered in stderr to the old target. The saved duplicate of
  // descriptor 2 is what restore() later puts back.
  StderrCapture() : file(std::tmpfile()), saved(dup(2))
  {
    std::fflush(stderr);
    dup2(fileno(file), 2);
  }
  ~StderrCapture()
  {
    restore();
    std::fclose(file);
  }

  // Ends the capture before reading, so later output goes to the real standard error again. The
  // rewind is needed because the writes through descriptor 2 moved the file offset they share.
  std::string text()
  {
    restore();
    std::string result;
    std::rewind(file);
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(file)) != EOF;) result += char(c);
    return result;
  }

private:
  // Runs at most once: -1 marks the descriptor as already restored, so the destructor may follow
  // text() without harm. cerr is flushed while descriptor 2 still leads to the temporary file.
  void restore()
  {
    if (saved < 0) return;
    std::cerr.flush();
    dup2(saved, 2);
    close(saved);
    saved = -1;
  }

  std::FILE *file;
  int saved;
};

// Streaming a path puts it in double quotes and escapes quotes and backslashes with a backslash,
// the form the expected messages use.
std::string quoted(const fs::path &path)
{
  std::ostringstream s;
  s << path;
  return s.str();
}

TEST(Palette, DefaultsAndKeys)
{
  struct Row {
    const char *key;
    int red, green, blue, alpha;
  };
  const Row rows[] = {
    {"foreground", 0, 0, 0, 255},
    {"foregroundButtonOn", 0, 0, 0, 255},
    {"foregroundInactive", 0, 0, 0, 255},
    {"foregroundLocked", 255, 255, 255, 255},
    {"background", 255, 255, 255, 255},
    {"boxBackground", 255, 255, 255, 255},
    {"border", 0, 0, 0, 255},
    {"borderCheckbox", 0, 0, 0, 255},
    {"borderLabel", 0, 0, 0, 255},
    {"unfocused", 221, 221, 221, 255},
    {"highlightMain", 11, 164, 241, 255},
    {"highlightAccent", 19, 193, 54, 255},
    {"highlightButton", 252, 192, 79, 255},
    {"highlightWarning", 252, 128, 128, 255},
    {"overlay", 0, 0, 0, 136},
    {"overlayHighlight", 0, 255, 0, 51},
  };
  // Must stop the test on a mismatch, because the loop below indexes both tables with the same i.
  ASSERT_EQ(std::size(rows), paletteKeys.size());

  const Palette palette;
  for (size_t i = 0; i < paletteKeys.size(); ++i) {
    EXPECT_STREQ(rows[i].key, paletteKeys[i].key) << "key order at " << i;
    const CColor expected(rows[i].red, rows[i].green, rows[i].blue, rows[i].alpha);
    EXPECT_EQ(text(expected), text(colourOf(palette, rows[i].key))) << rows[i].key;
  }

  // Every key names a different colour.
  for (size_t i = 0; i < paletteKeys.size(); ++i)
    for (size_t j = i + 1; j < paletteKeys.size(); ++j)
      EXPECT_NE(paletteKeys[i].colour, paletteKeys[j].colour) << paletteKeys[i].key;
}

// Sets environment variables for one test and restores them afterwards.
class Environment {
public:
  // Only the first call for a name records the old value, so a test may set it repeatedly and
  // still get the original back. nullopt unsets the variable, which differs from setting it to an
  // empty string.
  void set(const char *name, const std::optional<std::string> &value)
  {
    if (!saved.count(name)) {
      const char *old = std::getenv(name);
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  ~Environment()
  {
    for (const auto &[name, value] : saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

private:
  std::map<std::string, std::optional<std::string>> saved;
};

class StyleFile : public ::testing::Test {
protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kelmora-style-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    environment.set("XDG_CONFIG_HOME", root.string());
    // With HOME unset, a test cannot fall back to the real user's configuration.
    environment.set("HOME", std::nullopt);
  }

  void TearDown() override
  {
    // Leaves the temporary folder before it is deleted. The owner's rights are added back next,
    // since removing the entries needs them.
    if (!oldCwd.empty()) fs::current_path(oldCwd);
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }

  static fs::path relativeStylePath() { return "VornapPlugins/style/style.json"; }

  static void writeFile(const fs::path &path, const std::string &content)
  {
    // The parent folders are created on demand. The stream is a temporary, so the file is flushed
    // and closed when the statement ends; earlier content is replaced.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  fs::path stylePath() const { return root / relativeStylePath(); }

  void enterRoot()
  {
    oldCwd = fs::current_path();
    fs::current_path(root);
  }

  // The palette an editor would build, and everything written to stderr.
  static std::pair<Palette, std::string> loadPalette()
  {
    // Starts from the defaults, so keys the file doesn't set keep them. The capture has to begin
    // before loadStyle(), which is inside the span whose messages are wanted.
    Palette palette;
    StderrCapture capture;
    applyStyle(loadStyle(), palette);
    return {palette, capture.text()};
  }

  fs::path root;
  fs::path oldCwd;
  Environment environment;
};

TEST_F(StyleFile, ColourStringsAndDocuments)
{
  enum class Content { none, directory, file };
  // `json` is written only for Content::file. `changed` lists just the colours that differ from
  // the defaults, so an empty list means the palette must stay untouched.
  struct Case {
    const char *name;
    Content content;
    std::string json;
    std::vector<std::pair<const char *, CColor>> changed;
    std::string message; // "@" stands for the quoted path
  };
  // Colours are read as two-character fields in base 16. In "#-1ffff" the first field is -1,
  // clamped to 0, giving 0, 255, 255. In "# f+f00" the fields " f", "+f" and "00" give 15, 15, 0.
  // One field without a digit, as in "#12zz56", rejects the whole colour but not the file's other
  // colours. The column in the parse error is one past the text: the unfinished document has 25
  // characters, so the error is at 26.
  const Case cases[] = {
    {"no file", Content::none, "", {}, "@ is not regular file or doesn't exist.\n"},
    {"directory at the path",
     Content::directory,
     "",
     {},
     "@ is not regular file or doesn't exist.\n"},
    {"upper-case digits",
     Content::file,
     R"({"highlightMain": "#FF0000"})",
     {{"highlightMain", {255, 0, 0, 255}}},
     ""},
    {"seven and nine characters",
     Content::file,
     R"({"overlay": "#ff000080", "overlayHighlight": "#ff0000"})",
     {{"overlay", {255, 0, 0, 128}}, {"overlayHighlight", {255, 0, 0, 255}}},
     ""},
    {"lengths six and eight",
     Content::file,
     R"({"highlightMain": "ff0000", "overlay": "#ff00000", "border": ""})",
     {},
     ""},
    {"first character not examined",
     Content::file,
     R"({"foreground": "x00ff00"})",
     {{"foreground", {0, 255, 0, 255}}},
     ""},
    {"sign and clamping",
     Content::file,
     R"({"background": "#-1ffff"})",
     {{"background", {0, 255, 255, 255}}},
     ""},
    {"strtol prefixes",
     Content::file,
     R"({"background": "#0xffff", "unfocused": "# f+f00", "overlay": "#0A0b0C0d"})",
     {{"background", {0, 255, 255, 255}},
      {"unfocused", {15, 15, 0, 255}},
      {"overlay", {10, 11, 12, 13}}},
     ""},
    {"non-string values and other keys",
     Content::file,
     R"({"foreground": 16711680, "border": {"red": 255}, "HighlightMain": "#ff0000",
         "colour": "#ff0000", "unfocused": null, "boxBackground": ["#ff0000"]})",
     {},
     ""},
    {"every key at once",
     Content::file,
     R"({"foreground": "#010203", "foregroundButtonOn": "#040506", "foregroundInactive": "#070809",
         "foregroundLocked": "#303132",
         "background": "#0a0b0c", "boxBackground": "#0d0e0f", "border": "#101112",
         "borderCheckbox": "#131415", "borderLabel": "#161718", "unfocused": "#191a1b",
         "highlightMain": "#1c1d1e", "highlightAccent": "#1f2021", "highlightButton": "#222324",
         "highlightWarning": "#252627", "overlay": "#28292a2b", "overlayHighlight": "#2c2d2e2f"})",
     {{"foreground", {1, 2, 3, 255}},
      {"foregroundButtonOn", {4, 5, 6, 255}},
      {"foregroundInactive", {7, 8, 9, 255}},
      {"foregroundLocked", {48, 49, 50, 255}},
      {"background", {10, 11, 12, 255}},
      {"boxBackground", {13, 14, 15, 255}},
      {"border", {16, 17, 18, 255}},
      {"borderCheckbox", {19, 20, 21, 255}},
      {"borderLabel", {22, 23, 24, 255}},
      {"unfocused", {25, 26, 27, 255}},
      {"highlightMain", {28, 29, 30, 255}},
      {"highlightAccent", {31, 32, 33, 255}},
      {"highlightButton", {34, 35, 36, 255}},
      {"highlightWarning", {37, 38, 39, 255}},
      {"overlay", {40, 41, 42, 43}},
      {"overlayHighlight", {44, 45, 46, 47}}},
     ""},
    {"top-level array", Content::file, R"([{"highlightMain": "#ff0000"}])", {}, ""},
    {"top-level string", Content::file, R"("#ff0000")", {}, ""},
    {"top-level null", Content::file, "null", {}, ""},
    {"second value ignored",
     Content::file,
     R"({"foreground": "#123456"} {"foreground": "#654321"} not json)",
     {{"foreground", {0x12, 0x34, 0x56, 255}}},
     ""},
    {"field without hex digit",
     Content::file,
     R"({"highlightMain": "#gg0000", "border": "#12zz56", "overlay": "#00000040"})",
     {{"overlay", {0, 0, 0, 64}}},
     "Style colour \"border\" has a field with no hexadecimal digit: \"#12zz56\"\n"
     "Style colour \"highlightMain\" has a field with no hexadecimal digit: \"#gg0000\"\n"},
    {"alpha without hex digit",
     Content::file,
     R"({"overlay": "#ffffff-x"})",
     {},
     "Style colour \"overlay\" has a field with no hexadecimal digit: \"#ffffff-x\"\n"},
    {"invalid JSON",
     Content::file,
     R"({"foreground": "#123456",)",
     {},
     "Failed to parse @: [json.exception.parse_error.101] parse error at line 1, column 26: "
     "syntax error while parsing object key - unexpected end of input; expected string literal\n"},
    {"empty file",
     Content::file,
     "",
     {},
     "Failed to parse @: [json.exception.parse_error.101] parse error at line 1, column 1: "
     "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal\n"},
  };

  for (const auto &c : cases) {
    // Clears what the previous case left; the directory made at the style path would otherwise
    // block writing a file there.
    fs::remove_all(root / "VornapPlugins");
    if (c.content == Content::directory) fs::create_directories(stylePath());
    if (c.content == Content::file) writeFile(stylePath(), c.json);

    Palette expected;
    for (const auto &[key, colour] : c.changed) colourOf(expected, key) = colour;
    std::string message = c.message;
    // Messages without "@" stay as they are. The path is only known at run time, as the folder's
    // name is generated.
    if (const auto at = message.find('@'); at != std::string::npos)
      message.replace(at, 1, quoted(stylePath()));

    const auto [palette, written] = loadPalette();
    expectPalette(expected, palette, c.name);
    EXPECT_EQ(message, written) << c.name;
  }
}

// A file beyond the limit is refused before it is read, in one line, and
// the palette keeps its defaults; one at the limit is read.
TEST_F(StyleFile, LargeFilesAreRefusedUnread)
{
  const std::string json = R"({"border": "#abcdef"})";
  const std::string refused =
    quoted(stylePath()) + " is larger than " + std::to_string(maxStyleFileBytes) + " bytes.\n";
  const struct {
    const char *name;
    std::uintmax_t size;
    bool read;
  } cases[] = {
    {"at the limit", maxStyleFileBytes, true},
    {"one byte over", maxStyleFileBytes + 1, false},
    {"sparse 40 MB", std::uintmax_t(40) << 20, false},
  };
  for (const auto &c : cases) {
    // The document, then spaces (or a hole of zeros) up to the size.
    writeFile(stylePath(), json);
    // Trailing spaces are valid JSON whitespace, so the file at the limit still parses: 21 bytes
    // of document, the rest padding. The 40 MB case is only extended by resizing, which avoids
    // writing that much data.
    if (c.size <= maxStyleFileBytes + 1)
      std::ofstream(stylePath(), std::ios::app) << std::string(c.size - json.size(), ' ');
    else
      fs::resize_file(stylePath(), c.size);
    // Guards the test itself: a wrong size here would make the results on either side of the limit
    // meaningless.
    ASSERT_EQ(c.size, fs::file_size(stylePath()));

    const auto [palette, written] = loadPalette();
    EXPECT_EQ(c.read ? "" : refused, written) << c.name;
    EXPECT_EQ(text(c.read ? CColor(0xab, 0xcd, 0xef, 255) : Palette{}.border), text(palette.border))
      << c.name;
  }
}

TEST_F(StyleFile, RoamingFolder)
{
  const fs::path home = root / "home";
  struct Case {
    const char *name;
    std::optional<std::string> xdgConfigHome, home;
    fs::path folder;
    std::string message;
  };
  // A relative XDG_CONFIG_HOME is passed over just like an unset or empty one. With no usable
  // variable the folder is empty, and joining it with the style path leaves the relative path
  // alone. The home folder is never created, so the path must be built without requiring it to
  // exist.
  const Case cases[] = {
    {"XDG_CONFIG_HOME", root.string(), home.string(), root, ""},
    {"HOME when XDG_CONFIG_HOME is unset", std::nullopt, home.string(), home / ".config", ""},
    {"HOME when XDG_CONFIG_HOME is empty", "", home.string(), home / ".config", ""},
    {"HOME when XDG_CONFIG_HOME is relative", "relative/config", home.string(), home / ".config",
     ""},
    {"neither", std::nullopt, std::nullopt, "", "%AppData% is empty.\n"},
    {"both empty", "", "", "", "%AppData% is empty.\n"},
  };
  for (const auto &c : cases) {
    environment.set("XDG_CONFIG_HOME", c.xdgConfigHome);
    environment.set("HOME", c.home);
    // A new capture for each case keeps one case's message out of the next comparison.
    StderrCapture capture;
    const fs::path path = styleFilePath();
    EXPECT_EQ(capture.text(), c.message) << c.name;
    EXPECT_EQ(path, c.folder / relativeStylePath()) << c.name;
  }
}

TEST_F(StyleFile, FileUnderHomeIsRead)
{
  environment.set("XDG_CONFIG_HOME", std::nullopt);
  environment.set("HOME", root.string());
  writeFile(root / ".config" / relativeStylePath(), R"({"border": "#abcdef"})");

  const auto [palette, written] = loadPalette();
  EXPECT_EQ(text(CColor(0xab, 0xcd, 0xef, 255)), text(palette.border));
  EXPECT_EQ("", written);
}

TEST_F(StyleFile, WithoutFolderTheRelativePathIsTried)
{
  environment.set("XDG_CONFIG_HOME", std::nullopt);
  // SetUp already unset HOME, so no folder is left to use. Changing into the temporary folder
  // makes the relative path resolve there and not in the directory the tests were started from.
  enterRoot();

  auto [palette, written] = loadPalette();
  expectPalette(Palette{}, palette, "missing");
  EXPECT_EQ("%AppData% is empty.\n\"VornapPlugins/style/style.json\" is not regular file or "
            "doesn't exist.\n",
            written);

  writeFile(root / relativeStylePath(), R"({"border": "#abcdef"})");
  // The same bindings are assigned again, which is why they are not const. Once the file exists,
  // only the message about the missing folder remains.
  std::tie(palette, written) = loadPalette();
  EXPECT_EQ(text(CColor(0xab, 0xcd, 0xef, 255)), text(palette.border));
  EXPECT_EQ("%AppData% is empty.\n", written);
}

TEST_F(StyleFile, PathIsQuotedWithEscapes)
{
  // The folder is never created; its name only has to appear in the message. The expected text is
  // spelled out by hand instead of using quoted(), so the escaping itself is tested.
  const fs::path folder = root / "a \"quoted\" \\back\\ folder";
  environment.set("XDG_CONFIG_HOME", folder.string());

  const auto [palette, written] = loadPalette();
  EXPECT_EQ("\"" + root.string() +
              "/a \\\"quoted\\\" \\\\back\\\\ folder/VornapPlugins/style/style.json\" is not "
              "regular file or doesn't exist.\n",
            written);
}

// Expects `check` to hold for a user without root's rights: this process
// where it is not root, else a child process dropped to "nobody" (root reads
// and searches anything).
template<typename Check> void expectWithoutRootRights(Check check)
{
  if (geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  constexpr uid_t nobody = 65534;
  // The group is dropped before the user, because after setuid the process may no longer change
  // its group. Exit code 2 means the rights could not be dropped, 1 that the check failed. _Exit
  // skips the exit handlers inherited from the test process.
  EXPECT_EXIT(
    {
      if (setgid(nobody) != 0 || setuid(nobody) != 0) std::_Exit(2);
      std::_Exit(check() ? 0 : 1);
    },
    ::testing::ExitedWithCode(0), "");
}

// Opening fails only for a user without read permission; root reads anything,
// so a root run drops to "nobody" in a child process.
TEST_F(StyleFile, UnreadableFile)
{
  writeFile(stylePath(), R"({"border": "#abcdef"})");
  fs::permissions(stylePath(), fs::perms::none);
  // Walks from the style folder up to and including the temporary root. mkdtemp gives its folder
  // to the owner alone, so without this "nobody" would be stopped on the way and never reach the
  // failing open.
  for (fs::path p = stylePath().parent_path(); p != root.parent_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const std::string expected = "Failed to open " + quoted(stylePath()) + "\n";

  // Returns a bool instead of using EXPECT macros: in the child process only the exit code reaches
  // the parent, so a failure recorded there would be lost.
  auto check = [&] {
    const auto [palette, written] = loadPalette();
    return written == expected && text(palette.border) == text(Palette{}.border);
  };

  expectWithoutRootRights(check);
}

// A folder that cannot be searched makes the status query itself fail.
TEST_F(StyleFile, StatusQueryFails)
{
  writeFile(stylePath(), R"({"border": "#abcdef"})");
  const fs::path locked = stylePath().parent_path();
  // The two outer folders stay searchable for others, so the query fails at the style folder
  // itself and not earlier.
  fs::permissions(root, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root / "VornapPlugins",
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(locked, fs::perms::owner_all);
  const std::string expected = "Failed to query " + quoted(stylePath()) + ": Permission denied\n";

  auto check = [&] {
    const auto [palette, written] = loadPalette();
    return written == expected && text(palette.border) == text(Palette{}.border);
  };

  // Its owner may search it but "nobody" may not; a user run locks its owner out too.
  const bool root = geteuid() == 0;
  // From here on `root` is the flag and hides the fixture's folder of the same name.
  if (!root) fs::permissions(locked, fs::perms::none);
  expectWithoutRootRights(check);
  // Must be undone before TearDown, which gives rights back only to the top folder and could not
  // empty this one.
  if (!root) fs::permissions(locked, fs::perms::owner_all);
}

} // namespace
