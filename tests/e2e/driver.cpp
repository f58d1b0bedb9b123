// The end-to-end tests' hands and eyes inside Wine: finds the running tez
// window and reads or pokes it through Win32, one subcommand per call.
//
//   driver title                 the main window's title
//   driver watch-title MS [REGEX]
//                                every distinct title for MS ms, "t_ms<TAB>title";
//                                with REGEX it ends at the first title that matches
//   driver wait-title REGEX MS   waits until the title matches the extended
//                                regular expression, prints it
//   driver geometry              window x y w h, client x y w h (screen), topmost 0/1
//   driver pid                   the tez process id
//   driver box [MS]              the text of the message box tez shows, waiting
//                                up to MS ms (default: not at all) for it
//   driver box-ok                presses that box's OK
//   driver boxes MS              presses OK on each message box tez shows, one after
//                                the other, until none has come for MS ms; prints
//                                "text<TAB>title" for each (the title while it was up)
//   driver dialog                the title of another dialog tez shows
//   driver dialog-edits          "ID<TAB>text" for each edit field of that dialog
//   driver popup                 the pop-up's "rect<TAB>x y w h", then "ID<TAB>text"
//                                for each of its items
//   driver popup-rect ID         screen rectangle of the pop-up's item ID: x y w h
//   driver click X Y             a left click at client (X, Y), answered
//   driver clicks N SEED MAXX    N clicks at random strip positions up to MAXX, each answered
//   driver menu [MS]             whether a menu of tez's is open (its system menu:
//                                the thread in menu mode, or a menu window shown),
//                                waiting up to MS ms (default: not at all) for one
//   driver key VK                one WM_KEYDOWN, answered
//   driver keys VK N             N WM_KEYDOWNs one after the other, each answered
//   driver hold PATH MS          opens PATH for writing, sharing reads and writes
//                                (a download in progress), says "held", keeps it
//                                open MS ms
//   driver rename OLD NEW        renames a file (MoveFile); prints the error code
//                                when refused
//   driver close                 posts WM_CLOSE to the main window
//   driver drop PATH...          drops the paths on the window (@FILE: one path a line)
//   driver post MSG [W [L]]      posts a message (numbers in C notation)
//   driver send MSG [W [L]]      sends it and prints the result; MSG may be
//                                the name of a registered message
//   driver drop-wide HEX...      drops paths given as the hex of their UTF-8 bytes
//                                (@FILE: one a line), in a wide DROPFILES block as
//                                the shell sends it
//   driver popup-item-hex ID     the pop-up item's text read as UTF-16, printed as
//                                the hex of its UTF-8 bytes
//   driver dialog-open HEX       types the UTF-8 text (hex) into the open dialog's
//                                file name field as UTF-16 and presses Open
//
// Exit code 0 on success; 1 when the window (box, pop-up, item) is not there,
// a message was not answered or a wait ran out; 2 on bad use.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

HWND MainWindow() { return FindWindowA("tez", nullptr); }

DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

std::string Text(HWND w) {
  char text[512] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

int Number(const char* text) { return std::atoi(text); }

// Whether the window handled the message within 2 s.
bool Answered(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(w, message, wp, lp, SMTO_ABORTIFHUNG, 2000, &result) != 0;
}

bool TimeLeft(DWORD until) { return static_cast<LONG>(until - GetTickCount()) > 0; }

// A visible top-level #32770 window: of the tez process (the message box, the
// open dialog) or, with an owner, owned by that window (the pop-up).
struct DialogSearch {
  DWORD pid;
  HWND owner;
  HWND found;
};

HWND FindDialog(HWND main, bool owned) {
  DialogSearch search{ProcessOf(main), owned ? main : nullptr, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<DialogSearch*>(p);
        char cls[32] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(w)) return TRUE;
        if (s->owner ? GetWindow(w, GW_OWNER) != s->owner : ProcessOf(w) != s->pid) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The message box's text is its Static child that holds text (the icon is a
// Static too, without text). Empty while the box is still filling its items.
std::string BoxText(HWND box) {
  std::string text;
  EnumChildWindows(
      box,
      [](HWND w, LPARAM p) -> BOOL {
        char cls[32] = {};
        GetClassNameA(w, cls, sizeof cls);
        std::string t = Text(w);
        if (_stricmp(cls, "Static") == 0 && !t.empty()) {
          *reinterpret_cast<std::string*>(p) = t;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

// Like the title, the box may be waited for before tez has made its window.
int Box(int waitMs) {
  const DWORD until = GetTickCount() + static_cast<DWORD>(waitMs);
  for (;;) {
    HWND main = MainWindow();
    HWND box = main ? FindDialog(main, false) : nullptr;
    std::string text = box ? BoxText(box) : std::string();
    if (!text.empty()) {
      std::printf("%s\n", text.c_str());
      return 0;
    }
    if (!TimeLeft(until)) return 1;
    Sleep(50);
  }
}

// The title is read while the window comes and goes: the wait may begin
// before tez has made its window.
int WaitTitle(const char* pattern, int waitMs) {
  const std::regex re(pattern, std::regex::extended);
  const DWORD until = GetTickCount() + static_cast<DWORD>(waitMs);
  std::string t;
  for (;;) {
    HWND main = MainWindow();
    t = main ? Text(main) : std::string();
    if (main && std::regex_search(t, re)) {
      std::printf("%s\n", t.c_str());
      return 0;
    }
    if (!TimeLeft(until)) break;
    Sleep(10);
  }
  std::fprintf(stderr, "title still \"%s\"\n", t.c_str());
  return 1;
}

int WatchTitle(HWND main, int ms, const char* endPattern) {
  const std::regex end(endPattern ? endPattern : "", std::regex::extended);
  const DWORD start = GetTickCount(), until = start + static_cast<DWORD>(ms);
  std::string last;
  while (TimeLeft(until)) {
    std::string t = Text(main);
    if (t != last) {
      std::printf("%lu\t%s\n", static_cast<unsigned long>(GetTickCount() - start), t.c_str());
      std::fflush(stdout);
      last = t;
      if (endPattern && std::regex_search(t, end)) return 0;
    }
    Sleep(10);
  }
  return endPattern ? 1 : 0;
}

// An edit field's text lives in the field, not in the window's title that
// GetWindowText reads across processes: WM_GETTEXT asks the field itself.
int DialogEdits(HWND dialog) {
  EnumChildWindows(
      dialog,
      [](HWND w, LPARAM) -> BOOL {
        char cls[32] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (_stricmp(cls, "Edit") != 0 || !IsWindowVisible(w)) return TRUE;
        char text[1024] = {};
        DWORD_PTR got = 0;
        SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &got);
        std::printf("%d\t%s\n", GetDlgCtrlID(w), text);
        return TRUE;
      },
      0);
  return 0;
}

void PrintRect(const char* prefix, HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  std::printf("%s%ld %ld %ld %ld\n", prefix, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

int Popup(HWND main) {
  HWND popup = FindDialog(main, true);
  if (!popup) return 1;
  PrintRect("rect\t", popup);
  EnumChildWindows(
      popup,
      [](HWND w, LPARAM) -> BOOL {
        std::printf("%d\t%s\n", GetDlgCtrlID(w), Text(w).c_str());
        return TRUE;
      },
      0);
  return 0;
}

int AnswerBoxes(int quietMs) {
  for (;;) {
    const DWORD until = GetTickCount() + static_cast<DWORD>(quietMs);
    HWND main = nullptr, box = nullptr;
    std::string text;
    while (text.empty()) {
      if (!TimeLeft(until)) return 0;
      Sleep(20);
      main = MainWindow();
      box = main ? FindDialog(main, false) : nullptr;
      text = box ? BoxText(box) : std::string();
    }
    std::printf("%s\t%s\n", text.c_str(), Text(main).c_str());
    std::fflush(stdout);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    for (const DWORD gone = GetTickCount() + 5000; IsWindow(box) && TimeLeft(gone);) Sleep(10);
  }
}

int Click(HWND main, int x, int y) {
  LPARAM at = MAKELPARAM(x, y);
  return Answered(main, WM_LBUTTONDOWN, MK_LBUTTON, at) && Answered(main, WM_LBUTTONUP, 0, at) ? 0 : 1;
}

// Clicks at pseudo-random points of the strip (y 0 to 4), the same for a seed.
int Clicks(HWND main, int n, unsigned seed, int maxX) {
  int unanswered = 0;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    int x = static_cast<int>((seed >> 8) % static_cast<unsigned>(maxX + 1));
    int y = static_cast<int>((seed >> 20) % 5);
    LPARAM at = MAKELPARAM(x, y);
    if (!Answered(main, WM_LBUTTONDOWN, MK_LBUTTON, at)) ++unanswered;
    Answered(main, WM_LBUTTONUP, 0, at);
    Sleep(1);
  }
  std::printf("clicks %d unanswered %d\n", n, unanswered);
  return unanswered == 0 ? 0 : 1;
}

std::vector<std::string> DropPaths(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 2; i < argc; ++i) {
    if (argv[i][0] != '@') {
      paths.emplace_back(argv[i]);
      continue;
    }
    FILE* f = std::fopen(argv[i] + 1, "rb");
    if (!f) continue;
    // Lines of any length: a dropped name may be longer than a path may be.
    std::string s;
    for (int c = std::fgetc(f);; c = std::fgetc(f)) {
      if (c != '\n' && c != EOF) {
        if (c != '\r') s += static_cast<char>(c);
        continue;
      }
      if (!s.empty()) paths.push_back(s);
      s.clear();
      if (c == EOF) break;
    }
    std::fclose(f);
  }
  return paths;
}

// An HDROP from this process is not carried across by Wine: the DROPFILES
// block is written into tez's own memory and its address posted.
int PostDrop(HWND window, const std::string& block) {
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, ProcessOf(window));
  if (!process) return 1;
  void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(process, remote, block.data(), block.size(), nullptr)) return 1;
  CloseHandle(process);
  return PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) ? 0 : 1;
}

int Drop(HWND window, const std::vector<std::string>& paths) {
  std::string block(sizeof(DROPFILES), '\0');
  for (const auto& p : paths) block += p + '\0';
  block += '\0';
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = FALSE;
  std::memcpy(block.data(), &header, sizeof header);
  return PostDrop(window, block);
}

// Text given on the command line as the hex of its UTF-8 bytes, in UTF-16:
// this program has no UTF-8 code page, so its argv cannot carry such names.
std::wstring FromHex(const char* hex) {
  std::string bytes;
  for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
    const char pair[3] = {p[0], p[1], '\0'};
    bytes += static_cast<char>(std::strtoul(pair, nullptr, 16));
  }
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return wide;
}

void PrintHex(const wchar_t* text) {
  char utf8[4096] = {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  for (int i = 0; i + 1 < n; ++i) std::printf("%02x", static_cast<unsigned char>(utf8[i]));
  std::printf("\n");
}

int DropWide(HWND window, int argc, char** argv) {
  std::wstring names;
  for (const auto& hex : DropPaths(argc, argv)) names += FromHex(hex.c_str()) + L'\0';
  names += L'\0';
  std::string block(sizeof(DROPFILES) + names.size() * sizeof(wchar_t), '\0');
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
  return PostDrop(window, block);
}

int PopupItemHex(HWND main, int id) {
  HWND popup = FindDialog(main, true);
  HWND item = popup ? GetDlgItem(popup, id) : nullptr;
  if (!item) return 1;
  wchar_t text[1024] = {};
  GetWindowTextW(item, text, 1024);
  PrintHex(text);
  return 0;
}

// The Explorer-style dialog's file name field is the combo box cmb13 (0x47C),
// the older style's the edit edt1 (0x480).
int DialogOpen(HWND main, const char* hex) {
  HWND dialog = FindDialog(main, false);
  if (!dialog) return 1;
  HWND field = GetDlgItem(dialog, 0x47C);
  if (!field) field = GetDlgItem(dialog, 0x480);
  if (!field || !SetWindowTextW(field, FromHex(hex).c_str())) return 1;
  return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)))
             ? 0
             : 1;
}

}  // namespace

// A menu of the window's thread is open: the thread is in menu mode, or one
// of its windows of the menu class (#32768) is shown.
bool MenuOpen(HWND main) {
  const DWORD thread = GetWindowThreadProcessId(main, nullptr);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(thread, &info) && (info.flags & (GUI_INMENUMODE | GUI_SYSTEMMENUMODE | GUI_POPUPMENUMODE)))
    return true;
  for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, MAKEINTATOM(32768), nullptr));)
    if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == thread) return true;
  return false;
}

int WaitMenu(HWND main, int waitMs) {
  for (const DWORD start = GetTickCount();; Sleep(20)) {
    if (MenuOpen(main)) return 0;
    if (static_cast<int>(GetTickCount() - start) >= waitMs) return 1;
  }
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  if (command == "wait-title") return argc == 4 ? WaitTitle(argv[2], Number(argv[3])) : 2;
  if (command == "box") return Box(argc >= 3 ? Number(argv[2]) : 0);
  if (command == "boxes" && argc == 3) return AnswerBoxes(Number(argv[2]));
  if (command == "hold" && argc == 4) {
    HANDLE file = CreateFileA(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      std::printf("%lu\n", GetLastError());
      return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(Number(argv[3])));
    CloseHandle(file);
    return 0;
  }
  if (command == "rename" && argc == 4) {
    if (MoveFileA(argv[2], argv[3])) return 0;
    std::printf("%lu\n", GetLastError());
    return 1;
  }
  HWND window = MainWindow();
  if (!window) return 1;

  if (command == "title") {
    std::printf("%s\n", Text(window).c_str());
    return 0;
  }
  if (command == "watch-title" && (argc == 3 || argc == 4))
    return WatchTitle(window, Number(argv[2]), argc == 4 ? argv[3] : nullptr);
  if (command == "geometry") {
    RECT w, c;
    GetWindowRect(window, &w);
    GetClientRect(window, &c);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const bool topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    std::printf("%ld %ld %ld %ld %ld %ld %ld %ld %d\n", w.left, w.top, w.right - w.left, w.bottom - w.top, origin.x,
                origin.y, c.right - c.left, c.bottom - c.top, topmost ? 1 : 0);
    return 0;
  }
  if (command == "pid") {
    std::printf("%lu\n", ProcessOf(window));
    return 0;
  }
  if (command == "box-ok" || command == "dialog" || command == "dialog-edits") {
    HWND box = FindDialog(window, false);
    if (!box) return 1;
    if (command == "dialog-edits") return DialogEdits(box);
    if (command == "dialog") {
      std::printf("%s\n", Text(box).c_str());
    } else {
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    }
    return 0;
  }
  if (command == "popup") return Popup(window);
  if (command == "popup-rect" && argc == 3) {
    HWND popup = FindDialog(window, true);
    HWND item = popup ? GetDlgItem(popup, Number(argv[2])) : nullptr;
    if (!item) return 1;
    PrintRect("", item);
    return 0;
  }
  if (command == "click" && argc == 4) return Click(window, Number(argv[2]), Number(argv[3]));
  if (command == "clicks" && argc == 5)
    return Clicks(window, Number(argv[2]), static_cast<unsigned>(Number(argv[3])), Number(argv[4]));
  if (command == "menu") return WaitMenu(window, argc == 3 ? Number(argv[2]) : 0);
  if (command == "key" && argc == 3)
    return Answered(window, WM_KEYDOWN, static_cast<WPARAM>(std::strtoul(argv[2], nullptr, 0)), 1) ? 0 : 1;
  if (command == "keys" && argc == 4) {
    for (int i = Number(argv[3]); i > 0; --i)
      if (!Answered(window, WM_KEYDOWN, static_cast<WPARAM>(std::strtoul(argv[2], nullptr, 0)), 1)) return 1;
    return 0;
  }
  if (command == "close") return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == "drop") return Drop(window, DropPaths(argc, argv));
  if (command == "drop-wide") return DropWide(window, argc, argv);
  if (command == "popup-item-hex" && argc == 3) return PopupItemHex(window, Number(argv[2]));
  if (command == "dialog-open" && argc == 3) return DialogOpen(window, argv[2]);
  if (command == "send" && argc >= 3) {
    const auto number = [&](int i) { return i < argc ? std::strtoull(argv[i], nullptr, 0) : 0; };
    char* end = nullptr;
    UINT message = static_cast<UINT>(std::strtoul(argv[2], &end, 0));
    if (*end != '\0') message = RegisterWindowMessageA(argv[2]);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, number(3), number(4), SMTO_ABORTIFHUNG, 5000, &result)) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(result));
    return 0;
  }
  if (command == "post" && argc >= 3) {
    const auto number = [&](int i) { return i < argc ? std::strtoull(argv[i], nullptr, 0) : 0; };
    return PostMessageA(window, static_cast<UINT>(number(2)), number(3), number(4)) ? 0 : 1;
  }
  return 2;
}
