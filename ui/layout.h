// Where the strip and the gauge stand in the 154 x 24 client area; portable,
// so that the controls that map clicks to volumes share the drawing's numbers.
#pragma once

namespace ui {

// The progress strip: rows 0 to 3 are drawn (outline and two inner rows). A
// click seeks on rows 0 to 4: the background row under the strip counts too,
// so that a click aimed at the thin strip's lower edge is not lost.
constexpr int StripRows = 4;
constexpr int StripHitRows = StripRows + 1;

// The volume gauge, a triangle whose slope rises from (GaugeLeft,
// GaugeBottom) to its apex; at full volume the apex stands GaugeSpan pixels
// right of GaugeLeft (x 151). Its area, cleared before each drawing, runs to
// the client area's last column: x 70 to 153, y 8 to 21.
constexpr int GaugeLeft = 70;
constexpr int GaugeTop = 8;
constexpr int GaugeBottom = 21;
constexpr int GaugeSpan = 81;
constexpr int GaugeAreaWidth = 84;
constexpr int GaugeAreaHeight = GaugeBottom - GaugeTop + 1;

}  // namespace ui
