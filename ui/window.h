// The main window's procedure: it routes each message to its handler.
#pragma once
#include <windows.h>

namespace ui {

constexpr int LoadButtonId = 1;
constexpr int NextButtonId = 2;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
