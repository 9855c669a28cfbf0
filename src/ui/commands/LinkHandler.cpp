// Following links. Everything here may come from a document, so nothing a
// link names is ever run: web addresses go through the scheme policy, files
// open in the viewer, in Explorer, or with the shell only for safe types.
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/InputBounds.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "engines/EngineCreate.h"
#include "view/DisplayModel.h"
#include "view/DocController.h"
#include "ui/canvas/Canvas.h"
#include "ui/commands/LinkHandler.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/Frame.h"
#include "ui/services/DocumentWork.h"

namespace {

bool IsBlankText(const char* s) {
    return !s || str::IsWhitespaceOnly(s);
}

bool IsDriveAbsolute(const char* s) {
    return s[0] && s[1] == ':';
}

// "file:", up to three slashes, then the path; the part after '#' is a
// named destination (heap strings)
void SplitFileUrl(const char* uri, char** pathOut, char** destOut) {
    const char* s = uri + 5;
    for (int i = 0; i < 3 && (*s == '/' || *s == '\\'); i++) {
        s++;
    }
    char* path = str::Dup(s);
    char* hash = (char*)str::FindChar(path, '#');
    *destOut = nullptr;
    if (hash) {
        *hash = 0;
        *destOut = str::Dup(hash + 1);
        url::DecodeInPlace(*destOut);
    }
    url::DecodeInPlace(path);
    *pathOut = path;
}

// The place "#..." names in a link to another document: the library writes
// "nameddest=NAME" or "page=N" (each maybe followed by "&view=..."), a
// hand-written link a bare name. The name (temporary), or null with
// *pageNo set for a page.
const char* PlaceInFragment(const char* fragment, int* pageNo) {
    *pageNo = 0;
    if (!fragment) {
        return nullptr;
    }
    const char* keyed = str::StartsWith(fragment, "nameddest=") ? fragment + 10 : nullptr;
    if (!keyed && str::StartsWith(fragment, "page=")) {
        *pageNo = atoi(fragment + 5);
        return nullptr;
    }
    if (!keyed) {
        return fragment;
    }
    const char* end = str::FindChar(keyed, '&');
    return end ? str::DupTemp(keyed, end - keyed) : keyed;
}

void ShowErrorLoadingIn(MainWindow* win, const char* path) {
    if (!win) {
        return;
    }
    logf("LinkHandler: error loading '%s'\n", path);
    ShowErrorLoadingNoSave(win, path);
}

// Reads a title as NormalizeTocTitle gives it, one character at a time,
// without making that copy: a search compares every title of an outline
// that may hold many thousands, and a copy of each cost an allocation.
class NormalizedTitleReader {
  public:
    explicit NormalizedTitleReader(const char* title) : s(title) {
        while (str::IsWhitespace(*s)) {
            s++;
        }
    }
    // the next character, 0 at the end
    char Next() {
        if (str::IsWhitespace(*s)) {
            while (str::IsWhitespace(*s)) {
                s++;
            }
            // a run of blanks is one blank, none at the end
            return *s ? ' ' : 0;
        }
        return *s ? (char)tolower((u8)*s++) : 0;
    }

  private:
    const char* s;
};

// the normalised title from this point on is text, or starts with it
static bool MatchesFrom(const char* title, const char* text, bool asPrefix) {
    NormalizedTitleReader reader(title);
    for (const char* p = text; *p; p++) {
        if (reader.Next() != *p) {
            return false;
        }
    }
    return asPrefix || reader.Next() == 0;
}

bool MatchesTocTitle(const char* title, const char* text, bool partially) {
    if (IsBlankText(title)) {
        return false;
    }
    if (!partially) {
        return MatchesFrom(title, text, false);
    }
    // at the start of any word of the title
    for (const char* s = title; *s; s++) {
        bool wordStart = !str::IsWhitespace(*s) && (s == title || str::IsWhitespace(s[-1]));
        if (wordStart && MatchesFrom(s, text, true)) {
            return true;
        }
    }
    return false;
}

// the file's path resolved against the document's folder, normalised; null
// when a relative path has no document to be relative to
char* ResolveLinkPath(const char* linkPath, DocController* ctrl) {
    char* path = str::Dup(linkPath);
    str::ReplaceCharsInPlace(path, "/", "\\");
    const char* s = path;
    if (str::StartsWith(s, ".\\")) {
        s += 2;
    }
    char* res = nullptr;
    if (IsDriveAbsolute(s) || s[0] == '\\') {
        res = str::Dup(path::Normalize(s));
    } else if (ctrl && ctrl->FilePath()) {
        char* dir = path::GetDirTemp(ctrl->FilePath());
        res = str::Dup(path::Normalize(path::JoinTemp(dir, s)));
    }
    str::Free(path);
    return res;
}

} // namespace

char* NormalizeTocTitle(const char* s) {
    if (IsBlankText(s)) {
        return nullptr;
    }
    char* res = str::Dup(s);
    str::ToLowerInPlace(res);
    str::NormalizeWhitespaceInPlace(res);
    str::TrimWhitespaceInPlace(res);
    if (!*res) {
        str::Free(res);
        return nullptr;
    }
    return res;
}

// An administrator's list of link protocols holds for a document's file:
// links as for every other: without "file" on it, no link reaches the disk
// (and no Explorer is started at a file the document names).
static bool FileLinksAllowed(const char* target) {
    if (gAllowedLinkProtocols.Contains("file")) {
        return true;
    }
    logf("LinkHandler: the link to '%s' refused, the protocol file is not allowed\n", target ? target : "");
    return false;
}

LinkHandler::LinkHandler(MainWindow* win) : win(win) {
}

bool LinkHandler::IsMine() const {
    return !ReportIf(!win || win->linkHandler != this);
}

DocController* LinkHandler::Ctrl() {
    return win ? win->ctrl : nullptr;
}

void LinkHandler::GotoLink(IPageDestination* dest) {
    if (!IsMine() || !dest || !win->IsDocLoaded()) {
        return;
    }
    Kind kind = dest->GetKind();
    if (kind == kindDestinationScrollTo) {
        ScrollTo(dest);
    } else if (kind == kindDestinationLaunchURL) {
        LaunchURL(dest->GetValue());
    } else if (kind == kindDestinationLaunchFile) {
        // the engine makes these of the document's file: links
        if (FileLinksAllowed(dest->GetValue())) {
            LaunchFile(dest->GetValue(), dest);
        }
    } else if (kind == kindDestinationLaunchEmbedded || kind == kindDestinationLaunchAttachment) {
        // saved or opened from the context menu, never by a click
    } else if (kind == kindDestinationMupdf && dest->pageNo > 0) {
        // a place inside the document; other targets of this kind are
        // scripts or schemes nothing here follows
        ScrollTo(dest);
    } else {
        logf("LinkHandler::GotoLink: unhandled kind %s\n", kind ? kind : "(null)");
    }
}

void LinkHandler::ScrollTo(IPageDestination* dest) {
    if (ReportIf(!win || !win->ctrl || win->linkHandler != this)) {
        return;
    }
    if (!dest || !win->IsDocLoaded()) {
        return;
    }
    if (win->AsChm()) {
        win->ctrl->HandleLink(dest, nullptr);
        return;
    }
    int pageNo = dest->pageNo;
    if (win->ctrl->ValidPageNo(pageNo)) {
        win->ctrl->ScrollTo(pageNo, dest->GetRect(), dest->GetZoom());
    }
}

IPageDestination* LinkHandler::FindTocItem(TocItem* first, const char* text, bool partially) {
    if (IsBlankText(text)) {
        return nullptr;
    }
    // an explicit stack: an outline from the file may be deeper than the
    // thread's stack allows for recursion
    SmallArray<TocItem*> stack;
    if (first) {
        stack.Append(first);
    }
    while (stack.len > 0) {
        TocItem* item = stack.Pop();
        if (item->title && MatchesTocTitle(item->title, text, partially)) {
            return item->GetPageDestination();
        }
        if (item->next) {
            stack.Append(item->next);
        }
        if (item->child) {
            stack.Append(item->child);
        }
    }
    return nullptr;
}

namespace {
// what a jump to a named destination waits in
constexpr const char kNamedDestWork[] = "NamedDest";

class NamedDestWork : public DocumentWork {
  public:
    char* name;
    bool byTocTitle;
    NamedDestWork(const char* name, bool byTocTitle) : name(str::Dup(name)), byTocTitle(byTocTitle) {
    }
    ~NamedDestWork() override {
        str::Free(name);
    }
    void Run(MainWindow* win, DocController*) override {
        if (win->linkHandler) {
            win->linkHandler->GotoNamedDestNow(name, byTocTitle);
        }
    }
};

// The place a link of another document names by page ("page=7&view=FitH,
// 400"): the engine puts it in its page's units; an engine that cannot
// shows the page from its top.
class RemotePlaceWork : public DocumentWork {
  public:
    char* fragment;
    int pageNo;
    RemotePlaceWork(const char* fragment, int pageNo) : fragment(str::Dup(fragment)), pageNo(pageNo) {
    }
    ~RemotePlaceWork() override {
        str::Free(fragment);
    }
    void Run(MainWindow* win, DocController* ctrl) override {
        DisplayModel* dm = win->AsFixed();
        IPageDestination* place = dm ? dm->GetEngine()->GetRemoteDest(fragment) : nullptr;
        if (place && win->linkHandler) {
            win->linkHandler->ScrollTo(place);
        } else if (ctrl->ValidPageNo(pageNo)) {
            ctrl->GoToPage(pageNo, true);
        }
        delete place;
    }
};
} // namespace

void LinkHandler::GotoNamedDest(const char* name) {
    if (!IsMine() || !win->ctrl || IsBlankText(name)) {
        return;
    }
    RunSoonWhenDocumentFree(win, kNamedDestWork, new NamedDestWork(name, true));
}

void LinkHandler::GotoNamedDestNow(const char* name, bool byTocTitle) {
    if (!IsMine()) {
        return;
    }
    DocController* ctrl = win->ctrl;
    if (!ctrl || IsBlankText(name)) {
        return;
    }
    if (IPageDestination* dest = ctrl->GetNamedDest(name)) {
        ScrollTo(dest);
        delete dest;
        return;
    }
    if (!byTocTitle) {
        return;
    }
    TocTree* toc = ctrl->GetToc();
    if (toc && toc->root) {
        char* text = NormalizeTocTitle(name);
        IPageDestination* dest = FindTocItem(toc->root, text, false);
        if (!dest) {
            dest = FindTocItem(toc->root, text, true);
        }
        str::Free(text);
        if (dest) {
            ScrollTo(dest);
        }
        return;
    }
    if (ctrl->HasPageLabels()) {
        int pageNo = ctrl->GetPageByLabel(name);
        if (ctrl->ValidPageNo(pageNo)) {
            ctrl->GoToPage(pageNo, true);
        }
    }
}

void LinkHandler::LaunchURL(const char* uri) {
    if (!IsMine() || !uri) {
        return;
    }
    // refused whole: a shortened address would lead somewhere else
    if (!IsUrlInBoundsToOpen(uri)) {
        logf("LinkHandler::LaunchURL: an address of %d characters is too long\n", (int)Utf16Len(uri));
        ShowTooLongNotice(win);
        return;
    }
    if (str::StartsWithI(uri, "file:")) {
        if (!FileLinksAllowed(uri)) {
            return;
        }
        // a path spelled as a URL: the file checks apply, not the shell's
        // URL handler
        char* path = nullptr;
        char* name = nullptr;
        SplitFileUrl(uri, &path, &name);
        PageDestinationFile dest(path, name);
        LaunchFile(path, &dest);
        str::Free(path);
        str::Free(name);
        return;
    }
    if (url::IsAbsolute(uri)) {
        OpenUrlIfAllowed(uri);
        return;
    }
    char* path = str::Dup(uri);
    if (char* hash = (char*)str::FindChar(path, '#')) {
        *hash = 0;
    }
    str::ReplaceCharsInPlace(path, "/", "\\");
    url::DecodeInPlace(path);
    LaunchFile(path, nullptr);
    str::Free(path);
}

void LinkHandler::LaunchFile(const char* linkPath, IPageDestination* dest) {
    if (!IsMine() || IsPluginMode() || !HasPermission(Perm::DiskAccess) || IsBlankText(linkPath)) {
        return;
    }
    char* path = ResolveLinkPath(linkPath, win->ctrl);
    if (!path) {
        logf("LinkHandler::LaunchFile: no folder to resolve '%s' against\n", linkPath);
        return;
    }
    if (!IsPathInBounds(path)) {
        logf("LinkHandler::LaunchFile: a path of %d characters is too long\n", (int)Utf16Len(path));
        ShowTooLongNotice(win);
        str::Free(path);
        return;
    }
    // asked before the first look at the file: even that reaches the machine
    if (PathReachesOtherMachine(path) && !GetShellLauncher()->ConfirmRemotePath(win->hwndFrame, path)) {
        logf("LinkHandler::LaunchFile: '%s' on another machine not opened\n", path);
        str::Free(path);
        return;
    }
    bool isDir = dir::Exists(path);
    if (!isDir && !file::Exists(path)) {
        // told where the link was clicked, not in whichever window came first
        ShowErrorLoadingIn(win, path);
        str::Free(path);
        return;
    }
    if (isDir || !IsSupportedFileType(GuessFileType(path, true))) {
        ShowInFolderIfAllowed(path);
        str::Free(path);
        return;
    }
    MainWindow* target = FindMainWindowByFile(path, true);
    if (!target) {
        LoadArgs args(path, win);
        target = LoadDocument(&args);
    }
    if (!target || !IsMainWindowValid(target)) {
        str::Free(path);
        return;
    }
    WindowTab* tab = target->CurrentTab();
    bool shown = tab && tab->ctrl && tab->filePath && path::IsSame(tab->filePath, path);
    if (shown) {
        target->Focus();
        int pageNo = 0;
        const char* fragment = dest ? dest->GetName() : nullptr;
        const char* name = PlaceInFragment(fragment, &pageNo);
        if (!IsBlankText(name)) {
            RunSoonWhenDocumentFree(target, kNamedDestWork, new NamedDestWork(name, false));
        } else if (pageNo > 0) {
            RunSoonWhenDocumentFree(target, kNamedDestWork, new RemotePlaceWork(fragment, pageNo));
        } else if (dest) {
            target->linkHandler->ScrollTo(dest);
        }
        str::Free(path);
        return;
    }
    // A failed load keeps the tab that was shown before; only a tab left
    // empty for this very file is closed.
    if (tab && !tab->ctrl && tab->filePath && path::IsSame(tab->filePath, path)) {
        CloseCurrentTab(target, false);
    }
    // The shell goes by the name. Only a file whose name says the kind of
    // document its content is may go there: one that merely looks like a
    // document inside would be opened by whatever program its name stands
    // for (a page with a script, say).
    Kind byName = GuessFileType(path, false);
    bool namedAsItIs = IsSupportedFileType(byName) && byName == GuessFileType(path, true);
    if (!namedAsItIs) {
        logf("LinkHandler::LaunchFile: '%s' is not named as what it holds, not handed to the shell\n", path);
    }
    if ((!namedAsItIs || !OpenFileExternally(path)) && IsMainWindowValid(target)) {
        ShowErrorLoadingIn(target, path);
    }
    str::Free(path);
}
