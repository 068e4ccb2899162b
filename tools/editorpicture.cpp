/*
 * Draws the plug-in's editor offscreen and saves it as a PNG. writeEditorPicture gives a state to
 * a new controller, creates its view and sets the scale; writePicture then opens the view, renders
 * it and writes the file, with the commit last. A failed step skips the ones that depend on it.
 */
#include "editorpicture.hpp"

#include "outputfile.hpp"
#include "plugfactory.hpp"

#include "public.sdk/source/common/memorystream.h"
#include "vstgui/offscreen.hpp"

#include <cerrno>
#include <cstdlib>

namespace Kelmora::Render {

namespace {

using namespace Steinberg;

Host::Status writePicture(Vst::Editor &editor, const std::string &path)
{
  if (!editor.open(nullptr, VSTGUI::PlatformType::kOffscreen))
    return Host::Status::failure("the editor did not open");
  VSTGUI::Offscreen picture(editor.getFrame());
  picture.renderAll();
  std::vector<uint8_t> png;
  const bool encoded = picture.encodePNG(png);
  // The PNG is already in memory, so the editor is closed before any file work and also when
  // encoding failed.
  editor.close();
  if (!encoded) return Host::Status::failure("cannot encode the editor's picture");

  auto file = OutputFile::create(path);
  if (!file) return file.status();
  if (auto written = file->write(png.data(), png.size()); !written) return written;
  return file->commit();
}

} // namespace

std::string parseEditorScale(const std::string &text, double &scale)
{
  char *end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // The negated comparisons refuse NaN too, for which both tests inside are false.
  if (text.empty() || *end != '\0' || errno != 0 || !(value >= VSTGUI::kMinScaleFactor) ||
      !(value <= VSTGUI::kMaxScaleFactor))
    return "--scale wants a factor from 0.5 to 4, not '" + text + "'";
  scale = value;
  return std::string();
}

Host::Status writeEditorPicture(const std::string &path, const std::vector<char> &state,
                                double scale)
{
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  if (controller->initialize(nullptr) != kResultOk)
    return Host::Status::failure("the edit controller did not initialise");

  std::vector<char> copy(state); // MemoryStream wants writable memory
  auto stream = owned(new MemoryStream(copy.data(), TSize(copy.size())));
  Host::Status status = controller->setComponentState(stream) == kResultOk
                          ? Host::Status::ok()
                          : Host::Status::failure("the edit controller refused the state");

  if (status) {
    IPtr<IPlugView> view = owned(controller->createView(Vst::ViewType::kEditor));
    auto *editor = view ? dynamic_cast<Vst::Editor *>(view.get()) : nullptr;
    if (!editor)
      status = Host::Status::failure("no editor view");
    else if (editor->setContentScaleFactor(float(scale)) != kResultTrue)
      status = Host::Status::failure("the editor refused the scale");
    else
      status = writePicture(*editor, path);
  }
  // Reached after success and failure alike once initialize has worked. The view was released at
  // the end of the block above, before its controller is terminated.
  controller->terminate();
  return status;
}

} // namespace Kelmora::Render
