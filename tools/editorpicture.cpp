#include "editorpicture.hpp"

#include "outputfile.hpp"
#include "plugfactory.hpp"

#include "public.sdk/source/common/memorystream.h"
#include "vstgui/offscreen.hpp"

#include <cairo.h>

namespace Kelmora::Render {

namespace {

using namespace Steinberg;

cairo_status_t writeToFile(void *closure, const unsigned char *data, unsigned int length)
{
  auto *file = static_cast<OutputFile *>(closure);
  return file->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

Host::Status writePicture(Vst::Editor &editor, const std::string &path)
{
  if (!editor.open(nullptr, VSTGUI::PlatformType::kOffscreen))
    return Host::Status::failure("the editor did not open");
  VSTGUI::Offscreen picture(editor.getFrame());
  picture.renderAll();

  auto file = OutputFile::create(path);
  if (!file) {
    editor.close();
    return file.status();
  }
  const cairo_status_t written =
    cairo_surface_write_to_png_stream(picture.getSurface(), writeToFile, &*file);
  editor.close();
  if (written != CAIRO_STATUS_SUCCESS)
    return Host::Status::failure("cannot write '" + path + "': " + cairo_status_to_string(written));
  return file->commit();
}

} // namespace

Host::Status writeEditorPicture(const std::string &path, const std::vector<char> &state)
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
    status = editor ? writePicture(*editor, path) : Host::Status::failure("no editor view");
  }
  controller->terminate();
  return status;
}

} // namespace Kelmora::Render
