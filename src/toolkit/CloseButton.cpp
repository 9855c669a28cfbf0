/*
 * Draws a close cross inside a rectangle, in one version with GDI+ and one with plain GDI. Both
 * fill a background first when the mouse hovers, then draw two diagonals in the hover or the
 * normal colour. The GDI+ version can also mirror its output for a right-to-left window; the GDI
 * one doesn't read those fields.
 */
#include "toolkit/CloseButton.h"

#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

#include "base/Dpi.h"
#include "base/GdiHelpers.h"

using Gdiplus::Color;
using Gdiplus::Graphics;
using Gdiplus::Pen;
using Gdiplus::REAL;
using Gdiplus::SolidBrush;

static Color ToGdipColor(COLORREF c) {
    return Color(255, GetRValue(c), GetGValue(c), GetBValue(c));
}

void DrawCloseButton(const DrawCloseButtonArgs& args) {
    Graphics g(args.hdc);
    g.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPageUnit(Gdiplus::UnitPixel);
    const ::Rect& r = args.r;
    if (args.isRtl && !args.noMirror) {
        // The scale acts on a point first and the shift second, so x becomes mirrorDx - x: with
        // mirrorDx 200, x = 30 lands at 170.
        g.ScaleTransform(-1, 1, Gdiplus::MatrixOrderPrepend);
        g.TranslateTransform((REAL)args.mirrorDx, 0, Gdiplus::MatrixOrderAppend);
    }
    if (args.isHover) {
        SolidBrush b(ToGdipColor(args.colHoverBg));
        g.FillEllipse(&b, r.x, r.y, r.dx - 2, r.dy - 2);
    }
    // Prepended by default, so it acts before any mirroring and the lines below can use
    // coordinates relative to r.
    g.TranslateTransform((REAL)r.x, (REAL)r.y);
    Pen p(ToGdipColor(args.isHover ? args.colXHover : args.colX), 2.0f);
    if (args.isHover) {
        g.DrawLine(&p, Gdiplus::Point(4, 4), Gdiplus::Point(r.dx - 6, r.dy - 6));
        g.DrawLine(&p, Gdiplus::Point(r.dx - 6, 4), Gdiplus::Point(4, r.dy - 6));
    } else {
        g.DrawLine(&p, Gdiplus::Point(4, 5), Gdiplus::Point(r.dx - 6, r.dy - 5));
        g.DrawLine(&p, Gdiplus::Point(r.dx - 6, 5), Gdiplus::Point(4, r.dy - 5));
    }
}

void DrawCloseButtonGdi(const DrawCloseButtonArgs& args) {
    const ::Rect& r = args.r;
    if (args.isHover) {
        ::Rect hr = r;
        int grow = DpiScale(WindowFromDC(args.hdc), 3);
        hr.Inflate(grow, grow);
        FillRectWithColor(args.hdc, hr, args.colHoverBg);
    }
    HPEN pen = CreatePen(PS_SOLID, 2, args.isHover ? args.colXHover : args.colX);
    HGDIOBJ prev = SelectObject(args.hdc, pen);
    MoveToEx(args.hdc, r.x, r.y, nullptr);
    LineTo(args.hdc, r.x + r.dx, r.y + r.dy);
    MoveToEx(args.hdc, r.x + r.dx, r.y, nullptr);
    LineTo(args.hdc, r.x, r.y + r.dy);
    // The pen has to leave the DC before it can be deleted.
    SelectObject(args.hdc, prev);
    DeleteObject(pen);
}
