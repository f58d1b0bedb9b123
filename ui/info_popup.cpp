#include "ui/info_popup.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "ui/display.h"
#include "ui/text_format.h"

namespace ui {

namespace {

// Its hwndTrack is the main window for the run, the one the pop-up belongs to.
TRACKMOUSEEVENT Tracking{};
// A TrackMouseEvent request is armed (the pointer has not left since).
bool HoverArmed = false;

// The dialog template in the standard in-memory layout: UTF-16 strings, each
// item on a 4-byte boundary. Built once; before each showing only the name's
// width, the dialog's width and the four value texts are patched, none of
// which moves an item: the values keep exactly ten characters and the name
// item comes last, with room for 256 units and its creation-data word.
constexpr unsigned NameRoom = 256;
alignas(4) std::uint16_t InfoTemplate[640];  // about 470 words used

// Word offsets of what is patched.
unsigned DialogCx;
unsigned NameCx;
unsigned NameText;
unsigned RateText;
unsigned BitRateText;
unsigned TimeText;

constexpr std::uint16_t StaticClass = 0x0082;

class TemplateWriter {
 public:
  unsigned at = 0;
  void Word(std::uint16_t w) { InfoTemplate[at++] = w; }
  void Dword(std::uint32_t d) {
    Word(static_cast<std::uint16_t>(d & 0xFFFF));
    Word(static_cast<std::uint16_t>(d >> 16));
  }
  void Text(const char* ascii) {
    while (*ascii) Word(static_cast<std::uint8_t>(*ascii++));
    Word(0);
  }
  void Align() {
    if (at % 2 != 0) Word(0);
  }
  // One Static item; returns the word offset of its text.
  unsigned Item(std::uint16_t id, std::uint32_t style, short x, short y, short cx, const char* text,
                unsigned* cxAt = nullptr) {
    Align();
    Dword(style);
    Dword(0);
    Word(static_cast<std::uint16_t>(x));
    Word(static_cast<std::uint16_t>(y));
    if (cxAt) *cxAt = at;
    Word(static_cast<std::uint16_t>(cx));
    Word(8);
    Word(id);
    Word(0xFFFF);
    Word(StaticClass);
    unsigned textAt = at;
    Text(text);
    Word(0);  // no creation data
    return textAt;
  }
};

constexpr std::uint32_t DialogStyle = WS_POPUP | WS_VISIBLE | WS_DLGFRAME | DS_SETFONT | DS_NOFAILCREATE | DS_3DLOOK;
constexpr std::uint32_t Label = WS_CHILD | WS_VISIBLE | SS_RIGHT;
constexpr std::uint32_t Value = WS_CHILD | WS_VISIBLE | SS_SIMPLE;
static_assert(DialogStyle == 0x90400054 && Label == 0x50000002 && Value == 0x5000000B);
constexpr const char* TenBlanks = "          ";

// The pop-up must fit beside the window rather than cover the screen: a name
// measured wider than this is cut in the middle.
constexpr LONG NamePixels = 360;
constexpr wchar_t Ellipsis = 0x2026;

void BuildTemplate() {
  std::memset(InfoTemplate, 0, sizeof InfoTemplate);
  TemplateWriter t;
  t.Dword(DialogStyle);
  t.Dword(0);
  t.Word(8);
  t.Word(0);
  t.Word(0);
  DialogCx = t.at;
  t.Word(47);
  t.Word(32);
  t.Word(0);  // no menu
  t.Word(0);  // the default dialog class
  t.Word(0);  // no title
  t.Word(8);  // points
  t.Text("arial");
  t.Item(0x65, Label, 0, 0, 45, "Filename :");
  t.Item(0x66, Label, 0, 8, 45, "Sample rate :");
  t.Item(0x67, Label, 0, 16, 45, "Bit rate :");
  t.Item(0x68, Label, 0, 24, 45, "Time :");
  RateText = t.Item(0x6A, Value, 47, 8, 25, TenBlanks);
  BitRateText = t.Item(0x6B, Value, 47, 16, 35, TenBlanks);
  TimeText = t.Item(0x6C, Value, 47, 24, 25, TenBlanks);
  NameText = t.Item(0x69, Value, 47, 0, 0, "", &NameCx);
}

// A value text into its item: exactly ten characters, blanks after the text.
// Flags 0: with a UTF-8 code page MultiByteToWideChar takes no other flags,
// and for the other code pages 0 is precomposed too.
void PutValue(unsigned at, const char* text) {
  auto* item = reinterpret_cast<wchar_t*>(InfoTemplate + at);
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, item, ValueChars + 1);
  unsigned used = n > 0 ? static_cast<unsigned>(n - 1) : 0;
  for (unsigned i = used; i < ValueChars; ++i) item[i] = L' ';
  item[ValueChars] = L'\0';
}

bool IsLowSurrogate(wchar_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The name into its item. One that does not fit the item's room, or is
// measured wider than NamePixels, is cut in the middle, between characters:
// its start and its end (the track number, the extension) stay, with an
// ellipsis between them. Gives its width in pixels as the default font of the
// window measures it.
LONG PutName(const char* name, int n) {
  static wchar_t wide[LongestName];
  // Converted whole first, so that a cut never falls inside a multi-byte
  // character; the cut then keeps surrogate pairs together.
  int units = MultiByteToWideChar(CP_ACP, 0, name, n, wide, LongestName);
  if (units < 0) units = 0;
  auto* item = reinterpret_cast<wchar_t*>(InfoTemplate + NameText);
  std::memset(item, 0, (NameRoom + 1) * 2);  // the NUL and the creation-data word stay 0
  HDC dc = GetDC(Tracking.hwndTrack);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide, units, &size);
  if (units <= static_cast<int>(NameRoom - 1) && size.cx <= NamePixels) {
    std::memcpy(item, wide, static_cast<std::size_t>(units) * 2);
  } else {
    // head units from the start, the ellipsis, tail units from the end.
    int head = units / 2, tail = units - head;
    const int room = static_cast<int>(NameRoom - 2);
    if (head + tail > room) {
      head = room / 2;
      tail = room - head;
    }
    for (bool fromHead = false;; fromHead = !fromHead) {
      if (head > 0 && IsLowSurrogate(wide[head])) --head;
      if (tail > 0 && IsLowSurrogate(wide[units - tail])) --tail;
      std::memcpy(item, wide, static_cast<std::size_t>(head) * 2);
      item[head] = Ellipsis;
      std::memcpy(item + head + 1, wide + units - tail, static_cast<std::size_t>(tail) * 2);
      item[head + 1 + tail] = 0;
      GetTextExtentPoint32W(dc, item, head + 1 + tail, &size);
      if (size.cx <= NamePixels || head + tail == 0) break;
      if ((fromHead && head > 0) || tail == 0)
        --head;
      else
        --tail;
    }
  }
  ReleaseDC(Tracking.hwndTrack, dc);
  return size.cx;
}

// The name's width was measured in the window's default font and turned into
// dialog units by that font's base unit, but the item draws in the dialog's
// Arial: where a name is relatively wider in Arial its end would be cut off.
// Before the pop-up is first shown, the item and the dialog are widened to
// the width the item's own font needs, and two pixels more, so that the last
// letter does not touch the frame.
void FitName(HWND dialog) {
  HWND item = GetDlgItem(dialog, 0x69);
  if (!item) return;
  const auto* text = reinterpret_cast<const wchar_t*>(InfoTemplate + NameText);
  HDC dc = GetDC(item);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(item, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
  SelectObject(dc, previous);
  ReleaseDC(item, dc);
  RECT r{};
  GetWindowRect(item, &r);
  const LONG grow = size.cx + 2 - (r.right - r.left);
  if (grow <= 0) return;
  SetWindowPos(item, nullptr, 0, 0, r.right - r.left + grow, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(dialog, &r);
  SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left + grow, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void PrepareInfoPopup(HWND window) {
  Tracking.cbSize = sizeof Tracking;
  Tracking.dwFlags = TME_HOVER | TME_LEAVE | TME_NONCLIENT;
  Tracking.hwndTrack = window;
  Tracking.dwHoverTime = HOVER_DEFAULT;
  BuildTemplate();
}

void ArmHover() {
  if (HoverArmed) return;
  HoverArmed = true;
  TrackMouseEvent(&Tracking);
}

void ShowInfoPopup(const char* name, int n, const Shown& shown) {
  // One pop-up at a time, whatever order the messages come in.
  if (InfoPopup) DestroyWindow(InfoPopup);
  InfoPopup = nullptr;
  if (!name) return;
  if (n > static_cast<int>(LongestName)) n = LongestName;
  // Forward slashes separate directories too (Wine takes Unix paths as they are).
  for (int i = n - 1; i >= 0; --i)
    if (name[i] == '/') {
      name += i + 1;
      n -= i + 1;
      break;
    }

  LONG width = PutName(name, n);
  unsigned base = LOWORD(GetDialogBaseUnits());
  unsigned w = base != 0 ? static_cast<unsigned>(width) * 4 / base : 0;
  if (w > 32767 - 47) w = 32767 - 47;  // dialog units are 16-bit signed
  InfoTemplate[NameCx] = static_cast<std::uint16_t>(w);
  InfoTemplate[DialogCx] = static_cast<std::uint16_t>(w + 47);

  char text[ValueChars + 1];
  FormatValue(shown.sampleRate, text);
  PutValue(RateText, text);
  FormatValue(static_cast<std::uint32_t>(shown.bitRate > 0 ? shown.bitRate : 0), text);
  PutValue(BitRateText, text);
  FormatClock(static_cast<std::uint32_t>(shown.totalSeconds > 0 ? shown.totalSeconds : 0), text);
  text[5] = '\0';
  PutValue(TimeText, text);

  HWND popup = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(InfoTemplate),
                                          Tracking.hwndTrack, InfoDialogProc, 0);
  if (!popup) return;
  InfoPopup = popup;
  ShowWindow(InfoPopup, SW_SHOW);
  // The keys stay with the main window: the pop-up only shows values.
  SetActiveWindow(Tracking.hwndTrack);
}

void HideInfoPopup() {
  HoverArmed = false;
  if (InfoPopup) DestroyWindow(InfoPopup);
  InfoPopup = nullptr;
}

INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      FitName(dialog);
      return TRUE;
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(BackgroundBrush);
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<INT_PTR>(BackgroundBrush);
    }
    default:
      return FALSE;
  }
}

}  // namespace ui
