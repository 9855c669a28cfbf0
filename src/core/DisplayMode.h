// How pages are arranged in rows (display modes) and the zoom values shared by
// the controllers, the settings, the command line and the commands, with the
// text forms the settings file uses.
#pragma once

#include "base/BaseUtil.h"

struct FileState;

enum class DisplayMode : int {
    // resolved from the engine's preferred layout when the document is laid out
    Automatic = 0,
    SinglePage = 1,
    Facing = 2,
    // like Facing, but page 1 stands alone as a cover
    BookView = 3,
    Continuous = 4,
    ContinuousFacing = 5,
    ContinuousBookView = 6,
};

bool IsSingle(DisplayMode mode);
bool IsContinuous(DisplayMode mode);
bool IsFacing(DisplayMode mode);
bool IsBookView(DisplayMode mode);
// 1 for the single modes, 2 otherwise (also for an unresolved Automatic)
int ColumnsFromDisplayMode(DisplayMode mode);

// the settings name; "unknown display mode" for a value outside the enum
const char* DisplayModeToString(DisplayMode mode);
// ignores case and whitespace; def when nothing matches
DisplayMode DisplayModeFromString(const char* s, DisplayMode def);

// A zoom is a percentage (100 = real size on screen) or one of these.
constexpr float kZoomFitPage = -1.f;
constexpr float kZoomFitWidth = -2.f;
constexpr float kZoomFitContent = -3.f;
constexpr float kInvalidZoom = -99.f;
// the range a positive zoom is clamped to
constexpr float kZoomMin = 8.33f;
constexpr float kZoomMax = 6400.f;

// the zoom steps of zoom in and out when the settings name none
extern const float kDefaultZoomLevels[24];

bool IsValidZoom(float zoom);
// "fit page", "fit width", "fit content" or a valid number; def otherwise
float ZoomFromString(const char* s, float def);
// Stores zoom as text in *slot (a heap string owned by a settings record);
// keeps the text when it already means this zoom. fs, when given, only adds
// context to the log of an invalid zoom.
void ZoomToString(char** slot, float zoom, FileState* fs);
