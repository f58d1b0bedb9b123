// The track information pop-up shown while the pointer rests on the title bar.
#pragma once
#include <windows.h>

namespace ui {

// The pop-up while it is shown, else null.
inline HWND InfoPopup = nullptr;

// Prepares the TRACKMOUSEEVENT record and the dialog template; at start-up,
// once the main window exists.
void PrepareInfoPopup();
// WM_NCMOUSEMOVE, WM_NCMOUSEHOVER, WM_NCMOUSELEAVE.
void ArmHover();
void ShowInfoPopup();
void HideInfoPopup();

INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
