#include "shell/playlist_events.h"

#include <commdlg.h>
#include <shellapi.h>

#include "shell/playlist.h"
#include "shell/track_life.h"
#include "shell/window.h"
#include "ui/messages.h"

namespace shell {

namespace {

constexpr char Filter[] = "All  (*.wav,*.mp3)\0*.WAV;*.MP3\0Wave (*.wav)\0*.WAV\0MP3  (*.mp3)\0*.MP3\0";

OPENFILENAMEA OpenDialog{};

// The dialog's own buffer, room for a few thousand chosen names; its last two
// bytes stay NUL, so its result is always closed. Names handed over while the
// dialog is open go to the list meanwhile, untouched.
constexpr std::uint32_t DialogBytes = 1 << 18;
char DialogNames[DialogBytes];

// One dropped name at a time lands here before it is appended whole.
char DroppedName[1 << 15];

}  // namespace

void PrepareOpenDialog() {
  // The 32-bit record is 76 bytes; the 64-bit build passes its own size.
  OpenDialog.lStructSize = sizeof OpenDialog;
  OpenDialog.lpstrFilter = Filter;
  OpenDialog.lpstrFile = DialogNames;
  OpenDialog.nMaxFile = DialogBytes - 2;
  OpenDialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
}

void PostStart() { PostMessageA(MainWindow, ui::StartMessage, 0, 0); }

void RunOpenDialog() {
  OpenDialog.hwndOwner = MainWindow;
  // A track that a hand-off started while the dialog was open plays on; the
  // chosen names follow it.
  if (GetOpenFileNameA(&OpenDialog) && AcceptDialogResult(DialogNames, OpenDialog.nFileOffset) &&
      !TrackActive())
    PostStart();
}

void AcceptDrop(HDROP drop) {
  const bool wasIdle = NothingCurrent();
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    if (length == 0 || length >= sizeof DroppedName) break;
    if (DragQueryFileA(drop, i, DroppedName, sizeof DroppedName) != length) break;
    // A name that does not fit is left out whole, and the rest of the drop with it.
    if (!AppendName(DroppedName, length)) break;
  }
  DragFinish(drop);
  // With names already waiting, a start message is on its way.
  if (wasIdle && !TrackActive()) PostStart();
}

}  // namespace shell
