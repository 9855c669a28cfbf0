// The cursor-position notification.
#include "base/BaseUtil.h"
#include "base/NumberFormat.h"
#include "base/StrUtil.h"
#include "core/Translations.h"
#include "engines/EngineBase.h"
#include "view/DisplayModel.h"
#include "ui/commands/CommandOps.h"
#include "ui/frame/MainWindow.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/CursorPosition.h"

// Formats a page position as text and keeps a notification over the canvas showing it. Toggling
// picks the unit and then refreshes the text, which converts the canvas point to document units,
// scales it to the unit and appends the selection's size if there is one. The unit is one global
// that every window shares, while the notification is looked up per canvas.
const char* gCursorPosUnit = "pt";

namespace {

struct Unit {
    const char* name;
    double perInch;
};

const Unit gUnits[] = {{"pt", 72.0}, {"mm", 25.4}, {"in", 1.0}};

// Rounds half up by truncating after adding 0.5: 209.9028 becomes 2099.53, then 2099, then 209.9.
// This holds only for values that are not negative, so the caller clamps first.
char* FormatValue(double v, bool oneDecimal) {
    if (oneDecimal) {
        v = (double)(i64)(v * 10.0 + 0.5) / 10.0;
    }
    return str::FormatFloatWithThousandSepTemp(v);
}

} // namespace

char* FormatPointSize(EngineBase* engine, double x, double y) {
    // Without an engine, or with a DPI of 0 or less, one unit counts as one point, which also
    // keeps the division below valid.
    double dpi = engine ? engine->GetFileDPI() : 72.0;
    if (dpi <= 0) {
        dpi = 72.0;
    }
    double factor = 72.0;
    for (const Unit& u : gUnits) {
        if (str::Eq(u.name, gCursorPosUnit)) {
            factor = u.perInch;
        }
    }
    // A tenth of an inch is too coarse, so inches skip the rounding to one decimal.
    bool oneDecimal = !str::Eq(gCursorPosUnit, "in");
    char* xs = FormatValue(std::max(x, 0.0) / dpi * factor, oneDecimal);
    char* ys = FormatValue(std::max(y, 0.0) / dpi * factor, oneDecimal);
    return str::FormatTemp("%s x %s %s", xs, ys, gCursorPosUnit);
}

void UpdateCursorPositionHelper(MainWindow* win, Point pt, NotificationWnd* wnd) {
    DisplayModel* dm = win ? win->AsFixed() : nullptr;
    if (!dm || !wnd) {
        return;
    }
    PointF p = dm->CvtFromScreen(pt);
    char* text = str::FormatTemp("%s %s", GetTranslation("Cursor position:"), FormatPointSize(dm->GetEngine(), p.x, p.y));
    if (!win->selectionMeasure.IsEmpty()) {
        SizeF m = win->selectionMeasure;
        text = str::FormatTemp("%s - %s %s", text, GetTranslation("Selection:"),
                               FormatPointSize(dm->GetEngine(), m.dx, m.dy));
    }
    wnd->UpdateMessage(text);
}

bool ToggleCursorPositionHelper(MainWindow* win) {
    if (!win || !win->AsFixed()) {
        return false;
    }
    NotificationWnd* wnd = GetNotificationForGroup(win->hwndCanvas, kNotifGroupCursorPosHelper);
    if (!wnd) {
        NotificationCreateArgs args;
        args.hwndParent = win->hwndCanvas;
        args.groupId = kNotifGroupCursorPosHelper;
        args.msg = " ";
        wnd = ShowNotification(args);
        // Another window may have left the shared unit at mm or in; a newly shown helper starts at
        // points.
        gCursorPosUnit = "pt";
    } else if (str::Eq(gCursorPosUnit, "pt")) {
        gCursorPosUnit = "mm";
    } else if (str::Eq(gCursorPosUnit, "mm")) {
        gCursorPosUnit = "in";
    } else {
        RemoveNotification(wnd);
        gCursorPosUnit = "pt";
        return true;
    }
    UpdateCursorPositionHelper(win, MousePosInCanvas(win), wnd);
    return true;
}
