/*
 * The short form captures GetLastError before any other call can overwrite it, then joins the
 * other at the box.
 */
#include "shell/error_box.h"

#include <windows.h>

#include "shell/window.h"

namespace shell {

void ErrorBox(const char* what, bool fatal) { ErrorBox(GetLastError(), what, fatal); }

void ErrorBox(std::uint32_t code, const char* what, bool fatal) {
  MessageBoxA(MainWindow, ErrorText(what, code), nullptr, MB_OK | MB_ICONERROR);
  if (fatal) PostQuitMessage(1);
}

}  // namespace shell
