// The track information pop-up shown while the pointer rests on the title bar.
#pragma once
#include <windows.h>

namespace ui {

// Prepares the TRACKMOUSEEVENT record and the dialog template; at start-up.
void PrepareInfoPopup();
// WM_NCMOUSEMOVE, WM_NCMOUSEHOVER, WM_NCMOUSELEAVE.
void ArmHover();
void ShowInfoPopup();
void HideInfoPopup();

}  // namespace ui
