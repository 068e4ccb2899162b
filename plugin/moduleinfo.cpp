// Writes the bundle's Contents/Resources/moduleinfo.json from the constants
// the factory registers, so that the two cannot disagree.
#include "fuids.hpp"

#include "pluginterfaces/base/ipluginbase.h"

#include <cstdarg>
#include <cstdio>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Synth;

namespace {

std::FILE *output = nullptr;

__attribute__((format(printf, 1, 2))) void print(const char *format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(output, format, arguments);
  va_end(arguments);
}

// The class id as its four words in hex, the same on every platform (the
// bytes of a TUID are in COM order on Windows).
std::string hexOf(const FUID &id)
{
  char text[33];
  id.toString(text);
  return text;
}

// The sub-categories as a JSON list: "A|B" gives "A", "B".
std::string categoryList(const std::string &joined)
{
  std::string list;
  size_t start = 0;
  while (start < joined.size()) {
    size_t end = joined.find('|', start);
    if (end == std::string::npos) end = joined.size();
    if (!list.empty()) list += ", ";
    list += "\"" + joined.substr(start, end - start) + "\"";
    start = end + 1;
  }
  return "[" + list + "]";
}

void printClass(const FUID &cid, const char *category, const char *name, const char *subCategories,
                int flags, bool last)
{
  using namespace ModuleInfo;
  print("    {\n");
  print("      \"CID\": \"%s\",\n", hexOf(cid).c_str());
  print("      \"Category\": \"%s\",\n", category);
  print("      \"Name\": \"%s\",\n", name);
  print("      \"Vendor\": \"\",\n");
  print("      \"Version\": \"%s\",\n", version);
  print("      \"SDKVersion\": \"%s\",\n", sdkVersion);
  print("      \"Sub Categories\": %s,\n", categoryList(subCategories).c_str());
  print("      \"Class Flags\": %d,\n", flags);
  print("      \"Cardinality\": %d,\n", int(PClassInfo::kManyInstances));
  print("      \"Snapshots\": []\n");
  print("    }%s\n", last ? "" : ",");
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  // Binary, so that the file has the same bytes on every platform.
  output = std::fopen(argv[1], "wb");
  if (output == nullptr) return 1;

  using namespace ModuleInfo;
  print("{\n");
  print("  \"Name\": \"%s\",\n", processorName);
  print("  \"Version\": \"%s\",\n", version);
  print("  \"Factory Info\": {\n");
  print("    \"Vendor\": \"%s\",\n", vendor);
  print("    \"URL\": \"%s\",\n", url);
  print("    \"E-Mail\": \"%s\",\n", email);
  print("    \"Flags\": {\n");
  print("      \"Unicode\": true,\n");
  print("      \"Classes Discardable\": false,\n");
  print("      \"Component Non Discardable\": false\n");
  print("    }\n");
  print("  },\n");
  print("  \"Compatibility\": [],\n");
  print("  \"Classes\": [\n");
  printClass(ProcessorUID, processorCategory, processorName, subCategories, processorFlags, false);
  printClass(ControllerUID, controllerCategory, controllerName, "", controllerFlags, true);
  print("  ]\n");
  print("}\n");
  return std::fclose(output) == 0 ? 0 : 1;
}
