// The test host's side of one editor view: the instrument loaded from the
// bundle, its view in the host's window, and the commands of windowhost.cpp.
#pragma once

#include "host/componenthandler.hpp"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace Kelmora::Host {
class Plugin;
}

namespace kelmora_test {

// The host's component handler, which also answers the editor's requests for
// a context menu: it notes the parameter each is for and gives no menu.
class MenuNotingHandler : public Kelmora::Host::ComponentHandler,
                          public Steinberg::Vst::IComponentHandler3 {
public:
  std::vector<Steinberg::Vst::ParamID> menus;

  Steinberg::Vst::IContextMenu *PLUGIN_API
  createContextMenu(Steinberg::IPlugView *, const Steinberg::Vst::ParamID *id) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void **obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

class WindowHostView : public Steinberg::IPlugFrame {
public:
  WindowHostView(HWND parent, const std::string &bundle);
  ~WindowHostView();
  WindowHostView(const WindowHostView &) = delete;
  WindowHostView &operator=(const WindowHostView &) = delete;

  // "ready", or why the instrument did not load.
  std::string ready() const;
  // One command line; returns its reply.
  std::string command(const std::string &line);

  // IPlugFrame: the host's window follows the view's size.
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView *view,
                                           Steinberg::ViewRect *size) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void **obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
  std::string open();
  std::string close();
  std::string calls();
  HWND editorWindow() const { return GetWindow(parent, GW_CHILD); }

  HWND parent;
  std::string problem;
  MenuNotingHandler handler; // outlives the plugin, which lets go of it
  std::unique_ptr<Kelmora::Host::Plugin> plugin;
  Steinberg::IPtr<Steinberg::IPlugView> view;
  float scale = 1;
};

} // namespace kelmora_test
