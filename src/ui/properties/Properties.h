// The properties window: one top-level window per frame listing facts about
// the frame's document as label/value lines, with buttons to copy them and
// to add the document's fonts. UI thread.
#pragma once

#include "base/Geometry.h"
#include "base/SmallArray.h"
#include "base/StrVec.h"

class ButtonCtrl;
class DocController;

struct PropertyEl {
    // the value is a path: shortened in the middle
    bool isPath = false;
    Rect leftPos;
    Rect rightPos;
};

struct PropertiesLayout {
    HWND hwnd = nullptr;
    // the frame window it belongs to
    HWND hwndParent = nullptr;
    ButtonCtrl* btnCopyToClipboard = nullptr;
    ButtonCtrl* btnGetFonts = nullptr;
    // label, value, label, value, ...
    StrVec props;
    SmallArray<PropertyEl> els;
    // When the lines are taller than the work area allows, they scroll
    // above the buttons: linesDy is their whole height, viewDy the height
    // shown (0: no scrolling), scrollY the first line pixel shown.
    int linesDy = 0;
    int viewDy = 0;
    int scrollY = 0;

    PropertiesLayout() = default;
    PropertiesLayout(const PropertiesLayout&) = delete;
    PropertiesLayout& operator=(const PropertiesLayout&) = delete;
    ~PropertiesLayout();

    // a line, unless value is null or empty
    void AddProperty(const char* label, const char* value, bool isPath = false);
    int LineCount() const;
    const char* Label(int i) const;
    const char* Value(int i) const;
};

// the open windows' layouts, owned
extern SmallArray<PropertiesLayout*> gPropertiesWindows;

// Opens the window of hwndFrame's document, or activates the one it has;
// nothing without a controller. extended adds the fonts.
void ShowProperties(HWND hwndFrame, DocController* ctrl, bool extended);
// replaces the window by one with the fonts, unless it lists them already
void ShowExtendedProperties(PropertiesLayout* layout);
void CopyPropertiesToClipboard(PropertiesLayout* layout);
// the layout whose window or frame is hwnd, or null
PropertiesLayout* FindPropertiesWindow(HWND hwnd);
// destroys the window of hwndFrame, if any
void ClosePropertiesWindow(HWND hwndFrame);

// the lines of ctrl's document, in the window's order
void CollectProperties(PropertiesLayout* layout, DocController* ctrl, bool extended);

// "D:YYYYMMDDHHmmSS..." (the prefix optional, all six fields required)
bool ParsePdfDate(const char* s, SYSTEMTIME* st);
// "YYYY-MM-DD", optionally "THH:MM:SSZ"
bool ParseXpsDate(const char* s, SYSTEMTIME* st);
// the user's short date, and the time unless it is midnight; null when the
// date does not parse or names no real day (temporary)
char* FormatDocumentDateTemp(const char* date, bool isPdfDate);
// "21 x 29.7 cm (A4)" from a page size in inches (temporary)
char* FormatPageSizeTemp(float dxInch, float dyInch, bool metric);

// How the window is made; tests replace it to see a creation fail.
using CreatePropertiesHwndFn = HWND (*)(const WCHAR* className, const WCHAR* title);
extern CreatePropertiesHwndFn gCreatePropertiesHwnd;
