// Measuring text with GDI+: an exact measurement through character ranges
// and a quick one through a plain string measurement corrected for narrow
// characters. All measuring functions share one signature, so that a text
// renderer can keep a pointer to the one it uses. Call them on the UI thread.
#pragma once

#include "base/Geometry.h"

#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

// the width and height of len characters of s, in the graphics' units
using TextMeasureAlgorithm = RectF (*)(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len);

// bounds through a measurable character range; all zero for no text
RectF MeasureTextAccurate(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len);
// a plain measurement corrected for narrow characters in proportional fonts;
// all zero (after a soft assertion) for len <= 0
RectF MeasureTextQuick(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len);
// the plain GDI+ measurement, without a string format
RectF MeasureTextStandard(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len);
// len 0 or -1: up to the zero; algo null: MeasureTextAccurate
RectF MeasureText(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len = -1,
                  TextMeasureAlgorithm algo = nullptr);
// how many leading characters of s fit into maxDx (at least one)
int StringLenForWidth(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len, float maxDx,
                      TextMeasureAlgorithm algo);
// the width of one blank
float GetSpaceDx(Gdiplus::Graphics* g, Gdiplus::Font* f, TextMeasureAlgorithm algo);

// GDI+ measures at most this many character ranges at once
constexpr int kMaxMeasurableRanges = 32;
// the sum of the widths of each character; all zero for texts longer than
// kMaxMeasurableRanges
RectF MeasureTextRanges(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len);

Gdiplus::Rect ToGdipRect(const Rect& r);

// the face name (case-sensitive) says the font has characters of one width,
// so that the quick measurement needs no correction
bool IsFixedWidthFaceName(const WCHAR* faceName);
