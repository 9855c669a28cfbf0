/*
 * Connects a PDF with its source files in both directions. A click becomes a page point, is looked
 * up through the synchroniser, and the source found is checked and opened in an editor. A source
 * line is looked up the other way and shown as a mark that is scrolled into view and, unless set
 * to be permanent, fades on a timer. The synchroniser is made on first need and kept in the
 * display model's pdfSync for both directions. The mark lives in the window's forwardSearchMark: a
 * search fills it, the timer ages it and painting reads it.
 */
#include "ui/integration/SourceSync.h"

#include "base/File.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "base/WinUtil.h"
#include "engines/EngineCreate.h"
#include "view/DisplayModel.h"
#include "view/Synchronizer.h"
#include "core/Editors.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/SettingsStructs.h"
#include "core/Translations.h"
#include "ui/ViewerUi.h"
#include "ui/canvas/Canvas.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/Frame.h"
#include "ui/frame/MainWindow.h"
#include "ui/notifications/Notifications.h"

static bool LaunchEditor(const char* cmdLine, const char* currDir) {
    HANDLE h = LaunchProcess(cmdLine, currDir);
    if (!h) {
        return false;
    }
    // Closing the handle does not end the editor; nothing here waits for it.
    CloseHandle(h);
    return true;
}

// how long a message of these actions stays over the canvas
constexpr UINT kActionMessageMs = 3000;

static void ShowMessageOverCanvas(MainWindow* win, const char* msg) {
    ShowTemporaryNotification(win->hwndCanvas, msg, kActionMessageMs);
}

InverseSearchLauncher gInverseSearchLauncher = LaunchEditor;
ActionMessageFn gShowActionMessage = ShowMessageOverCanvas;

static void ShowActionMessage(MainWindow* win, const char* msg) {
    logf("SourceSync: %s\n", msg);
    gShowActionMessage(win, msg);
}

// After a true result, callers use win->AsFixed() and its engine without another null check. The
// window itself must not be null.
static bool IsPdfTab(MainWindow* win) {
    DisplayModel* dm = win->AsFixed();
    return dm && AsEngineMupdf(dm->GetEngine()) != nullptr;
}

bool IsLaunchableSourceFile(const char* path) {
    if (str::IsEmpty(path) || !IsSafeSourceName(path)) {
        return false;
    }
    // a drive letter, a colon and a separator: no UNC share ("\\server"), no
    // device or long-path prefix ("\\.\", "\\?\"), nothing relative
    bool local = str::IsAlNum(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    // The search starts behind the drive's own colon. A second colon would name an alternate data
    // stream, as in C:\a.tex:x.
    if (!local || str::FindChar(path + 2, ':')) {
        return false;
    }
    // The tests on the text come first, so that a share path such as \\server\a.tex never gets as
    // far as this disk access.
    DWORD attrs = GetFileAttributesW(ToWStrTemp(path));
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // A reparse point is refused because it can lead to a place that the tests on the text would
    // have turned down.
    return !(attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT));
}

// the editor's command line for the source position, or null
static char* EditorCmdLine(const char* srcPath, int line, int col) {
    // A pattern from the settings wins; the editors are detected only without one, and the first
    // of them is used. The caller frees the result.
    const char* pattern = gGlobalPrefs->InverseSearchCmdLine;
    if (pattern) {
        return BuildOpenFileCmd(pattern, srcPath, line, col);
    }
    const SmallArray<DetectedEditor>& editors = DetectEditors();
    if (editors.Size() == 0) {
        return nullptr;
    }
    return BuildOpenFileCmd(editors[0].cmdLine, srcPath, line, col);
}

// Returns -1 when the click cannot be searched for at all: no PDF, no disk access, plugin mode or
// no page under the point. Otherwise it returns a synchroniser code, where success means that the
// source was found, even if the editor did not start.
int OnInverseSearch(MainWindow* win, int x, int y) {
    if (!CanAccessDisk() || gPluginURL || !win || !win->CurrentTab() || !IsPdfTab(win)) {
        return -1;
    }
    DisplayModel* dm = win->AsFixed();
    win->forwardSearchMark.rects.Reset();
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);

    if (!dm->pdfSync) {
        int err = Synchronizer::Create(win->CurrentTab()->filePath, dm->GetEngine(), &dm->pdfSync);
        // A PDF without synchronisation data is an ordinary case, so the code goes back to the
        // caller with no message.
        if (err == PDFSYNCERR_SYNCFILE_NOTFOUND) {
            return err;
        }
        if (err != PDFSYNCERR_SUCCESS) {
            ShowActionMessage(win, GetTranslation("Synchronization file cannot be opened"));
            return err;
        }
        // synchronisation data that came after the document did
        gGlobalPrefs->EnableTeXEnhancements = true;
    }

    int pageNo = dm->GetPageNoByPoint(Point(x, y));
    if (!dm->ValidPageNo(pageNo)) {
        return -1;
    }
    PointF pt = dm->CvtFromScreen(Point(x, y), pageNo);
    // Owned by this function once DocToSource has set it; each return below frees it.
    char* srcFile = nullptr;
    int line = 0, col = 0;
    int err = dm->pdfSync->DocToSource(pageNo, Point((int)pt.x, (int)pt.y), &srcFile, &line, &col);
    if (err != PDFSYNCERR_SUCCESS) {
        ShowActionMessage(win, GetTranslation("No synchronization info at this position"));
        str::Free(srcFile);
        return err;
    }

    // a source on another machine is refused before any look at it: even
    // that would reach the machine (and hand it the user's credentials)
    if (PathReachesOtherMachine(srcFile)) {
        logf("OnInverseSearch: '%s' is on another machine\n", srcFile);
        ShowActionMessage(win, GetTranslation("No synchronization info at this position"));
        str::Free(srcFile);
        return PDFSYNCERR_NO_SYNC_AT_LOCATION;
    }
    if (!file::Exists(srcFile)) {
        // sources moved with the PDF: look beside it
        char* besidePdf = path::Join(path::GetDirTemp(win->CurrentTab()->filePath), path::GetBaseNameNoFree(srcFile));
        // If C:\old\ch1.tex is gone and the PDF is D:\new\b.pdf, this tries D:\new\ch1.tex. On a
        // hit srcFile takes over the string, so only the other branch frees it.
        if (file::Exists(besidePdf) && !str::EqI(besidePdf, srcFile)) {
            str::ReplacePtr(&srcFile, besidePdf);
        } else {
            str::Free(besidePdf);
        }
    }
    // Checked last, on the very path the editor will get, so a file found beside the PDF has to
    // pass too. This also catches a source that is in neither place.
    if (!IsLaunchableSourceFile(srcFile)) {
        logf("OnInverseSearch: '%s' is not a local source file\n", srcFile ? srcFile : "");
        ShowActionMessage(win, GetTranslation("No synchronization info at this position"));
        str::Free(srcFile);
        return PDFSYNCERR_NO_SYNC_AT_LOCATION;
    }

    char* cmdLine = EditorCmdLine(srcFile, line, col);
    const char* cannotStart =
        GetTranslation("Cannot start inverse search command. Please check the command line in the settings.");
    if (!cmdLine) {
        if (gGlobalPrefs->EnableTeXEnhancements) {
            ShowActionMessage(win, cannotStart);
        }
    } else if (!gInverseSearchLauncher(cmdLine, path::GetDirTemp(GetExePathTemp()))) {
        ShowActionMessage(win, cannotStart);
    }
    str::Free(cmdLine);
    str::Free(srcFile);
    return PDFSYNCERR_SUCCESS;
}

// Fixed texts are duplicated as well, so that the single free at the end fits each case. A code
// without a case shows no message.
static void ShowForwardSearchError(MainWindow* win, const char* sourcePath, int line, int code, int page) {
    const char* src = sourcePath ? sourcePath : "";
    char* msg = nullptr;
    switch (code) {
        case PDFSYNCERR_SYNCFILE_NOTFOUND:
            msg = str::Dup(GetTranslation("No synchronization file found"));
            break;
        case PDFSYNCERR_SYNCFILE_CANNOT_BE_OPENED:
            msg = str::Dup(GetTranslation("Synchronization file cannot be opened"));
            break;
        case PDFSYNCERR_INVALID_PAGE_NUMBER:
            msg = str::Format(GetTranslation("Page number %u inexistant"), (unsigned)page);
            break;
        case PDFSYNCERR_NO_SYNC_AT_LOCATION:
            msg = str::Dup(GetTranslation("No synchronization info at this position"));
            break;
        case PDFSYNCERR_UNKNOWN_SOURCEFILE:
            msg = str::Format(GetTranslation("Unknown source file (%s)"), src);
            break;
        case PDFSYNCERR_NORECORD_IN_SOURCEFILE:
            msg = str::Format(GetTranslation("Source file %s has no synchronization point"), src);
            break;
        case PDFSYNCERR_NORECORD_FOR_THATLINE:
        case PDFSYNCERR_NOSYNCPOINT_FOR_LINERECORD:
            msg = str::Format(GetTranslation("No result found around line %u in file %s"), (unsigned)line, src);
            break;
    }
    if (msg) {
        ShowActionMessage(win, msg);
        str::Free(msg);
    }
}

void ShowForwardSearchResult(MainWindow* win, const char* sourcePath, int line, int, int code, int page,
                             const std::vector<Rect>& rects) {
    DisplayModel* dm = win ? win->AsFixed() : nullptr;
    if (!dm) {
        return;
    }
    ForwardSearchMark& mark = win->forwardSearchMark;
    // Cleared before the result is looked at, so a failed search does not leave the previous mark
    // on the page.
    mark.rects.Reset();
    if (code != PDFSYNCERR_SUCCESS || rects.empty() || !dm->ValidPageNo(page)) {
        ShowForwardSearchError(win, sourcePath, line, code, page);
        return;
    }
    for (const Rect& r : rects) {
        mark.rects.Append(r);
    }
    mark.page = page;
    mark.hideStep = 0;
    mark.show = true;
    if (!gGlobalPrefs->ForwardSearch.HighlightPermanent) {
        // This first interval keeps the mark at full strength; OnForwardSearchMarkTimer then sets
        // the same timer to the fade interval.
        SetTimer(win->hwndCanvas, kForwardSearchTimerId, kForwardSearchFadeMs, nullptr);
    }
    // A selection with one entry, built only to have ShowSelectionResult bring the mark into view.
    // It borrows the storage of pages and all, so both must outlive the call.
    TextSel sel;
    SmallArray<int> pages;
    SmallArray<Rect> all;
    Rect bounds;
    for (const Rect& r : rects) {
        // The first rectangle replaces the empty start value. At x 10, y 20, size 30 by 5, joined
        // with x 10, y 30, size 50 by 5, the bounds are x 10, y 20, size 50 by 15.
        bounds = bounds.IsEmpty() ? r : bounds.Union(r);
    }
    pages.Append(page);
    all.Append(bounds);
    sel.len = 1;
    sel.pages = pages.els;
    sel.rects = all.els;
    if (!dm->PageVisible(page)) {
        dm->GoToPage(page, 0, true, -1);
    }
    if (!dm->ShowSelectionResult(&sel)) {
        InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    }
    if (IsIconic(win->hwndFrame)) {
        ShowWindowAsync(win->hwndFrame, SW_RESTORE);
    }
}

void LookForSynchronizer(MainWindow* win) {
    if (!CanAccessDisk() || !win || !win->CurrentTab() || !IsPdfTab(win)) {
        return;
    }
    DisplayModel* dm = win->AsFixed();
    // pdfSync must still be null, so this has to run before a search has made a synchroniser for
    // the document.
    if (ReportIf(dm->pdfSync)) {
        return;
    }
    if (Synchronizer::Create(win->CurrentTab()->filePath, dm->GetEngine(), &dm->pdfSync) == PDFSYNCERR_SUCCESS) {
        gGlobalPrefs->EnableTeXEnhancements = true;
    }
}

// True means that the request was dealt with, not that a place was found: a failed look-up goes to
// ShowForwardSearchResult with its code. False means there was no source path or no PDF in the
// window.
bool ForwardSearchInWindow(MainWindow* win, const char* sourcePath, int line, int col) {
    if (!win || !IsPdfTab(win) || !sourcePath) {
        return false;
    }
    DisplayModel* dm = win->AsFixed();
    int err = PDFSYNCERR_SUCCESS;
    if (!dm->pdfSync) {
        err = Synchronizer::Create(win->CurrentTab()->filePath, dm->GetEngine(), &dm->pdfSync);
    }
    int page = 0;
    std::vector<Rect> rects;
    if (err == PDFSYNCERR_SUCCESS) {
        err = dm->pdfSync->SourceToDoc(sourcePath, line, col, &page, rects);
    }
    ShowForwardSearchResult(win, sourcePath, line, col, err, page, rects);
    return true;
}

// What the synchronisation data of the tab's PDF answers for the source: a
// code of the synchroniser, or PDFSYNCERR_SYNCFILE_NOTFOUND without data.
static int TabSourceAnswer(WindowTab* tab, const char* sourcePath, int line, int col) {
    DisplayModel* dm = tab ? tab->AsFixed() : nullptr;
    if (!dm || !AsEngineMupdf(dm->GetEngine())) {
        return PDFSYNCERR_SYNCFILE_NOTFOUND;
    }
    // The synchroniser made for a background tab stays in its display model, so later searches use
    // it again.
    if (!dm->pdfSync && Synchronizer::Create(tab->filePath, dm->GetEngine(), &dm->pdfSync) != PDFSYNCERR_SUCCESS) {
        return PDFSYNCERR_SYNCFILE_NOTFOUND;
    }
    int page = 0;
    std::vector<Rect> rects;
    return dm->pdfSync->SourceToDoc(sourcePath, line, col, &page, rects);
}

// Whether the tab's PDF has synchronisation data that knows the source file
// (a line it has no record for still makes it the document of that source).
static bool TabKnowsSource(WindowTab* tab, const char* sourcePath, int line, int col) {
    int answer = TabSourceAnswer(tab, sourcePath, line, col);
    return answer != PDFSYNCERR_SYNCFILE_NOTFOUND && answer != PDFSYNCERR_UNKNOWN_SOURCEFILE;
}

MainWindow* FindWindowForSource(const char* sourcePath, int line, int col) {
    if (!sourcePath) {
        return nullptr;
    }
    // The first window with a matching tab wins. Its current tab is asked before the others, so a
    // match already on screen causes no tab switch.
    for (MainWindow* win : gWindows) {
        if (win->isBeingClosed) {
            continue;
        }
        WindowTab* current = win->CurrentTab();
        if (TabKnowsSource(current, sourcePath, line, col)) {
            return win;
        }
        // the document of the source may wait behind another tab: the
        // search shows it
        for (int i = 0; i < win->TabCount(); i++) {
            WindowTab* tab = win->GetTab(i);
            if (tab != current && TabKnowsSource(tab, sourcePath, line, col)) {
                // The switch has to happen before the return, because ForwardSearchInWindow
                // searches the window's current tab.
                TabsSelect(win, i);
                return win;
            }
        }
    }
    return nullptr;
}

// Falls in a straight line from 95 at step 0 to 0 at the last step: with 10 steps, step 5 gives 5
// * 95 / 10 = 47. The clamp keeps steps past the end from going negative.
int ForwardSearchMarkAlpha(int hideStep) {
    int alpha = (kForwardSearchFadeSteps - hideStep) * 95 / kForwardSearchFadeSteps;
    return std::clamp(alpha, 0, 255);
}

void OnForwardSearchMarkTimer(MainWindow* win) {
    ForwardSearchMark& mark = win->forwardSearchMark;
    mark.hideStep++;
    // The first tick ends the time at full strength. Setting the same timer id again replaces its
    // interval, and nothing is repainted because the mark starts to fade with the next tick.
    if (mark.hideStep == 1) {
        SetTimer(win->hwndCanvas, kForwardSearchTimerId, kForwardSearchFadeStepMs, nullptr);
        return;
    }
    // The rectangles stay stored, but painting tests show first, so the repaint below removes the
    // mark.
    if (mark.hideStep >= kForwardSearchFadeSteps) {
        KillTimer(win->hwndCanvas, kForwardSearchTimerId);
        mark.show = false;
    }
    ScheduleRepaint(win, 0);
}

// alpha-blended rectangles of one colour
static void PaintTransparentRectangles(HDC hdc, const SmallArray<Rect>& rects, COLORREF col, int alpha) {
    // AlphaBlend stretches a single pixel of the colour over each rectangle, so no bitmap of the
    // rectangle's size is needed.
    HDC memDC = CreateCompatibleDC(hdc);
    HBITMAP bmp = CreateCompatibleBitmap(hdc, 1, 1);
    HGDIOBJ old = SelectObject(memDC, bmp);
    SetPixel(memDC, 0, 0, col & 0xffffff);
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, (BYTE)alpha, 0};
    for (const Rect& r : rects) {
        if (!r.IsEmpty()) {
            AlphaBlend(hdc, r.x, r.y, r.dx, r.dy, memDC, 0, 0, 1, 1, bf);
        }
    }
    // The bitmap has to leave the memory DC before it can be deleted.
    SelectObject(memDC, old);
    DeleteObject(bmp);
    DeleteDC(memDC);
}

// the mark's bar width when HighlightWidth is not positive, in page units
constexpr int kDefaultHighlightWidth = 15;

// Without a positive offset the text rectangle itself is the mark. Otherwise it becomes a bar near
// the page's left edge: with pageLeft 100, zoom 2, offset 10 and width 0, x is 120 and the width 2
// * 15 = 30, while a text at y 50 of height 12 gives y 46 and height 20.
Rect ForwardSearchMarkRect(Rect text, int pageLeft, float zoom, int offset, int width) {
    if (offset <= 0) {
        return text;
    }
    Rect rc = text;
    // A page whose left edge is scrolled out of view counts from 0, which keeps the bar on the
    // canvas.
    rc.x = std::max(pageLeft, 0) + (int)(offset * zoom);
    rc.y -= 4;
    rc.dy += 8;
    rc.dx = (int)(zoom * (width > 0 ? width : kDefaultHighlightWidth));
    return rc;
}

void PaintForwardSearchMark(MainWindow* win, HDC hdc) {
    ForwardSearchMark& mark = win->forwardSearchMark;
    DisplayModel* dm = win->AsFixed();
    if (!mark.show || !dm) {
        return;
    }
    PageInfo* pi = dm->GetPageInfo(mark.page);
    if (!pi || !dm->PageVisible(mark.page)) {
        return;
    }
    const auto& prefs = gGlobalPrefs->ForwardSearch;
    float zoom = dm->GetZoomReal(mark.page);
    SmallArray<Rect> screen;
    // The mark is stored in page units and converted at each paint, so it follows scrolling and
    // zooming.
    for (const Rect& r : mark.rects) {
        Rect rc = dm->CvtToScreen(mark.page, RectF::FromRect(r));
        screen.Append(ForwardSearchMarkRect(rc, pi->pageOnScreen.x, zoom, prefs.HighlightOffset, prefs.HighlightWidth));
    }
    ParsedColor parsed;
    COLORREF col = GetParsedColor(prefs.HighlightColor, parsed)->col;
    PaintTransparentRectangles(hdc, screen, col, ForwardSearchMarkAlpha(mark.hideStep));
}
