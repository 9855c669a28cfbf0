// Scaling a rendered bitmap down by averaging: a small picture of a page
// (a thumbnail) made from a larger bitmap of it, without drawing the page
// again. Reads the pixels straight from the paged bitmap's memory and never
// selects it into a DC, so any thread may scale a bitmap that another one
// draws on the screen.
#pragma once

#include "base/RenderedBitmap.h"

// The part src of bmp (pixels of bmp, clipped to it) scaled to size, each
// target pixel the average of the source pixels it covers: a 24-bit paged
// bitmap, owned by the caller. Null when bmp has no pixels of its own (not
// a paged bitmap, or an 8-bit one without its colour table), when src
// holds no pixel, or when size would enlarge it.
RenderedBitmap* ScaleDownPagedBitmap(const RenderedBitmap* bmp, RectF src, Size size);
