// Drawing and measuring UTF-8 text with GDI (DrawTextW wrappers).
#pragma once

#include "base/Geometry.h"

// DrawTextW of the text in the rectangle with the font (null: the DC's);
// returns the text height, 0 for a null text
int HdcDrawText(HDC hdc, const char* s, RECT* r, UINT format, HFONT font = nullptr);
int HdcDrawText(HDC hdc, const char* s, const Rect& r, UINT format, HFONT font = nullptr);
// an empty rectangle at the point
int HdcDrawText(HDC hdc, const char* s, const Point& pos, UINT format, HFONT font = nullptr);

// the size DrawTextW would need for the text (in a 4096 x 4096 box)
Size HdcMeasureText(HDC hdc, const char* s, UINT format, HFONT font = nullptr);
// the same with DT_NOCLIP | DT_NOPREFIX
Size HdcMeasureText(HDC hdc, const char* s, HFONT font);

// centred on a single line, transparent background
void DrawCenteredText(HDC hdc, const Rect& r, const char* s, bool isRtl = false);

// the text's size in the window's DC with the font, else the window's own
// font; 0 x 0 for a null or empty text
Size HwndMeasureText(HWND hwnd, const char* s, HFONT font = nullptr);
// the height of "A"
int FontHeightInWindow(HWND hwnd, HFONT font);

// lines text lines of the window's font, plus DpiScale(8) with extraSpace
constexpr int kMaxTextLines = 256;
int TextLinesHeight(HWND hwnd, bool extraSpace, int lines);
