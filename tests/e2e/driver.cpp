// The end-to-end tests' hands and eyes inside Wine: finds the running tez
// window and reads or pokes it through Win32, one subcommand per call.
//
//   driver title             the main window's title
//   driver geometry          window x y w h, client x y w h (screen), topmost 0/1
//   driver pid               the tez process id
//   driver box               the text of the message box tez shows (exit 1: none)
//   driver box-ok            presses that box's OK
//   driver dialog            the title of another dialog tez shows (exit 1: none)
//   driver close             posts WM_CLOSE to the main window
//   driver drop PATH...      drops the paths on the window (@FILE: one path a line)
//   driver post MSG [W [L]]  posts a message (numbers in C notation)
//
// Exit code 0 on success, 1 when the window (or box) is not there, 2 on bad use.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND MainWindow() { return FindWindowA("tez", nullptr); }

DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

struct DialogSearch {
  DWORD pid;
  HWND found;
};

// A top-level #32770 window of the tez process: the message box or the open dialog.
HWND FindDialog() {
  HWND main = MainWindow();
  if (!main) return nullptr;
  DialogSearch search{ProcessOf(main), nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<DialogSearch*>(p);
        char cls[32] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (std::strcmp(cls, "#32770") == 0 && ProcessOf(w) == s->pid && IsWindowVisible(w)) {
          s->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The message box's text is its Static child that holds text (the icon is a
// Static too, without text).
std::string BoxText(HWND box) {
  std::string text;
  EnumChildWindows(
      box,
      [](HWND w, LPARAM p) -> BOOL {
        char cls[32] = {};
        GetClassNameA(w, cls, sizeof cls);
        char t[512] = {};
        GetWindowTextA(w, t, sizeof t);
        if (_stricmp(cls, "Static") == 0 && t[0] != '\0') {
          *reinterpret_cast<std::string*>(p) = t;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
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
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      if (!s.empty()) paths.push_back(s);
    }
    std::fclose(f);
  }
  return paths;
}

// An HDROP from this process is not carried across by Wine: the DROPFILES
// block is written into tez's own memory and its address posted.
int Drop(HWND window, const std::vector<std::string>& paths) {
  std::string block(sizeof(DROPFILES), '\0');
  for (const auto& p : paths) block += p + '\0';
  block += '\0';
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = FALSE;
  std::memcpy(block.data(), &header, sizeof header);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, ProcessOf(window));
  if (!process) return 1;
  void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(process, remote, block.data(), block.size(), nullptr)) return 1;
  CloseHandle(process);
  return PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  HWND window = MainWindow();
  if (!window) return 1;

  if (command == "title") {
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    std::printf("%s\n", title);
    return 0;
  }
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
  if (command == "box" || command == "box-ok" || command == "dialog") {
    HWND box = FindDialog();
    if (!box) return 1;
    if (command == "box") {
      std::printf("%s\n", BoxText(box).c_str());
    } else if (command == "dialog") {
      char title[256] = {};
      GetWindowTextA(box, title, sizeof title);
      std::printf("%s\n", title);
    } else {
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    }
    return 0;
  }
  if (command == "close") return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == "drop") return Drop(window, DropPaths(argc, argv));
  if (command == "post" && argc >= 3) {
    const auto number = [&](int i) { return i < argc ? std::strtoull(argv[i], nullptr, 0) : 0; };
    return PostMessageA(window, static_cast<UINT>(number(2)), number(3), number(4)) ? 0 : 1;
  }
  return 2;
}
