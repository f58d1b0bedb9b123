// Placeholder until the display lands: the title and the images only.
#include "ui/display.h"

#include "engine/player_state.h"

namespace ui {

void CreateImages() {}
void DeleteImages() {}
void ShowTitle() {}
void ResetDisplay() {}
void ShowTrackStart() {}
void PositionChanged() { PostMessageA(MainWindow, PositionMessage, 0, 0); }
void UpdatePosition() {}
void ClearProgressStrip() {}
void DrawProgressBar() {}
void DrawVolumeGauge() {}
void ShowLoadImage(HBITMAP image) { SendMessageA(LoadButton, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)); }

}  // namespace ui
