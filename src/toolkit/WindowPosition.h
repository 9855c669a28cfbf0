// Where frame windows go: a saved window rectangle fitted back onto the
// screen, and the default rectangle of a new window.
#pragma once

#include "base/Geometry.h"

// windows narrower or lower than this are taken as broken sizes
constexpr int kMinWindowExtent = 50;

// Makes a saved rectangle usable: a size that is too small or larger than
// the work area is replaced, and a window whose caption lies off every work
// area moves to the work area's top-left corner (keeping its size).
void EnsureWindowRectVisible(Rect& r);
// centred in the primary work area, as high as it, about as wide as a page
Rect GetDefaultWindowPos();
