// Prints the bundle's Contents/Resources/moduleinfo.json from the constants
// the factory registers, so that the two cannot disagree.
#include "fuids.hpp"

#include "pluginterfaces/base/ipluginbase.h"

#include <cstdio>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Synth;

namespace {

std::string hexOf(const FUID &id)
{
  const TUID &bytes = id.toTUID();
  std::string text;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(digits, sizeof(digits), "%02X", static_cast<unsigned char>(bytes[i]));
    text += digits;
  }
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

void printClass(
  const FUID &cid, const char *category, const char *name, const char *subCategories, int flags,
  bool last)
{
  using namespace ModuleInfo;
  std::printf("    {\n");
  std::printf("      \"CID\": \"%s\",\n", hexOf(cid).c_str());
  std::printf("      \"Category\": \"%s\",\n", category);
  std::printf("      \"Name\": \"%s\",\n", name);
  std::printf("      \"Vendor\": \"\",\n");
  std::printf("      \"Version\": \"%s\",\n", version);
  std::printf("      \"SDKVersion\": \"%s\",\n", sdkVersion);
  std::printf("      \"Sub Categories\": %s,\n", categoryList(subCategories).c_str());
  std::printf("      \"Class Flags\": %d,\n", flags);
  std::printf("      \"Cardinality\": %d,\n", int(PClassInfo::kManyInstances));
  std::printf("      \"Snapshots\": []\n");
  std::printf("    }%s\n", last ? "" : ",");
}

} // namespace

int main()
{
  using namespace ModuleInfo;
  std::printf("{\n");
  std::printf("  \"Name\": \"%s\",\n", processorName);
  std::printf("  \"Version\": \"%s\",\n", version);
  std::printf("  \"Factory Info\": {\n");
  std::printf("    \"Vendor\": \"%s\",\n", vendor);
  std::printf("    \"URL\": \"%s\",\n", url);
  std::printf("    \"E-Mail\": \"%s\",\n", email);
  std::printf("    \"Flags\": {\n");
  std::printf("      \"Unicode\": true,\n");
  std::printf("      \"Classes Discardable\": false,\n");
  std::printf("      \"Component Non Discardable\": false\n");
  std::printf("    }\n");
  std::printf("  },\n");
  std::printf("  \"Compatibility\": [],\n");
  std::printf("  \"Classes\": [\n");
  printClass(ProcessorUID, processorCategory, processorName, subCategories, processorFlags, false);
  printClass(ControllerUID, controllerCategory, controllerName, "", controllerFlags, true);
  std::printf("  ]\n");
  std::printf("}\n");
  return 0;
}
