// The main window's procedure: it routes each message to its handler, the
// controls and the Playlist's here, the drawing to ui/.
#pragma once
#include <windows.h>

namespace shell {

constexpr int LoadButtonId = 1;
constexpr int NextButtonId = 2;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace shell
