// Saving a copy, renaming, and saving annotations of the shown document.
#include "base/BaseUtil.h"
#include "base/ControlUtil.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/LazyDlls.h"
#include "core/FileHelpers.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "ui/ViewerUi.h"
#include "engines/EngineBase.h"
#include "engines/EngineMupdf.h"
#include "view/DisplayModel.h"
#include "view/Thumbnails.h"
#include "ui/annotations/EditAnnotations.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/EngineBridge.h"
#include "ui/frame/Frame.h"
#include "ui/frame/LoadIntoTab.h"
#include "ui/frame/SaveHold.h"
#include "ui/notifications/Notifications.h"
#include "ui/panels/Sidebar.h"
#include "ui/services/SaveRename.h"

#include <commdlg.h>

namespace {

constexpr int kSavedNotificationMs = 5000;
// the dialogs' buffers and the suggested names, in characters
constexpr int kMaxDialogPath = MAX_PATH;
// how long a move waits for the document just closed to let go of its file
constexpr DWORD kReleaseWaitMs = 5000;
constexpr DWORD kReleasePollMs = 20;

// A new empty file beside target, under a name no file had: a file someone
// put there under a name we would use is never written over. Heap path, or
// null (the last error says why).
char* CreateTempFileBeside(const char* target) {
    HANDLE h = INVALID_HANDLE_VALUE;
    char* tmp = CreateFileBesideTemp(target, &h);
    if (!tmp) {
        return nullptr;
    }
    CloseHandle(h);
    return str::Dup(tmp);
}

// The written temporary file takes the target's place in one step, so that
// a failed write never leaves half a file under the target's name. On
// failure the temporary file goes and the last error is the move's.
bool ReplaceWithTempFile(const char* tmp, const char* target) {
    DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    bool ok = !file::FailsForTesting(file::WriteStep::Replaced) &&
              MoveFileExW(ToWStrTemp(tmp), ToWStrTemp(target), flags);
    if (!ok) {
        DWORD err = GetLastError();
        DeleteFileW(ToWStrTemp(tmp));
        SetLastError(err);
    }
    return ok;
}

// writes a file through write(tmp) into a temporary file beside target,
// which then replaces target
template <typename WriteFn>
bool WriteThroughTempFile(const char* target, WriteFn write) {
    char* tmp = CreateTempFileBeside(target);
    if (!tmp) {
        return false;
    }
    bool ok = write(tmp);
    if (ok) {
        ok = ReplaceWithTempFile(tmp, target);
    } else {
        DWORD err = GetLastError();
        DeleteFileW(ToWStrTemp(tmp));
        SetLastError(err);
    }
    str::Free(tmp);
    return ok;
}

char* ShowSystemSaveDialog(const SaveDialogArgs& args) {
    WCHAR buf[kMaxDialogPath + 1]{};
    if (args.suggested) {
        str::CopyToBuffer(buf, dimof(buf), args.suggested);
    }
    WCHAR* filter = ToWStr(args.filter ? args.filter : "");
    for (WCHAR* c = filter; *c; c++) {
        if (*c == 1) {
            *c = 0;
        }
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = args.owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buf;
    ofn.nMaxFile = dimof(buf);
    ofn.lpstrInitialDir = args.initialDir ? ToWStrTemp(args.initialDir) : nullptr;
    ofn.lpstrTitle = args.title ? ToWStrTemp(args.title) : nullptr;
    ofn.lpstrDefExt = args.defExt ? ToWStrTemp(args.defExt) : nullptr;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    bool ok = lazydll::GetSaveFileNameW(&ofn);
    free(filter);
    return ok ? ToUtf8(buf) : nullptr;
}

bool AskOverwrite(HWND owner, const char* path) {
    char* msg = str::Format(GetTranslation("%s already exists.\nDo you want to replace it?"), path);
    int res = MessageBoxW(owner, ToWStrTemp(msg), L"Tessary", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MessageBoxRtlFlags());
    str::Free(msg);
    return res == IDYES;
}

void WarningBox(HWND owner, const char* msg) {
    MessageBoxWarningW(owner, ToWStrTemp(msg), ToWStrTemp(GetTranslation("Warning")), MessageBoxRtlFlags());
}

struct TypeDescription {
    Kind kind;
    const char* text;
};

// By the file's kind first: the PDF engine opens XPS, EPUB, FictionBook,
// Mobi and more, and its kind alone would call every one of them a PDF.
const TypeDescription gDescByFileKind[] = {
    {kindFilePDF, "PDF documents"},
    {kindFileXPS, "XPS documents"},
    {kindFileDjVu, "DjVu documents"},
    {kindFilePS, "Postscript documents"},
    {kindFileChm, "CHM documents"},
    {kindFileCbz, "Comic books"},
    {kindFileCbr, "Comic books"},
    {kindFileCb7, "Comic books"},
    {kindFileCbt, "Comic books"},
    {kindFileEpub, "EPUB ebooks"},
    {kindFileMobi, "Mobi documents"},
    {kindFileFb2, "FictionBook documents"},
    {kindFileFb2z, "FictionBook documents"},
    {kindFilePalmDoc, "PalmDoc documents"},
    {kindFileTxt, "Text documents"},
    {kindFileSvg, "SVG documents"},
};

const TypeDescription gDescByEngineKind[] = {
    {kindEngineDjVu, "DjVu documents"},      {kindEngineComicBooks, "Comic books"},
    {kindEnginePostScript, "Postscript documents"}, {kindEngineChm, "CHM documents"},
    {kindEngineEpub, "EPUB ebooks"},         {kindEngineMobi, "Mobi documents"},
    {kindEnginePdb, "PalmDoc documents"},    {kindEngineTxt, "Text documents"},
};

const char* FindDescription(const TypeDescription* table, size_t n, Kind kind) {
    for (size_t i = 0; i < n; i++) {
        if (table[i].kind == kind) {
            return table[i].text;
        }
    }
    return nullptr;
}

Kind EngineKindOf(DocController* ctrl) {
    if (ctrl->AsChm()) {
        return kindEngineChm;
    }
    EngineBase* engine = ctrl->AsFixed() ? ctrl->AsFixed()->GetEngine() : nullptr;
    return engine ? engine->kind : nullptr;
}

EngineBase* EngineOf(WindowTab* tab) {
    return tab ? tab->GetEngine() : nullptr;
}

// "a.pdf" from "a.pdf", and from a stream path "doc.chm:page:x" the name
// without the extension before the first ':' and every ':' made '_'
char* SuggestedSaveName(const char* srcPath, const char* ext) {
    char* name = str::Dup(path::GetBaseNameNoFree(srcPath));
    if (str::Len(name) > (size_t)kMaxDialogPath) {
        name[kMaxDialogPath] = 0;
    }
    char* colon = (char*)str::FindChar(name, ':');
    if (colon) {
        Str res;
        res.Append(name, colon - name);
        if (!str::IsEmpty(ext) && str::EndsWithI(res.Get(), ext)) {
            res.RemoveAt(res.Size() - str::Len(ext), str::Len(ext));
        }
        for (const char* s = colon; *s; s++) {
            res.AppendChar(*s == ':' ? '_' : *s);
        }
        str::Free(name);
        return res.StealData();
    }
    if (!str::IsEmpty(ext) && str::EndsWithI(name, ext)) {
        name[str::Len(name) - str::Len(ext)] = 0;
    }
    return name;
}

void AppendFilterRow(Str& filter, const char* desc, const char* pattern) {
    filter.AppendFmt("%s\1%s\1", desc, pattern);
}

// the source of a save: the document's path, or in plug-in mode the file
// name of the page's address; temporary, null when there is none
const char* SaveSourcePath(MainWindow* win) {
    if (IsPluginMode()) {
        const char* name = path::GetBaseNameNoFree(gPluginURL);
        return str::IsEmpty(name) ? "filename" : name;
    }
    return win->ctrl ? win->ctrl->FilePath() : nullptr;
}

// the document at path into the current tab, loaded here
void LoadIntoCurrentTabNow(MainWindow* win, const char* path) {
    LoadArgs args(path, win);
    args.replaceCurrentTab = true;
    args.noSavePrefs = true;
    LoadDocument(&args);
}

// Moves a file that a document closed a moment ago read from, or that
// another program holds for a moment. A worker that still rendered from
// that document (a page's stand-in, say) hands its last reference back in
// a UI task, and only then is the file closed: while the file is held the
// move is tried again, for a bounded time. On the UI thread the tasks run
// between the tries (the save of annotations over a large document); a
// rename moves on a thread of its own, where they run meanwhile anyway.
// The last error is the move's.
bool MoveReleasedFile(const char* src, const char* dst, DWORD flags) {
    DWORD start = GetTickCount();
    bool onUiThread = IsMainThread();
    for (;;) {
        if (file::FailsForTesting(file::WriteStep::Replaced)) {
            return false;
        }
        if (MoveFileExW(ToWStrTemp(src), ToWStrTemp(dst), flags)) {
            return true;
        }
        DWORD err = GetLastError();
        bool held = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
        if (!held || GetTickCount() - start >= kReleaseWaitMs) {
            SetLastError(err);
            return false;
        }
        Sleep(kReleasePollMs);
        if (onUiThread) {
            uitask::DrainQueue();
        }
    }
}

// The document is let go (so that a large file the engine reads from disk
// is no longer open), the new file takes its place and comes back into the
// tab. When the swap fails the tab shows the written copy: nothing is lost.
bool SwapInSavedCopy(MainWindow* win, WindowTab* tab, const char* target, const char* copy, char** err) {
    UpdateTabFileDisplayState(tab);
    CloseDocumentInCurrentTab(win, true, true);
    DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    bool moved = MoveReleasedFile(copy, target, flags);
    if (!moved) {
        DWORD code = GetLastError();
        logf("SwapInSavedCopy: replacing '%s' failed with error %u\n", target, (unsigned)code);
        *err = str::Format("cannot replace '%s': error %u, the annotations are in '%s'", target, (unsigned)code,
                           copy);
    }
    if (!IsMainWindowValid(win)) {
        return moved;
    }
    LoadIntoCurrentTabNow(win, moved ? target : copy);
    return moved;
}

// writes the annotated document beside its file, then swaps it in
bool SaveByReplacingReleasedFile(MainWindow* win, WindowTab* tab, const char* target, char** err) {
    str::FreePtr(err);
    char* copy = CreateTempFileBeside(target);
    if (!copy) {
        *err = str::Format("cannot create a temporary file beside '%s': error %u", target, (unsigned)GetLastError());
        return false;
    }
    bool ok = SaveTabAnnotations(tab, copy, err);
    if (ok) {
        ok = SwapInSavedCopy(win, tab, target, copy, err);
    } else {
        DeleteFileW(ToWStrTemp(copy));
    }
    str::Free(copy);
    return ok;
}

// the history entry of path: the same text, or the same file on disk
FileState* FindHistoryEntry(const char* path) {
    if (FileState* fs = gFileHistory.Find(path)) {
        return fs;
    }
    SmallArray<FileState*>* states = gFileHistory.States();
    for (size_t i = 0; states && i < states->len; i++) {
        FileState* fs = (*states)[i];
        if (fs->FilePath && path::IsSame(fs->FilePath, path)) {
            return fs;
        }
    }
    return nullptr;
}

bool IsReadOnlyFile(const char* path) {
    DWORD attrs = file::GetAttributes(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY);
}

// A read-only file is not replaced behind the user's back (a move over it
// would succeed where writing into it fails): said so, and refused.
bool RefuseReadOnlyTarget(MainWindow* win, const char* dst) {
    if (!IsReadOnlyFile(dst)) {
        return false;
    }
    logf("refusing to replace the read-only file '%s'\n", dst);
    char* msg = str::Format("%s\n\n%s", GetTranslation("The file is read-only and was not replaced:"), dst);
    gShowWarningBox(win->hwndFrame, msg);
    str::Free(msg);
    return true;
}

bool HasUnsavedPdfAnnotations(WindowTab* tab) {
    EngineBase* engine = EngineOf(tab);
    return engine && engine->kind == kindEngineMupdf && EngineHasUnsavedChanges(engine);
}

// the copy of the save-as command; true when the destination holds the
// document
bool WriteCopy(MainWindow* win, const char* src, const char* dst) {
    EngineBase* engine = EngineOf(win->CurrentTab());
    bool srcOnDisk = file::Exists(src);
    if (srcOnDisk && path::IsSame(src, dst)) {
        // the document is its own copy: nothing is written, read-only or not
        return true;
    }
    if (RefuseReadOnlyTarget(win, dst)) {
        return false;
    }
    if (!srcOnDisk && engine) {
        logf("calling engine->SaveFileAs(%s)\n", dst);
        bool saved = false;
        {
            // the copy comes from the document, which a render may have
            SaveHold hold(win->CurrentTab(), dst);
            // a folder of images is saved as a folder: no temporary file
            // can stand in for it
            if (hold.Held() && engine->kind == kindEngineImageDir) {
                saved = engine->SaveFileAs(dst);
            } else if (hold.Held()) {
                saved = WriteThroughTempFile(dst, [engine](const char* tmp) { return engine->SaveFileAs(tmp); });
            }
        }
        if (saved) {
            return true;
        }
        if (!IsMainWindowValid(win)) {
            return false;
        }
        logf("SaveCurrentFileAs() failed with '%s'\n", GetTranslation("Failed to save a file"));
        gShowWarningBox(win->hwndFrame, GetTranslation("Failed to save a file"));
        return false;
    }
    bool copied = WriteThroughTempFile(dst, [src](const char* tmp) {
        if (!file::Copy(tmp, src, false)) {
            return false;
        }
        DWORD attrs = file::GetAttributes(tmp);
        DWORD drop = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & drop)) {
            file::SetAttributes(tmp, attrs & ~drop);
        }
        return true;
    });
    if (copied) {
        return true;
    }
    DWORD errCode = GetLastError();
    Str msg;
    msg.Append(GetTranslation("Failed to save a file"));
    WCHAR* sysMsg = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, errCode, 0, (WCHAR*)&sysMsg, 0, nullptr);
    if (sysMsg && *sysMsg) {
        msg.AppendFmt("\n\n%s", ToUtf8Temp(sysMsg));
    }
    LocalFree(sysMsg);
    logf("SaveCurrentFileAs() failed with '%s'\n", msg.Get());
    gShowWarningBox(win->hwndFrame, msg.Get());
    return false;
}

} // namespace

char* (*gShowSaveDialog)(const SaveDialogArgs& args) = ShowSystemSaveDialog;
bool (*gConfirmOverwrite)(HWND owner, const char* path) = AskOverwrite;
void (*gShowWarningBox)(HWND owner, const char* msg) = WarningBox;

bool SaveDataToFileWithDialog(HWND hwndOwner, const char* suggestedName, ByteSlice data, const char* folder) {
    if (!HasPermission(Perm::DiskAccess)) {
        return false;
    }
    char* safeName = MakeSafeSuggestedFileName(suggestedName);
    char* joined = folder ? path::Join(folder, safeName) : nullptr;
    SaveDialogArgs args;
    args.owner = hwndOwner;
    Str filter;
    filter.AppendFmt("%s\1*.*\1", GetTranslation("All files"));
    args.filter = filter.Get();
    // a path the dialog's buffer cannot hold names the folder apart
    bool fits = joined && str::Len(joined) < (size_t)kMaxDialogPath;
    args.suggested = fits ? joined : safeName;
    args.initialDir = fits ? nullptr : folder;
    char* dst = gShowSaveDialog(args);
    str::Free(joined);
    str::Free(safeName);
    if (!dst) {
        return false;
    }
    // an existing file is replaced whole or not at all
    bool ok = WriteThroughTempFile(dst, [data](const char* tmp) { return file::WriteFile(tmp, data); });
    if (!ok) {
        logf("SaveDataToFileWithDialog: writing '%s' failed\n", dst);
        gShowWarningBox(hwndOwner, GetTranslation("Failed to save a file"));
    }
    str::Free(dst);
    return ok;
}

bool FileTypeDescriptionFor(const char* path, Kind engineKind, Str& out) {
    if (engineKind == kindEngineImageDir) {
        return false;
    }
    Kind fileKind = path ? GetKindByFileExt(path) : nullptr;
    if (const char* desc = FindDescription(gDescByFileKind, dimof(gDescByFileKind), fileKind)) {
        out.Append(GetTranslation(desc));
        return true;
    }
    if (engineKind == kindEngineImage || (fileKind && GetImageExtForKind(fileKind))) {
        const char* ext = path ? path::FindExt(path) : nullptr;
        out.AppendFmt(GetTranslation("Image files (*.%s)"), str::IsEmpty(ext) ? "*" : ext + 1);
        return true;
    }
    const char* desc = FindDescription(gDescByEngineKind, dimof(gDescByEngineKind), engineKind);
    out.Append(GetTranslation(desc ? desc : "PDF documents"));
    return true;
}

bool FileTypeDescription(DocController* ctrl, Str& out) {
    if (!ctrl) {
        return false;
    }
    // the name says what the file is; the default extension covers
    // documents without a name of their own
    const char* path = ctrl->FilePath();
    const char* ext = ctrl->DefaultFileExt();
    Kind byName = path ? GetKindByFileExt(path) : nullptr;
    const char* named = byName ? path : ext;
    return FileTypeDescriptionFor(named, EngineKindOf(ctrl), out);
}

void SaveTocStateToFileState(WindowTab* tab, FileState* fs) {
    fs->ShowToc = tab->showToc;
    MainWindow* win = tab->win;
    // the tree shown now knows better than the tab which items are open
    if (win && win->tocLoaded && win->CurrentTab() == tab && tab->ctrl) {
        UpdateTocExpansionState(tab->tocState, win->tocTreeView, tab->ctrl->GetToc());
    }
    *fs->TocState = tab->tocState;
}

void UpdateTabFileDisplayState(WindowTab* tab) {
    if (!tab || !tab->ctrl || !tab->filePath) {
        return;
    }
    // by path only: another folder's file of the same name keeps its own state
    FileState* fs = gFileHistory.Find(tab->filePath);
    if (!fs) {
        return;
    }
    if (tab->win) {
        RememberWindowState(tab->win);
    }
    tab->ctrl->GetDisplayState(fs);
    if (GlobalPrefs* prefs = gGlobalPrefs) {
        fs->WindowState = prefs->WindowState;
        fs->WindowPos = prefs->WindowPos;
        fs->SidebarDx = prefs->SidebarDx;
    }
    SaveTocStateToFileState(tab, fs);
}

void ShowSavedAnnotationsNotification(HWND hwndCanvas, const char* path) {
    char* msg = str::Format(GetTranslation("Saved annotations to '%s'"), path);
    NotificationCreateArgs args;
    args.hwndParent = hwndCanvas;
    args.groupId = kNotifGroupResponseToAction;
    args.timeoutMs = kSavedNotificationMs;
    args.msg = msg;
    ShowNotification(args);
    str::Free(msg);
}

// each quoted path in error that names path becomes "the file"
static char* ErrorWithoutPath(const char* path, const char* error) {
    Str out;
    const char* s = error ? error : "";
    while (*s) {
        const char* open = str::FindChar(s, '\'');
        const char* close = open ? str::FindChar(open + 1, '\'') : nullptr;
        if (!close) {
            break;
        }
        char* quoted = str::DupTemp(open + 1, (size_t)(close - open - 1));
        bool names = str::EqI(quoted, path) || (*quoted && path::IsSame(quoted, path));
        out.Append(s, (size_t)(names ? open - s : close + 1 - s));
        if (names) {
            out.Append("the file");
        }
        s = close + 1;
    }
    out.Append(s);
    return out.StealData();
}

char* FormatSaveFailedMessage(const char* path, const char* error) {
    char* err = ErrorWithoutPath(path, error);
    char* msg = str::Format(GetTranslation("Saving of '%s' failed with: '%s'"), path, err);
    str::Free(err);
    return msg;
}

void ShowSaveFailedNotification(HWND hwndCanvas, const char* path, const char* error) {
    char* msg = FormatSaveFailedMessage(path, error);
    ShowPersistentWarning(hwndCanvas, msg);
    str::Free(msg);
}

void RenameFileInHistory(const char* oldPath, const char* newPath) {
    logf("RenameFileInHistory: oldPath: '%s', newPath: '%s'\n", oldPath, newPath);
    if (path::IsSame(oldPath, newPath) || str::EqI(oldPath, newPath)) {
        return;
    }
    bool pinned = false;
    int openCount = 0;
    if (FileState* existing = FindHistoryEntry(newPath)) {
        pinned = existing->IsPinned;
        openCount = existing->OpenCount;
        bool hadFavorites = existing->Favorites && existing->Favorites->len > 0;
        gFileHistory.Remove(existing);
        DeleteFileState(existing);
        if (hadFavorites) {
            UpdateFavoritesTreeForAllWindows();
        }
    }
    // by its full path only: another document of the same name elsewhere
    // keeps its own entry
    FileState* fs = FindHistoryEntry(oldPath);
    if (!fs) {
        return;
    }
    delete fs->thumbnail;
    fs->thumbnail = nullptr;
    fs->SetFilePath(newPath);
    fs->IsPinned = fs->IsPinned || pinned;
    fs->OpenCount += openCount;
}

bool SaveCurrentFileAs(MainWindow* win) {
    if (!win || !HasPermission(Perm::DiskAccess) || !win->IsDocLoaded()) {
        return false;
    }
    DocController* ctrl = win->ctrl;
    const char* srcPath = SaveSourcePath(win);
    if (!srcPath) {
        ShowTemporaryNotification(win->hwndCanvas, GetTranslation("File path not available"), kSavedNotificationMs);
        return false;
    }
    WindowTab* tab = win->CurrentTab();
    if (HasUnsavedPdfAnnotations(tab)) {
        return SaveAnnotationsToNewFile(tab);
    }
    const char* defExt = ctrl->DefaultFileExt();
    char* ext = str::Dup(str::IsEmpty(defExt) ? "" : defExt);
    Str filter;
    Str desc;
    if (FileTypeDescription(ctrl, desc) && *ext) {
        AppendFilterRow(filter, desc.Get(), str::JoinTemp("*", ext, nullptr));
    }
    AppendFilterRow(filter, GetTranslation("All files"), "*.*");
    char* suggested = SuggestedSaveName(srcPath, ext);
    SaveDialogArgs args;
    args.owner = win->hwndFrame;
    args.filter = filter.Get();
    args.suggested = suggested;
    args.defExt = *ext ? ext + 1 : nullptr;
    char* chosen = gShowSaveDialog(args);
    str::Free(suggested);
    bool ok = false;
    if (chosen && IsMainWindowValid(win) && win->ctrl == ctrl) {
        srcPath = SaveSourcePath(win);
        Str dst(chosen);
        bool extAdded = false;
        if (*ext && !str::EndsWithI(dst.Get(), ext)) {
            dst.Append(ext);
            extAdded = true;
        }
        // the dialog asked about the name it returned, not about this one
        bool declined = extAdded && file::Exists(dst.Get()) && !gConfirmOverwrite(win->hwndFrame, dst.Get());
        if (!declined) {
            logf("Saving '%s' to '%s'\n", srcPath, dst.Get());
            ok = WriteCopy(win, srcPath, dst.Get());
            if (ok && IsFromInternetZone(srcPath, gPluginURL)) {
                file::SetZoneId(dst.Get(), 3);
            }
        }
    }
    str::Free(chosen);
    str::Free(ext);
    return ok;
}

// Moves src to dst. On another volume the file is copied through a
// temporary file (a failed copy never leaves half a file as dst) and the
// original is deleted once the copy stands.
static bool MoveOrCopyInto(const char* src, const char* dst) {
    if (MoveReleasedFile(src, dst, MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    if (GetLastError() != ERROR_NOT_SAME_DEVICE) {
        return false;
    }
    if (!WriteThroughTempFile(dst, [src](const char* tmp) { return file::Copy(tmp, src, false); })) {
        return false;
    }
    if (!DeleteFileW(ToWStrTemp(src))) {
        logf("RenameCurrentFile: '%s' copied to '%s' but not deleted (error %u)\n", src, dst, (unsigned)GetLastError());
    }
    return true;
}

// --- the move of a rename, on a thread of its own
//
// Another program may hold the file (a virus scanner, a backup, an
// indexer), and the document just closed lets go of it only once its last
// renders handed their references back on the UI thread: the window never
// waits for the move. The tab shows the file again when the move ended,
// under its new name or, when the move failed, under its old one.

namespace {

struct RenameJob {
    MainWindow* win = nullptr;
    WindowTab* tab = nullptr;
    char* src = nullptr; // owned
    char* dst = nullptr; // owned
    bool moved = false;
    DWORD err = 0;
};

// the file comes back into the tab it left, shown or not
void ShowRenamedFile(RenameJob* job, const char* path) {
    MainWindow* win = job->win;
    WindowTab* tab = job->tab;
    if (win->CurrentTab() == tab) {
        LoadIntoCurrentTabNow(win, path);
    } else {
        LoadIntoTab(win, tab, path);
    }
}

void FinishRename(RenameJob* job) {
    MainWindow* win = job->win;
    bool tabLives = IsMainWindowValid(win) && win->GetTabIdx(job->tab) >= 0;
    if (job->moved) {
        // Normalize's result is temporary: dst keeps its own copy
        if (char* normalized = path::Normalize(job->dst)) {
            str::ReplaceWithCopy(&job->dst, normalized);
        }
        logf("RenameCurrentFile: moved '%s' to '%s'\n", job->src, job->dst);
        // the history follows the file, whatever became of the tab
        RenameFileInHistory(job->src, job->dst);
        if (tabLives) {
            ShowRenamedFile(job, job->dst);
        }
    } else {
        logf("RenameCurrentFile: moving '%s' to '%s' failed with error %u\n", job->src, job->dst,
             (unsigned)job->err);
        if (tabLives) {
            ShowRenamedFile(job, job->src);
        }
        if (IsMainWindowValid(win)) {
            // said of this file: the window's other tabs show without it
            ShowPersistentWarning(win->hwndCanvas, GetTranslation("Failed to rename the file!"),
                                  tabLives ? job->tab : nullptr);
        }
    }
    str::Free(job->src);
    str::Free(job->dst);
    delete job;
}

void MoveForRename(RenameJob* job) {
    job->moved = MoveOrCopyInto(job->src, job->dst);
    job->err = job->moved ? 0 : GetLastError();
    if (!uitask::Post(MkFnCallback(FinishRename, job), "TaskRenameDone")) {
        logf("RenameCurrentFile: the end of the move of '%s' could not be told\n", job->src);
    }
}

} // namespace

// dst is taken
static void StartRename(MainWindow* win, WindowTab* tab, const char* src, char* dst) {
    auto* job = new RenameJob{win, tab, str::Dup(src), dst};
    HANDLE h = StartThread(MkFnCallback(MoveForRename, job));
    if (h) {
        CloseHandle(h);
        return;
    }
    // no thread: the move is made here, as it would have been
    log("RenameCurrentFile: no thread for the move, moving here\n");
    job->moved = MoveOrCopyInto(job->src, job->dst);
    job->err = job->moved ? 0 : GetLastError();
    FinishRename(job);
}

bool RenameCurrentFile(MainWindow* win) {
    if (!win || !HasPermission(Perm::DiskAccess) || IsPluginMode() || !win->IsDocLoaded()) {
        return false;
    }
    WindowTab* tab = win->CurrentTab();
    DocController* ctrl = win->ctrl;
    if (!tab || !ctrl->FilePath() || !file::Exists(ctrl->FilePath())) {
        return false;
    }
    // The rename reloads the document: unsaved annotations are asked about
    // first, and Cancel keeps everything as it is.
    if (HasUnsavedAnnotations(tab)) {
        bool go = MaybeSaveAnnotations(tab);
        if (!IsMainWindowValid(win) || win->GetTabIdx(tab) < 0) {
            return false;
        }
        tab->askedToSaveAnnotations = false;
        if (!go || win->ctrl != ctrl) {
            return false;
        }
    }
    char* srcPath = str::Dup(ctrl->FilePath());
    const char* ext = path::FindExt(srcPath);
    Str filter;
    Str desc;
    bool hasDesc = FileTypeDescription(ctrl, desc);
    ReportIf(!hasDesc);
    if (hasDesc) {
        AppendFilterRow(filter, desc.Get(), str::JoinTemp("*", ext ? ext : "", nullptr));
    }
    AppendFilterRow(filter, GetTranslation("All files"), "*.*");
    char* suggested = str::Dup(path::GetBaseNameNoFree(srcPath));
    if (!str::IsEmpty(ext)) {
        suggested[str::Len(suggested) - str::Len(ext)] = 0;
    }
    SaveDialogArgs args;
    args.owner = win->hwndFrame;
    args.filter = filter.Get();
    args.suggested = suggested;
    args.initialDir = path::GetDirTemp(srcPath);
    args.title = GetTranslation("Rename To");
    args.defExt = !str::IsEmpty(ext) ? ext + 1 : nullptr;
    char* chosen = gShowSaveDialog(args);
    str::Free(suggested);
    bool ok = false;
    if (chosen && IsMainWindowValid(win) && win->ctrl == ctrl) {
        // normalised once it exists: a path that does not exist yet would
        // keep a long-path prefix
        char* dst = str::Dup(chosen);
        if (path::IsSame(srcPath, dst)) {
            ok = true;
        } else if (RefuseReadOnlyTarget(win, dst)) {
            ok = false;
        } else {
            UpdateTabFileDisplayState(tab);
            CloseDocumentInCurrentTab(win, true, true);
            win->Focus();
            StartRename(win, tab, srcPath, dst);
            dst = nullptr;
            ok = true;
        }
        str::Free(dst);
    }
    str::Free(chosen);
    str::Free(srcPath);
    return ok;
}

bool SaveAnnotationsInPlace(WindowTab* tab, char** err) {
    EngineBase* engine = EngineOf(tab);
    if (!engine || !tab->filePath) {
        return false;
    }
    MainWindow* win = tab->win;
    // A large document is read from its file while shown, and an open file
    // cannot be replaced: it is released around the swap. (A second write
    // after a failed first one would not be whole, so this is decided first.)
    const char* path = tab->filePath;
    bool releaseFirst =
        file::GetSize(path) > kMaxFileSizeReadWhole && win->CurrentTab() == tab && !IsReadOnlyFile(path);
    if (!releaseFirst) {
        return SaveTabAnnotations(tab, nullptr, err);
    }
    logf("SaveAnnotationsInPlace: releasing '%s' for the save\n", path);
    char* target = str::Dup(path);
    bool ok = SaveByReplacingReleasedFile(win, tab, target, err);
    str::Free(target);
    return ok;
}

// An editor closed for a save opens again over the document now shown,
// when the tab still shows one.
static void ReopenAnnotationEditor(MainWindow* win, WindowTab* tab, bool wasOpen) {
    if (!wasOpen || !IsMainWindowValid(win) || win->GetTabIdx(tab) < 0 || !tab->AsFixed()) {
        return;
    }
    ShowEditAnnotationsWindow(tab, nullptr, 0);
}

bool SaveAnnotationsToExistingFile(WindowTab* tab) {
    DisplayModel* dm = tab ? tab->AsFixed() : nullptr;
    if (!dm || !tab->filePath) {
        return false;
    }
    MainWindow* win = tab->win;
    char* path = str::Dup(tab->filePath);
    char* err = nullptr;
    DocController* ctrl = tab->ctrl;
    bool ok = SaveAnnotationsInPlace(tab, &err);
    bool reloaded = !IsMainWindowValid(win) || tab->ctrl != ctrl;
    if (!IsMainWindowValid(win)) {
        str::Free(err);
        str::Free(path);
        return ok;
    }
    if (ok && win->GetTabIdx(tab) >= 0) {
        // The reload below shows the saved file: the change notices of our
        // write, however late they come, are not reloaded again, while the
        // next change by another program is.
        NoteOwnWriteOfTabFile(tab);
    }
    if (ok) {
        // the editor lists the annotations of the document it was made for:
        // it is made again for the saved one
        bool editorWasOpen = WindowTab::CloseEditAnnotsWindow(tab);
        ShowSavedAnnotationsNotification(win->hwndCanvas, path);
        if (!reloaded && win->CurrentTab() == tab) {
            ReloadDocument(win, false);
        }
        ReopenAnnotationEditor(win, tab, editorWasOpen);
    } else {
        ShowSaveFailedNotification(win->hwndCanvas, path, err);
    }
    str::Free(err);
    str::Free(path);
    return ok;
}

bool SaveAnnotationsToNewFile(WindowTab* tab) {
    DisplayModel* dm = tab ? tab->AsFixed() : nullptr;
    if (!dm || !tab->filePath) {
        return false;
    }
    MainWindow* win = tab->win;
    Str filter;
    AppendFilterRow(filter, GetTranslation("PDF documents"), "*.pdf");
    AppendFilterRow(filter, GetTranslation("All files"), "*.*");
    char* suggested = str::Dup(tab->filePath);
    if (str::Len(suggested) > (size_t)kMaxDialogPath) {
        suggested[kMaxDialogPath] = 0;
    }
    SaveDialogArgs args;
    args.owner = win->hwndFrame;
    args.filter = filter.Get();
    args.suggested = suggested;
    args.defExt = "pdf";
    DocController* ctrl = tab->ctrl;
    char* chosen = gShowSaveDialog(args);
    str::Free(suggested);
    if (!chosen || !IsMainWindowValid(win) || win->GetTabIdx(tab) < 0 || tab->ctrl != ctrl) {
        str::Free(chosen);
        return false;
    }
    if (path::IsSame(chosen, tab->filePath) || str::EqI(chosen, tab->filePath)) {
        str::Free(chosen);
        return SaveAnnotationsToExistingFile(tab);
    }
    char* dst = chosen;
    char* err = nullptr;
    if (RefuseReadOnlyTarget(win, dst)) {
        str::Free(dst);
        return false;
    }
    bool ok = false;
    {
        // a render may have the document: the wait keeps the window answering
        SaveHold hold(tab, dst);
        if (hold.Held()) {
            // The engine writes beside dst and replaces it only when all is
            // written, and counts the annotations as saved only then: a
            // replace that fails after it (dst held by another program)
            // leaves them unsaved, to be saved again.
            ok = EngineSaveAnnotations(dm->GetEngine(), dst, &err);
        } else {
            err = str::Dup(kSaveWaitGivenUp);
        }
    }
    if (!IsMainWindowValid(win) || win->GetTabIdx(tab) < 0) {
        str::Free(err);
        str::Free(dst);
        return ok;
    }
    char* normalized = ok ? path::Normalize(chosen) : nullptr;
    if (normalized) {
        // normalised once it exists (Normalize's result is temporary)
        str::ReplaceWithCopy(&dst, normalized);
    }
    bool editorWasOpen = ok && WindowTab::CloseEditAnnotsWindow(tab);
    if (!ok) {
        ShowSaveFailedNotification(win->hwndCanvas, dst, err);
    } else if (win->CurrentTab() == tab) {
        char* oldPath = str::Dup(tab->filePath);
        UpdateTabFileDisplayState(tab);
        CloseDocumentInCurrentTab(win, true, true);
        win->Focus();
        RenameFileInHistory(oldPath, dst);
        LoadIntoCurrentTabNow(win, dst);
        str::Free(oldPath);
        if (IsMainWindowValid(win)) {
            ShowSavedAnnotationsNotification(win->hwndCanvas, dst);
        }
    }
    ReopenAnnotationEditor(win, tab, editorWasOpen);
    str::Free(err);
    str::Free(dst);
    return ok;
}
