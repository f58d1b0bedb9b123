// Reads and pokes the running tez window from another process for the display
// tests: its title, the pop-up's Static texts, clicks on the client area.
//   display_driver title
//   display_driver watch-title MS          every distinct title for MS ms, "t_ms<TAB>title"
//   display_driver wait-title TEXT MS      until the title starts with TEXT (exit 1 on time-out)
//   display_driver popup                   the pop-up's texts, one per line (exit 3: none)
//   display_driver popup-rect ID           screen rectangle of the pop-up's item ID: x y w h
//   display_driver click X Y               a left click at client (X, Y), answered
//   display_driver clicks N SEED MAXX      N clicks at random strip positions up to MAXX, each answered
//   display_driver key VK                  one WM_KEYDOWN, answered
//   display_driver close                   WM_CLOSE, posted
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND Tez() { return FindWindowA("tez", nullptr); }

std::string Text(HWND w) {
  char text[512] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

bool Answered(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(w, message, wp, lp, SMTO_ABORTIFHUNG, 2000, &result) != 0;
}

struct PopupSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindPopup(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<PopupSearch*>(lp);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (std::strcmp(cls, "#32770") == 0 && GetWindow(w, GW_OWNER) == s->owner && IsWindowVisible(w)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK PrintChild(HWND w, LPARAM) {
  std::printf("%d\t%s\n", GetDlgCtrlID(w), Text(w).c_str());
  return TRUE;
}

int Usage() {
  std::fprintf(stderr, "usage: display_driver title|watch-title MS|wait-title TEXT MS|popup|popup-rect ID|click X Y|clicks N SEED MAXX|key VK|close\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  HWND tez = Tez();
  if (!tez) {
    std::fprintf(stderr, "no tez window\n");
    return 4;
  }
  if (cmd == "title") {
    std::printf("%s\n", Text(tez).c_str());
    return 0;
  }
  if (cmd == "watch-title" && argc == 3) {
    DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2]));
    DWORD start = GetTickCount();
    std::string last;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
      std::string t = Text(tez);
      if (t != last) {
        std::printf("%lu\t%s\n", static_cast<unsigned long>(GetTickCount() - start), t.c_str());
        std::fflush(stdout);
        last = t;
      }
      Sleep(10);
    }
    return 0;
  }
  if (cmd == "wait-title" && argc == 4) {
    DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(argv[3]));
    std::size_t n = std::strlen(argv[2]);
    for (;;) {
      std::string t = Text(tez);
      if (t.compare(0, n, argv[2]) == 0) {
        std::printf("%s\n", t.c_str());
        return 0;
      }
      if (static_cast<LONG>(until - GetTickCount()) <= 0) {
        std::fprintf(stderr, "title still \"%s\"\n", t.c_str());
        return 1;
      }
      Sleep(10);
    }
  }
  if (cmd == "popup") {
    PopupSearch s{tez, nullptr};
    EnumWindows(FindPopup, reinterpret_cast<LPARAM>(&s));
    if (!s.found) return 3;
    RECT r{};
    GetWindowRect(s.found, &r);
    std::printf("rect\t%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    EnumChildWindows(s.found, PrintChild, 0);
    return 0;
  }
  if (cmd == "popup-rect" && argc == 3) {
    PopupSearch s{tez, nullptr};
    EnumWindows(FindPopup, reinterpret_cast<LPARAM>(&s));
    HWND item = s.found ? GetDlgItem(s.found, std::atoi(argv[2])) : nullptr;
    if (!item) return 3;
    RECT r{};
    GetWindowRect(item, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (cmd == "click" && argc == 4) {
    LPARAM at = MAKELPARAM(std::atoi(argv[2]), std::atoi(argv[3]));
    return Answered(tez, WM_LBUTTONDOWN, MK_LBUTTON, at) && Answered(tez, WM_LBUTTONUP, 0, at) ? 0 : 1;
  }
  if (cmd == "clicks" && argc == 5) {
    int n = std::atoi(argv[2]);
    unsigned seed = static_cast<unsigned>(std::atoi(argv[3]));
    int xs = std::atoi(argv[4]) + 1;
    int unanswered = 0;
    for (int i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      int x = static_cast<int>((seed >> 8) % static_cast<unsigned>(xs));
      int y = static_cast<int>((seed >> 20) % 5);
      LPARAM at = MAKELPARAM(x, y);
      if (!Answered(tez, WM_LBUTTONDOWN, MK_LBUTTON, at)) ++unanswered;
      Answered(tez, WM_LBUTTONUP, 0, at);
      Sleep(1);
    }
    std::printf("clicks %d unanswered %d\n", n, unanswered);
    return unanswered == 0 ? 0 : 1;
  }
  if (cmd == "key" && argc == 3) {
    return Answered(tez, WM_KEYDOWN, static_cast<WPARAM>(std::strtoul(argv[2], nullptr, 0)), 1) ? 0 : 1;
  }
  if (cmd == "close") return PostMessageA(tez, WM_CLOSE, 0, 0) ? 0 : 1;
  return Usage();
}
