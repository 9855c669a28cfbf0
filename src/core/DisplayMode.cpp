/*
 * Converts display modes and zoom values to the texts of the settings file and back, and answers
 * simple questions about a mode. Reading is lenient: text that matches nothing, or a number
 * outside the valid range, gives the caller's default. ZoomToString goes through ZoomFromString
 * first, so a text that already means the zoom is left alone.
 */
#include "core/DisplayMode.h"

#include "core/SettingsStructs.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrParse.h"
#include "base/StrUtil.h"

// indexed by DisplayMode
static const char* const kDisplayModeNames[] = {
    "automatic",  "single page",       "facing", "book view",
    "continuous", "continuous facing", "continuous book view",
};

// older settings files wrote this for Continuous
static const char* const kLegacyContinuousName = "continuous single page";

struct ZoomName {
    const char* name;
    float zoom;
};

static const ZoomName kZoomNames[] = {
    {"fit page", kZoomFitPage},
    {"fit width", kZoomFitWidth},
    {"fit content", kZoomFitContent},
};

bool IsSingle(DisplayMode mode) {
    return mode == DisplayMode::SinglePage || mode == DisplayMode::Continuous;
}

bool IsContinuous(DisplayMode mode) {
    return mode == DisplayMode::Continuous || mode == DisplayMode::ContinuousFacing ||
           mode == DisplayMode::ContinuousBookView;
}

bool IsFacing(DisplayMode mode) {
    return mode == DisplayMode::Facing || mode == DisplayMode::ContinuousFacing;
}

bool IsBookView(DisplayMode mode) {
    return mode == DisplayMode::BookView || mode == DisplayMode::ContinuousBookView;
}

int ColumnsFromDisplayMode(DisplayMode mode) {
    return IsSingle(mode) ? 1 : 2;
}

const char* DisplayModeToString(DisplayMode mode) {
    int idx = (int)mode;
    // The value may be a cast integer, so it is checked before it indexes the table.
    if (idx < 0 || idx >= (int)dimof(kDisplayModeNames)) {
        ReportIf(true);
        return "unknown display mode";
    }
    return kDisplayModeNames[idx];
}

DisplayMode DisplayModeFromString(const char* s, DisplayMode def) {
    if (str::EqIIgnoreWhitespace(s, kLegacyContinuousName)) {
        return DisplayMode::Continuous;
    }
    for (int i = 0; i < (int)dimof(kDisplayModeNames); i++) {
        if (str::EqIIgnoreWhitespace(s, kDisplayModeNames[i])) {
            // The table position is the enum value, so both must keep the same order: "continuous"
            // is found at 4, which is Continuous.
            return (DisplayMode)i;
        }
    }
    return def;
}

// the accepted range is a little wider than the clamping range, so that
// clamped values and values stored with rounding always pass
bool IsValidZoom(float zoom) {
    if (kZoomFitPage == zoom || kZoomFitWidth == zoom || kZoomFitContent == zoom) {
        return true;
    }
    return 8.32f <= zoom && zoom <= 6400.01f;
}

float ZoomFromString(const char* s, float def) {
    if (!s) {
        return def;
    }
    for (const ZoomName& zn : kZoomNames) {
        if (str::EqIIgnoreWhitespace(s, zn.name)) {
            return zn.zoom;
        }
    }
    float zoom = 0;
    // A number must also lie in the valid range: "150" gives 150, while "5" parses but falls below
    // 8.32 and gives def.
    if (str::Parse(s, "%f", &zoom) && IsValidZoom(zoom)) {
        return zoom;
    }
    return def;
}

static void LogInvalidZoom(float zoom, FileState* fs) {
    logf("Invalid ds->zoom: %g\n", zoom);
    if (!str::IsEmpty(fs->FilePath)) {
        logf("File type: %s\n", path::GetExtTemp(fs->FilePath));
    }
    logf("DisplayMode: %s\n", fs->DisplayMode ? fs->DisplayMode : "");
    logf("PageNo: %d\n", fs->PageNo);
}

void ZoomToString(char** slot, float zoom, FileState* fs) {
    // a hand-written number with extra decimals stays as the user wrote it
    if (ZoomFromString(*slot, kInvalidZoom) == zoom) {
        return;
    }
    if (!IsValidZoom(zoom) && fs) {
        LogInvalidZoom(zoom, fs);
    }
    // The report does not stop the function, so the zoom is still written below.
    ReportIf(!IsValidZoom(zoom));
    for (const ZoomName& zn : kZoomNames) {
        if (zn.zoom == zoom) {
            str::ReplaceWithCopy(slot, zn.name);
            return;
        }
    }
    // %g keeps six significant digits and drops trailing zeros: 125 becomes "125" and 1234.567
    // becomes "1234.57".
    str::ReplacePtr(slot, str::Format("%g", zoom));
}
