// The program's own window messages, all sent or posted to the main window.
#pragma once
#include <windows.h>

namespace ui {

// Open and start the Playlist's first name (wParam and lParam 0).
constexpr UINT StartMessage = WM_APP;
// The dwData of the WM_COPYDATA in which a second start hands its names over.
constexpr UINT HandOffMessage = WM_APP + 1;
// The played position has moved; the handler calls UpdatePosition on the
// user-interface thread.
constexpr UINT PositionMessage = WM_APP + 2;
// A note of the streaming thread (wParam: engine::Note, lParam: the stream's Epoch).
constexpr UINT NoteMessage = WM_APP + 3;

}  // namespace ui
