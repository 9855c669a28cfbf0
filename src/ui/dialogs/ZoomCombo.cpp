/*
 * Turns zoom values into combo box entries and the user's choice or typing back into a zoom.
 * SetupZoomComboBox has BuildZoomList fill one shared list and adds a name for each value in the
 * same order, so an entry's position is also its value's index. GetZoomFromComboBox reads that
 * list, so it must follow the setup of the same combo box, with no other one filled in between.
 * Text that matches no selected entry goes to ParseZoomText.
 */
#include "ui/dialogs/ZoomCombo.h"

#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "core/DisplayMode.h"

#include <cmath>
#include <cstdlib>

namespace {

// BuildZoomList copies the first four entries by position: the three fit modes and the 0 that
// shows as a separator. They must stay in front.
const float kDocumentZooms[] = {kZoomFitPage, kZoomFitWidth, kZoomFitContent, 0, 6400, 3200, 1600, 800, 400,
                                200,          150,           125,             100, 50, 25, 12.5f, 8.33f};
const float kChmZooms[] = {800, 400, 200, 150, 125, 100, 50, 25};
// a CHM document zooms within this range
constexpr float kChmZoomMin = 16.f;
constexpr float kChmZoomMax = 800.f;

// The values shown by the last combo box filled; every fill replaces them
// (one dialog with a zoom combo box is open at a time).
SmallArray<float> gZoomComboValues;

} // namespace

const char* ZoomValueName(float zoom) {
    if (zoom == kZoomFitPage) {
        return GetTranslation("Fit Page");
    }
    if (zoom == kZoomFitWidth) {
        return GetTranslation("Fit Width");
    }
    if (zoom == kZoomFitContent) {
        return GetTranslation("Fit Content");
    }
    if (zoom == 0) {
        return "-";
    }
    // The name is rounded: 8.33 should read "8%". The exact value can thus be had only from the
    // list, not by parsing the name.
    return str::FormatTemp("%.f%%", zoom);
}

void BuildZoomList(SmallArray<float>& out, bool forChm, const SmallArray<float>* zoomLevels) {
    out.Reset();
    if (!zoomLevels || zoomLevels->len == 0) {
        const float* src = forChm ? kChmZooms : kDocumentZooms;
        size_t n = forChm ? dimof(kChmZooms) : dimof(kDocumentZooms);
        for (size_t i = 0; i < n; i++) {
            out.Append(src[i]);
        }
        return;
    }
    float lo = forChm ? kChmZoomMin : kZoomMin;
    float hi = forChm ? kChmZoomMax : kZoomMax;
    if (!forChm) {
        for (size_t i = 0; i < 4; i++) {
            out.Append(kDocumentZooms[i]);
        }
    }
    // Walks backwards, so levels stored in ascending order are listed largest first. For a CHM
    // document 25, 50, 900 becomes 50, 25, as 900 is above the limit of 800.
    for (size_t i = zoomLevels->len; i > 0; i--) {
        float z = (*zoomLevels)[i - 1];
        if (z >= lo && z <= hi) {
            out.Append(z);
        }
    }
}

void SetupZoomComboBox(HWND hwndDlg, int idComboBox, bool forChm, float currZoom) {
    HWND combo = GetDlgItem(hwndDlg, idComboBox);
    BuildZoomList(gZoomComboValues, forChm, gGlobalPrefs ? gGlobalPrefs->ZoomLevels : nullptr);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int selected = -1;
    for (size_t i = 0; i < gZoomComboValues.len; i++) {
        float z = gZoomComboValues[i];
        SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)ToWStrTemp(ZoomValueName(z)));
        // The comparison is exact, so a zoom that differs slightly from a listed one is shown as
        // text instead of selected.
        if (z == currZoom) {
            selected = (int)i;
        }
    }
    if (selected >= 0) {
        SendMessageW(combo, CB_SETCURSEL, selected, 0);
    } else {
        HwndSetText(combo, str::FormatTemp("%.0f%%", currZoom));
    }
}

float ParseZoomText(const char* s, float currZoom) {
    if (!s) {
        return currZoom;
    }
    char* end = nullptr;
    double z = strtod(s, &end);
    // "abc" is no zoom at all, and "nan" would pass through any clamp
    if (end == s || std::isnan(z)) {
        return currZoom;
    }
    // The limits are applied to the double, so a huge number is cut to kZoomMax before the cast to
    // float.
    if (z < kZoomMin) {
        return kZoomMin;
    }
    if (z > kZoomMax) {
        return kZoomMax;
    }
    return (float)z;
}

float GetZoomFromComboBox(HWND hwndDlg, int idComboBox, float currZoom) {
    HWND combo = GetDlgItem(hwndDlg, idComboBox);
    int idx = (int)SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const char* text = HwndGetTextTemp(combo);
    // typing over a selected entry may leave the selection as it was: the
    // text decides
    if (idx >= 0 && idx < (int)gZoomComboValues.len && str::Eq(text, ZoomValueName(gZoomComboValues[idx]))) {
        float z = gZoomComboValues[idx];
        // the separator entry
        return z == 0 ? currZoom : z;
    }
    return ParseZoomText(text, currZoom);
}
