// A small Win32 driver for the end-to-end tests, run under Wine beside tez:
//   tez-driver close             posts WM_CLOSE to tez's window
//   tez-driver title             prints tez's window title
//   tez-driver message-box MS    waits up to MS ms for a message box, prints
//                                its texts one per line and presses OK
// Exit code 0 when the window or box was found, 1 when not, 2 on bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HWND TezWindow() { return FindWindowA("tez", nullptr); }

BOOL CALLBACK PrintText(HWND child, LPARAM) {
  char cls[64], text[1024];
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0) std::printf("%s\n", text);
  return TRUE;
}

BOOL CALLBACK FindBox(HWND w, LPARAM found) {
  char cls[64];
  GetClassNameA(w, cls, sizeof cls);
  if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) {
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
  }
  return TRUE;
}

int MessageBoxCommand(int waitMs) {
  HWND box = nullptr;
  for (int waited = 0; !box && waited <= waitMs; waited += 100) {
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
    if (!box) Sleep(100);
  }
  if (!box) return 1;
  // The box may still be filling its items.
  Sleep(300);
  EnumChildWindows(box, PrintText, 0);
  std::fflush(stdout);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "close") == 0) {
    HWND w = TezWindow();
    return w && PostMessageA(w, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "title") == 0) {
    HWND w = TezWindow();
    if (!w) return 1;
    char text[256];
    GetWindowTextA(w, text, sizeof text);
    std::printf("%s\n", text);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "message-box") == 0) return MessageBoxCommand(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: tez-driver close | title | message-box MS\n");
  return 2;
}
