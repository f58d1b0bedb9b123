// The main window's procedure: it routes each message to its handler, the
// controls and the Playlist's here, the drawing to ui/, which it hands the
// values to show.
#pragma once
#include <windows.h>

namespace shell {

constexpr int LoadButtonId = 1;
constexpr int NextButtonId = 2;

// The main window, made at start-up (main.cpp); its buttons are made with it
// and stay window.cpp's own.
extern HWND MainWindow;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Once the window exists: the drawing objects, the buttons' images, the idle
// display and the gauge.
void PrepareDisplay();

}  // namespace shell
