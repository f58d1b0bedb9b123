// Placeholder until the pop-up lands.
#include "ui/info_popup.h"

namespace ui {

void PrepareInfoPopup() {}
void ArmHover() {}
void ShowInfoPopup() {}
void HideInfoPopup() {}

}  // namespace ui
