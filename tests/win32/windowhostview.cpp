/*
 * Carries out text commands on a plug-in's editor and answers each with one line of text. The
 * constructor loads the bundle and creates the plug-in; if that fails, the stored problem becomes
 * the answer to later commands. Opening attaches a view as a child of the parent window, and other
 * commands then inspect it through window handles, screen pixels and the controller. The same
 * object is the frame through which the view asks for a new size, while the handler collects edits
 * and menu requests until they are fetched.
 */
#include "windowhostview.hpp"
#include "screenshot.hpp"

#include "host/plugin.hpp"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace kelmora_test {

using namespace Steinberg;

// Each early return leaves plugin null and problem set, which is the state command tests before it
// looks at the verb.
WindowHostView::WindowHostView(HWND parent, const std::string &bundle) : parent(parent)
{
  auto module = Kelmora::Host::Module::load(bundle);
  if (!module) {
    problem = module.error();
    return;
  }
  const Kelmora::Host::ClassInfo *processor = (*module)->findClass(kVstAudioEffectClass);
  if (!processor) {
    problem = "the bundle has no audio effect class";
    return;
  }
  auto created = Kelmora::Host::Plugin::create(*module, processor->cid);
  if (!created) {
    problem = created.error();
    return;
  }
  plugin = std::move(*created);
  plugin->controller()->setComponentHandler(&handler);
}

// Detaches the view while the plug-in and the handler still exist, since members are destroyed
// only after this body.
WindowHostView::~WindowHostView() { close(); }

std::string WindowHostView::ready() const
{
  return problem.empty() ? "ready" : "failed: " + problem;
}

std::string WindowHostView::command(const std::string &line)
{
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  // Quitting has to work without a plug-in too, because the window procedure ends the message loop
  // on exactly this reply.
  if (!plugin) return verb == "quit" ? "quit" : "failed: " + problem;
  if (verb == "open") return open();
  if (verb == "close") return close();
  if (verb == "calls") return calls();
  if (verb == "quit") return "quit";
  if (verb == "focus") {
    // GetFocus knows only the windows of the calling thread's message queue, so a focus held by
    // another program reads as "none".
    const HWND focus = GetFocus();
    return std::string("focus ") + (!focus                    ? "none"
                                    : focus == parent         ? "host"
                                    : focus == editorWindow() ? "editor"
                                                              : "other");
  }
  if (verb == "size") {
    RECT window{};
    // Without an editor window the call fails and the zeroed rectangle gives "size 0 0".
    GetWindowRect(editorWindow(), &window);
    return "size " + std::to_string(window.right - window.left) + " " +
           std::to_string(window.bottom - window.top);
  }
  if (verb == "id") {
    std::string name;
    words >> name;
    const Kelmora::Host::ParameterEntry *entry = plugin->findParameter(name);
    return entry ? "id " + std::to_string(entry->id) : "id none";
  }
  if (verb == "pixel") {
    int x = 0, y = 0;
    words >> x >> y;
    const HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return "pixel " + std::to_string(GetRValue(c)) + " " + std::to_string(GetGValue(c)) + " " +
           std::to_string(GetBValue(c));
  }
  if (verb == "shot") {
    std::string path;
    // Takes the rest of the line after the blanks, so the path may contain spaces.
    std::getline(words >> std::ws, path);
    return writeScreenshot(editorWindow(), path) ? "shot OK" : "shot failed";
  }
  if (verb == "param") {
    Vst::ParamID id = 0;
    words >> id;
    char reply[64];
    std::snprintf(reply, sizeof(reply), "param %.6f", plugin->controller()->getParamNormalized(id));
    return reply;
  }
  if (verb == "key") {
    // The host's own key path, as hosts that keep the keyboard send keys.
    char key = 0;
    // Extraction skips blanks, so the key is the first visible character after the verb.
    words >> key;
    if (!view) return "key failed: no view";
    return view->onKeyDown(char16(key), 0, 0) == kResultTrue ? "key used" : "key unused";
  }
  if (verb == "scale") {
    // Stored even when no view is open, as open applies it to the next one.
    words >> scale;
    if (!view) return "scale OK";
    FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
    return scaling && scaling->setContentScaleFactor(scale) == kResultTrue ? "scale OK"
                                                                           : "scale refused";
  }
  return "unknown command '" + line + "'";
}

std::string WindowHostView::open()
{
  if (view) return "open failed: already open";
  // createView hands over a reference, and owned keeps it without adding another, so clearing view
  // gives it back.
  view = owned(plugin->controller()->createView(Vst::ViewType::kEditor));
  if (!view) return "open failed: no view";
  if (view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue)
    return "open failed: no HWND";
  FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
  // At a scale of 1 the view need not support scaling at all; any other value must be accepted
  // before the view is attached.
  if (scale != 1 && (!scaling || scaling->setContentScaleFactor(scale) != kResultTrue))
    return "open failed: the scale was refused";
  // Set before attaching, since the view may ask its frame for a new size from within attached.
  view->setFrame(this);
  if (view->attached(parent, kPlatformTypeHWND) != kResultOk) {
    view->setFrame(nullptr);
    view = nullptr;
    return "open failed: attached";
  }
  ViewRect size;
  view->getSize(&size);
  RECT onScreen{};
  GetWindowRect(editorWindow(), &onScreen);
  char reply[96];
  // The first four numbers come from the window system and the last two from the view, so a caller
  // can compare them: "open 0 0 800 600 800 600" when they agree.
  std::snprintf(reply, sizeof(reply), "open %ld %ld %ld %ld %d %d", onScreen.left, onScreen.top,
                onScreen.right - onScreen.left, onScreen.bottom - onScreen.top, size.getWidth(),
                size.getHeight());
  return reply;
}

// Undoes open in reverse: detach, take the frame away, drop the reference. With nothing open it
// only counts, so it may be called again, as the destructor does.
std::string WindowHostView::close()
{
  if (view) {
    view->removed();
    view->setFrame(nullptr);
    view = nullptr;
  }
  int windows = 0;
  // Walks the direct children of the parent only; 0 means that no window was left behind.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    ++windows;
  return "close " + std::to_string(windows);
}

// The first entry follows a space and later ones a bar: an empty gesture on parameter 7 and a menu
// for it give "calls begin 7|end 7|menu 7". With nothing recorded the reply is just "calls".
std::string WindowHostView::calls()
{
  using Kind = Kelmora::Host::ComponentHandler::Kind;
  std::string reply = "calls";
  char separator = ' ';
  for (const auto &edit : handler.edits()) {
    char text[64];
    if (edit.kind == Kind::perform)
      std::snprintf(text, sizeof(text), "perform %u %.6f", unsigned(edit.id), edit.value);
    else
      std::snprintf(text, sizeof(text), "%s %u", edit.kind == Kind::begin ? "begin" : "end",
                    unsigned(edit.id));
    reply += separator;
    reply += text;
    separator = '|';
  }
  // Menu requests are kept in a list of their own, so the reply does not tell when they came
  // relative to the edits.
  for (const Vst::ParamID id : handler.menus) {
    reply += separator;
    reply += "menu " + std::to_string(id);
    separator = '|';
  }
  handler.clear();
  handler.menus.clear();
  return reply;
}

// A null id means the request is for no particular parameter, and nothing is noted.
Vst::IContextMenu *PLUGIN_API MenuNotingHandler::createContextMenu(IPlugView *,
                                                                   const Vst::ParamID *id)
{
  if (id) menus.push_back(*id);
  return nullptr;
}

// The macro returns on a match, so the base class is asked only about the other interfaces.
tresult PLUGIN_API MenuNotingHandler::queryInterface(const TUID iid, void **obj)
{
  QUERY_INTERFACE(iid, obj, Vst::IComponentHandler3::iid, Vst::IComponentHandler3)
  return ComponentHandler::queryInterface(iid, obj);
}

// Grants whatever size the view asks for by handing it back through onSize, whose result is the
// answer. The parent window is left as it is.
tresult PLUGIN_API WindowHostView::resizeView(IPlugView *resized, ViewRect *size)
{
  if (!resized || !size) return kInvalidArgument;
  return resized->onSize(size);
}

// References are not counted here, so a pointer obtained this way does not keep the object alive.
tresult PLUGIN_API WindowHostView::queryInterface(const TUID iid, void **obj)
{
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
  QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
  *obj = nullptr;
  return kNoInterface;
}

} // namespace kelmora_test
