// The render tool of the command line: renders one page of each given file,
// for timing an engine by hand without any window.
#pragma once

#include "base/BaseUtil.h"

class StrVec;

// The engine's zoom factor for the command line's zoom: a percentage, or a
// fit mode (-1 .. -3) or no zoom at all (kInvalidZoom), both of which render
// at 100 %. 0 for a zoom that is not a number or not above 0.
float RenderToolZoomFactor(float zoomArg);

// Renders page pageNo of every file at zoomArg (as above) and prints one
// line per file on the standard output. 0 when every page was rendered, 1
// when any file, page or render failed (each failure is printed).
int RenderPageOfFiles(const StrVec& files, int pageNo, float zoomArg);
