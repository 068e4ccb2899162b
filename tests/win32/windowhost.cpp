// A host window for the editor of the Windows bundle, driven line by line
// from standard input by window_test.py, which moves the X server's pointer
// and types with xdotool under Wine. It loads the bundle given as its
// argument, creates the instrument with a recording component handler and
// opens the editor in a window of its own at the screen's top-left corner.
//
// Commands, each answered with one line on standard output:
//   key C     the host's onKeyDown of the character C -> "key used|unused"
//   scale F   the content scale for the next (or the open) view -> "scale OK|refused"
//   open      creates the view and attaches it -> "open X Y W H" (the editor's
//             window on the screen) or "open failed"
//   calls     the component handler's edits since the last "calls", then
//             the context menus asked for, as
//             "calls begin ID|perform ID VALUE|end ID|...|menu ID|..."
//   size      the editor's window -> "size W H"
//   id NAME   the parameter's id -> "id N" or "id none"
//   param ID  the controller's normalized value -> "param VALUE"
//   focus     which window has the keyboard focus -> "focus editor|host|other|none"
//   pixel X Y the screen's pixel -> "pixel R G B"
//   shot FILE what the screen shows of the editor's window, as a PNG file -> "shot OK"
//   close     detaches and releases the view -> "close N" (windows left in the host's)
//   quit      -> "quit"
#include "windowhostview.hpp"

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr UINT kCommand = WM_APP + 1; // lParam: a std::string* the window takes over

LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto *view =
    reinterpret_cast<kelmora_test::WindowHostView *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kCommand && view) {
    std::unique_ptr<std::string> line(reinterpret_cast<std::string *>(lParam));
    const std::string reply = view->command(*line);
    std::fputs((reply + "\n").c_str(), stdout);
    std::fflush(stdout);
    if (reply == "quit") PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fputs("usage: windowhost BUNDLE.vst3\n", stderr);
    return 2;
  }
  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = hostProcedure;
  description.hInstance = GetModuleHandleW(nullptr);
  description.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  description.lpszClassName = L"KelmoraTestHost";
  RegisterClassExW(&description);
  // Undecorated at the screen's corner, so that screen and window
  // coordinates agree, and larger than the editor at a scale of 2.
  const HWND window = CreateWindowExW(0, description.lpszClassName, L"Kelmora test host",
                                      WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1600, 1450,
                                      nullptr, nullptr, description.hInstance, nullptr);
  kelmora_test::WindowHostView view(window, argv[1]);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&view));
  std::fputs((view.ready() + "\n").c_str(), stdout);
  std::fflush(stdout);

  // Standard input is read on a thread of its own; each line is carried out
  // on the window's thread.
  const DWORD windowThread = GetCurrentThreadId();
  std::thread reader([window, windowThread] {
    std::string line;
    while (std::getline(std::cin, line))
      PostMessageW(window, kCommand, 0, reinterpret_cast<LPARAM>(new std::string(line)));
    PostThreadMessageW(windowThread, WM_QUIT, 0, 0);
  });
  reader.detach();

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  view.command("close");
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  std::fflush(stdout);
  // The reader may still wait for input: end without joining it.
  ExitProcess(0);
}
