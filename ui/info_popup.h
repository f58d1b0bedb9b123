// The track information pop-up shown while the pointer rests on the title bar.
#pragma once
#include <windows.h>

#include "ui/shown.h"

namespace ui {

// The pop-up while it is shown, else null.
inline HWND InfoPopup = nullptr;

// Prepares the TRACKMOUSEEVENT record for `window`, the main window, and the
// dialog template; at start-up, once the window exists.
void PrepareInfoPopup(HWND window);
// The longest name ShowInfoPopup takes, in bytes.
constexpr unsigned LongestName = 16384;

// WM_NCMOUSEMOVE, WM_NCMOUSEHOVER, WM_NCMOUSELEAVE. The hover shows the
// active track's file name (path or file-name part; n bytes, no NUL needed)
// with its values; with no name (no track active) it shows nothing.
void ArmHover();
void ShowInfoPopup(const char* name, int n, const Shown& shown);
void HideInfoPopup();

INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
