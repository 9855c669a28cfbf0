// The larger actions of the command dispatch.
#include "base/BaseUtil.h"
#include "base/DirIter.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/Log.h"
#include "base/MemUtil.h"
#include "base/Path.h"
#include "base/ShellLink.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/SysInfo.h"
#include "base/LazyDlls.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "engines/EbookKinds.h"
#include "engines/EngineCreate.h"
#include "engines/EnginePs.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Canvas.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/Commands.h"
#include "ui/frame/ProgramClosing.h"
#include "ui/frame/Frame.h"
#include "ui/frame/LoadIntoTab.h"
#include "ui/frame/FailedFiles.h"
#include "ui/notifications/Notifications.h"

#include <commdlg.h>
#include <shellapi.h>

bool gNoInverseSearch = false;
bool (*gLaunchBrowserWithSelection)(MainWindow* win, const char* urlTemplate) = nullptr;
bool (*gRunExternalForTab)(WindowTab* tab, const char* program, const char* filter, bool isExe) = nullptr;

namespace {

bool AskDeleteFile(HWND hwndOwner, const char* path) {
    char* msg = str::Format(GetTranslation("Move %s to the Recycle Bin?"), path);
    int res = MessageBoxW(hwndOwner, ToWStrTemp(msg), L"Tessary", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MessageBoxRtlFlags());
    str::Free(msg);
    return res == IDYES;
}

struct ZoomPreset {
    int cmdId;
    float zoom;
};

const ZoomPreset gZoomPresets[] = {
    {CmdZoomFitPage, kZoomFitPage}, {CmdZoomActualSize, 100.f}, {CmdZoomFitWidth, kZoomFitWidth},
    {CmdZoom6400, 6400.f},          {CmdZoom3200, 3200.f},      {CmdZoom1600, 1600.f},
    {CmdZoom800, 800.f},            {CmdZoom400, 400.f},        {CmdZoom200, 200.f},
    {CmdZoom150, 150.f},            {CmdZoom125, 125.f},        {CmdZoom100, 100.f},
    {CmdZoom50, 50.f},              {CmdZoom25, 25.f},          {CmdZoom12_5, 12.5f},
    {CmdZoom8_33, 8.33f},           {CmdZoomFitContent, kZoomFitContent},
};

const int gCommandsWithoutFrameAction[] = {
    CmdCopyImage,          CmdCopyLinkTarget,        CmdCopyComment,
    CmdOpenWithKnownExternalViewerFirst, CmdOpenWithKnownExternalViewerLast,
    CmdOpenSelectedDocument, CmdPinSelectedDocument, CmdForgetSelectedDocument,
    CmdExpandAll,          CmdCollapseAll,           CmdSaveEmbeddedFile,
    CmdOpenEmbeddedPDF,    CmdSaveAttachment,        CmdOpenAttachment,
    CmdCreateAnnotLink,    CmdCreateAnnotPolygon,    CmdCreateAnnotPolyLine,
    CmdCreateAnnotRedact,  CmdCreateAnnotInk,        CmdCreateAnnotPopup,
    CmdCreateAnnotFileAttachment, CmdDebugCorruptMemory, CmdDebugCrashMe,
    CmdDebugTestApp,       CmdDebugShowNotif,        CmdDebugStartStressTest,
    CmdNone,
};

// description and patterns of the open-file dialog's filters
struct FileFilter {
    const char* description;
    const char* patterns;
};

// Only kinds that open are offered: no engine here reads DjVu or
// Mobipocket files, so they have no row (a row would only list files that
// fail to load); PostScript, likewise, is offered only when a Ghostscript
// is there to convert it.
const FileFilter gOpenFileFilters[] = {
    {"PDF documents", "*.pdf"},
    {"XPS documents", "*.xps;*.oxps"},
    {"Postscript documents", "*.ps;*.eps"},
    {"Comic books", "*.cbz;*.cbr;*.cb7;*.cbt"},
    {"CHM documents", "*.chm"},
    {"SVG documents", "*.svg"},
    {"EPUB ebooks", "*.epub"},
    {"FictionBook documents", "*.fb2;*.fb2z;*.zfb2;*.fb2.zip"},
    {"PalmDoc documents", "*.pdb;*.prc"},
    {"Images", "*.bmp;*.dib;*.gif;*.jpg;*.jpeg;*.jxr;*.png;*.tga;*.tif;*.tiff;*.webp;*.heic;*.avif"},
    {"Text documents", "*.txt;*.log;*.nfo;file_id.diz;read.me;*.tcr"},
};

// the dialog's buffer, in characters
constexpr DWORD kOpenFileBufCch = 26000;

// "desc\1patterns\1..." with '\1' turned into the zeros the dialog wants
WCHAR* BuildOpenFileFilter() {
    bool withPs = IsGhostscriptAvailable();
    Str all;
    Str rows;
    for (const FileFilter& f : gOpenFileFilters) {
        if (!withPs && str::Eq(f.description, "Postscript documents")) {
            continue;
        }
        all.Append(f.patterns);
        all.AppendChar(';');
        rows.AppendFmt("%s\1%s\1", GetTranslation(f.description), f.patterns);
    }
    Str s;
    s.AppendFmt("%s\1", GetTranslation("All supported documents"));
    ReportIf(all.Get()[all.Size() - 1] != ';');
    all.Get()[all.Size() - 1] = 0;
    s.Append(all.Get());
    s.AppendChar('\1');
    s.Append(rows.Get());
    s.AppendFmt("%s\1*.*\1", GetTranslation("All files"));
    WCHAR* res = ToWStr(s.Get());
    for (WCHAR* c = res; *c; c++) {
        if (*c == 1) {
            *c = 0;
        }
    }
    return res;
}

// files of the document's folder the next/previous commands go through
StrVec gFolderFiles;
char* gFolderFilesDir = nullptr;

bool IsInHistory(const char* path) {
    if (!gGlobalPrefs || !gGlobalPrefs->FileStates) {
        return false;
    }
    for (FileState* fs : *gGlobalPrefs->FileStates) {
        if (fs && fs->FilePath && path::IsSame(fs->FilePath, path)) {
            return true;
        }
    }
    return false;
}

void ReadFolderFiles(const char* docPath) {
    char* dir = path::GetDirTemp(docPath);
    gFolderFiles.Reset();
    str::ReplaceWithCopy(&gFolderFilesDir, dir);
    DirTraverse walk;
    walk.dir = dir;
    for (const DirIterEntry* e : walk) {
        Kind kind = GuessFileTypeFromName(e->filePath);
        // ebooks count even where no engine reads their kind: a book that
        // fails to open is stepped over as any other failed file
        if (IsSupportedFileType(kind) || IsEbookFileKind(kind) || IsInHistory(e->filePath)) {
            gFolderFiles.Append(e->filePath);
        }
    }
    bool hasDoc = false;
    for (char* f : gFolderFiles) {
        hasDoc = hasDoc || path::IsSame(f, docPath);
    }
    if (!hasDoc) {
        gFolderFiles.Append(docPath);
    }
    gFolderFiles.SortNatural();
}

int IndexInFolderFiles(const char* path) {
    for (int i = 0; i < gFolderFiles.Size(); i++) {
        if (str::EqI(gFolderFiles.At(i), path) || path::IsSame(gFolderFiles.At(i), path)) {
            return i;
        }
    }
    return -1;
}

// the file to go to, or null when there is none (heap copy)
char* PickFolderFile(const char* docPath, int dir) {
    int n = gFolderFiles.Size();
    int i = IndexInFolderFiles(docPath);
    if (n <= 1 || i < 0) {
        return nullptr;
    }
    // files that failed to open in this run are stepped over
    for (int step = 1; step < n; step++) {
        int next = ((i + dir * step) % n + n) % n;
        if (!IsFailedFile(gFolderFiles.At(next))) {
            return str::Dup(gFolderFiles.At(next));
        }
    }
    return nullptr;
}

// A shell delete with "allow undo" deletes for good where there is no
// recycle bin (network shares, some removable drives): ask the bin first.
bool HasRecycleBin(const char* path) {
    if (path::IsNetworkPath(path)) {
        return false;
    }
    SHQUERYRBINFO info{};
    info.cbSize = sizeof(info);
    return SUCCEEDED(SHQueryRecycleBinW(ToWStrTemp(path), &info));
}

void NotifyInFirstWindow(const char* msg) {
    log(msg);
    if (gWindows.len > 0) {
        ShowWarningNotification(gWindows[0]->hwndCanvas, msg, kResponseToActionMs);
    }
}

const char* ZoomWord(float zoom) {
    if (zoom == kZoomFitPage) {
        return "fitpage";
    }
    if (zoom == kZoomFitWidth) {
        return "fitwidth";
    }
    if (zoom == kZoomFitContent) {
        return "fitcontent";
    }
    return str::FormatTemp("%.2f", zoom);
}

// the suggested name: the file's name, ':' made '_', without the
// document's own extension
void SuggestedShortcutName(DocController* ctrl, WCHAR* buf, int cch) {
    char* name = str::Dup(path::GetBaseNameNoFree(ctrl->FilePath()));
    str::ReplaceCharsInPlace(name, ":", "_");
    const char* ext = ctrl->DefaultFileExt();
    if (!str::IsEmpty(ext) && str::EndsWithI(name, ext)) {
        name[str::Len(name) - str::Len(ext)] = 0;
    }
    str::CopyToBuffer(buf, cch, name);
    str::Free(name);
}

} // namespace

bool (*gConfirmDeleteFile)(HWND hwndOwner, const char* path) = AskDeleteFile;

float ZoomForPresetCommand(int cmdId) {
    for (const ZoomPreset& p : gZoomPresets) {
        if (p.cmdId == cmdId) {
            return p.zoom;
        }
    }
    return kInvalidZoom;
}

const char* SelectionUrlTemplate(int cmdId) {
    switch (cmdId) {
        case CmdTranslateSelectionWithGoogle:
            return "https://translate.google.com/?op=translate&sl=auto&tl=${userlang}&text=${selection}";
        case CmdTranslateSelectionWithDeepL:
            if (str::Eq(GetCurrentLangCode(), "en")) {
                return "https://www.deepl.com/translator#en/${selection}";
            }
            return "https://www.deepl.com/translator#en/${userlang}/${selection}";
        case CmdSearchSelectionWithGoogle:
            return "https://www.google.com/search?q=${selection}";
        case CmdSearchSelectionWithBing:
            return "https://www.bing.com/search?q=${selection}";
        case CmdSearchSelectionWithWikipedia:
            return "https://en.wikipedia.org/w/index.php?search=${selection}";
        case CmdSearchSelectionWithGoogleScholar:
            return "https://scholar.google.com/scholar?q=${selection}";
    }
    return nullptr;
}

bool IsWithoutFrameAction(int cmdId) {
    for (int id : gCommandsWithoutFrameAction) {
        if (id == cmdId) {
            return true;
        }
    }
    return false;
}

Point MousePosInCanvas(MainWindow* win) {
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(win->hwndCanvas, &pt);
    return Point(pt.x, pt.y);
}

void RerenderAllWindows() {
    for (MainWindow* win : gWindows) {
        if (win->AsFixed()) {
            MainWindowRerender(win, true);
        }
    }
}

void ApplyRenderQuality(int level) {
    gGlobalPrefs->RenderQuality = level;
    // every document tab, also those not shown now: a tab selected later
    // must not render at the old level
    for (MainWindow* win : gWindows) {
        for (WindowTab* tab : win->tabs) {
            DisplayModel* dm = tab->AsFixed();
            if (!dm || !dm->GetEngine()) {
                continue;
            }
            AbortPageRendering(dm);
            dm->GetEngine()->renderQuality = level;
            // the old level's bitmaps stay on screen, marked out of date,
            // until the new level's renders replace them: a slow page keeps
            // showing rather than going blank
            KeepPageBitmapsFor(dm, dm);
        }
    }
    for (MainWindow* win : gWindows) {
        if (win->AsFixed()) {
            win->RedrawCanvasAndFrame();
        }
    }
    SaveSettings();
}

bool OpenTabInNewWindow(WindowTab* tab) {
    if (!tab || !tab->filePath) {
        return false;
    }
    char* path = str::Dup(tab->filePath);
    MainWindow* win = CreateAndShowMainWindow();
    bool ok = false;
    if (win) {
        LoadArgs args(path, win);
        args.isNewWindow = true;
        // the new frame shows the tab at once and answers while it loads
        args.tabWhileLoading = true;
        ok = LoadDocumentAsync(&args) != nullptr;
    }
    str::Free(path);
    return ok;
}

bool ExitAllWindows() {
    for (MainWindow* win : gWindows) {
        if (!CanCloseWhilePrinting(win)) {
            return false;
        }
    }
    SaveSettings();
    gDontSaveSettings = true;
    gClosingAllWindows = true;
    SmallArray<MainWindow*> windows;
    for (MainWindow* win : gWindows) {
        windows.Append(win);
    }
    for (MainWindow* win : windows) {
        if (IsMainWindowValid(win)) {
            CloseWindow(win, true, false);
        }
    }
    if (gWindows.len == 0) {
        return true;
    }
    // a window stayed (its user kept unsaved annotations): the run goes on
    // and must keep saving its settings
    gClosingAllWindows = false;
    gDontSaveSettings = false;
    SaveSettings();
    return false;
}

bool OpenFilesWithDialog(MainWindow* win) {
    WCHAR* filter = BuildOpenFileFilter();
    WCHAR* buf = AllocArray<WCHAR>(kOpenFileBufCch);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = win->hwndFrame;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buf;
    ofn.nMaxFile = kOpenFileBufCch;
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    bool ok = lazydll::GetOpenFileNameW(&ofn);
    StrVec files;
    if (ok) {
        const WCHAR* first = buf;
        const WCHAR* next = first + str::Len(first) + 1;
        if (!*next) {
            files.Append(ToUtf8Temp(first));
        }
        for (; *next; next += str::Len(next) + 1) {
            char* dir = ToUtf8Temp(first);
            files.Append(path::JoinTemp(dir, ToUtf8Temp(next)));
        }
    }
    free(buf);
    free(filter);
    for (char* path : files) {
        if (!IsMainWindowValid(win)) {
            break;
        }
        // each file has its tab at once and loads on a loading thread: the
        // window answers, and closing the tab cancels the load
        LoadArgs args(path, win);
        args.tabWhileLoading = true;
        LoadDocumentAsync(&args);
    }
    return ok;
}

bool DeleteCurrentFile(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    const char* docPath = tab && tab->filePath ? tab->filePath : win->ctrl->FilePath();
    if (!docPath || !file::Exists(docPath)) {
        return false;
    }
    char* path = str::Dup(docPath);
    bool deleted = false;
    if (!gConfirmDeleteFile(win->hwndFrame, path)) {
        str::Free(path);
        return false;
    }
    if (!HasRecycleBin(path)) {
        char* msg = str::Format(GetTranslation("Couldn't move %s to the Recycle Bin"), path);
        ShowWarningNotification(win->hwndCanvas, msg, kResponseToActionMs);
        str::Free(msg);
        str::Free(path);
        return false;
    }
    CloseCurrentTab(win, false);
    // the close may have been refused (unsaved annotations kept): the
    // file stays while a tab shows it
    if (FindTabByFile(path)) {
        str::Free(path);
        return false;
    }
    deleted = file::DeleteToRecycleBin(path) && !file::Exists(path);
    if (deleted) {
        // hidden at the end of the history, its thumbnail released and its
        // open count quartered: a document gone for good ranks low
        gFileHistory.MarkFileInexistent(path, true);
    } else {
        char* msg = str::Format(GetTranslation("Couldn't move %s to the Recycle Bin"), path);
        NotifyInFirstWindow(msg);
        str::Free(msg);
    }
    str::Free(path);
    return deleted;
}

bool CreateShortcutWithDialog(MainWindow* win) {
    DocController* ctrl = win->ctrl;
    WCHAR name[MAX_PATH + 1]{};
    SuggestedShortcutName(ctrl, name, dimof(name));
    Str filter;
    filter.AppendFmt("%s\1*.lnk\1", GetTranslation("Bookmark Shortcuts"));
    WCHAR* filterW = ToWStr(filter.Get());
    for (WCHAR* c = filterW; *c; c++) {
        if (*c == 1) {
            *c = 0;
        }
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = win->hwndFrame;
    ofn.lpstrFilter = filterW;
    ofn.lpstrFile = name;
    ofn.nMaxFile = dimof(name);
    ofn.lpstrDefExt = L"lnk";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    bool ok = lazydll::GetSaveFileNameW(&ofn);
    free(filterW);
    if (!ok || !IsMainWindowValid(win) || win->ctrl != ctrl) {
        return false;
    }
    char* lnkPath = ToUtf8Temp(name);
    if (!str::EndsWithI(lnkPath, ".lnk")) {
        lnkPath = str::JoinTemp(lnkPath, ".lnk", nullptr);
    }
    ScrollState ss;
    ss.page = ctrl->CurrentPageNo();
    ss.x = 0;
    ss.y = 0;
    if (DisplayModel* dm = ctrl->AsFixed()) {
        ss = dm->GetScrollState();
    }
    const char* mode = DisplayModeToString(ctrl->GetDisplayMode());
    const char* zoom = ZoomWord(ctrl->GetZoomVirtual(false));
    const char* docPath = ctrl->FilePath();
    char* args = str::FormatTemp("\"%s\" -page %d -view \"%s\" -zoom %s -scroll %d,%d", docPath, ss.page, mode, zoom,
                                 (int)ss.x, (int)ss.y);
    const char* label = ctrl->GetPageLabel(ss.page);
    char* desc = str::FormatTemp(GetTranslation("Bookmark shortcut to page %s of %s"), label ? label : "", docPath);
    return CreateShellLink(lnkPath, GetExePathTemp(), args, desc, 1);
}

bool OpenFileInFolderBy(MainWindow* win, int dir) {
    WindowTab* tab = win->CurrentTab();
    if (!tab || !tab->filePath || IsAboutTab(tab)) {
        return false;
    }
    char* docPath = str::Dup(tab->filePath);
    char* docDir = path::GetDirTemp(docPath);
    if (!gFolderFilesDir || !str::EqI(gFolderFilesDir, docDir) || IndexInFolderFiles(docPath) < 0) {
        ReadFolderFiles(docPath);
    }
    char* next = PickFolderFile(docPath, dir);
    if (next && !file::Exists(next)) {
        // the folder changed since it was read: read it once more
        str::Free(next);
        ReadFolderFiles(docPath);
        next = PickFolderFile(docPath, dir);
        if (next && !file::Exists(next)) {
            str::FreePtr(&next);
        }
    }
    str::Free(docPath);
    if (!next) {
        return false;
    }
    // the tab keeps its place and its document until the next one is in
    bool ok = LoadIntoCurrentTab(win, next);
    str::Free(next);
    if (IsMainWindowValid(win)) {
        win->RedrawAll(true);
    }
    return ok;
}
