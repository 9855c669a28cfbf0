// Building and opening the selection's search address.
#include "base/BaseUtil.h"
#include "base/InputBounds.h"
#include "base/Log.h"
#include "base/Str.h"
#include "base/StrUtil.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "engines/DocumentHold.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/MainWindow.h"
#include "ui/services/DocumentWork.h"
#include "ui/services/SelectionSearch.h"

namespace {

struct LangPair {
    const char* ui;
    const char* web;
};

const LangPair gWebLangs[] = {
    {"am", "hy"}, {"by", "be"}, {"ca-xv", "ca"}, {"cz", "cs"}, {"kr", "ko"},
    {"vn", "vi"}, {"cn", "zh-CN"}, {"tw", "zh-TW"},
};

bool IsUnreserved(u8 c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// bytes of the UTF-8 character that starts with c (1 for a stray byte)
size_t Utf8CharLen(u8 c) {
    if (c >= 0xF0 && c < 0xF8) {
        return 4;
    }
    if (c >= 0xE0) {
        return c < 0xF0 ? 3 : 1;
    }
    if (c >= 0xC0) {
        return 2;
    }
    return 1;
}

void AppendReplaced(Str& out, const char* tmpl, const char* lang, const char* sel) {
    for (const char* s = tmpl; *s;) {
        if (str::StartsWith(s, "${userlang}")) {
            out.Append(lang);
            s += str::Len("${userlang}");
        } else if (str::StartsWith(s, "${selection}")) {
            out.Append(sel);
            s += str::Len("${selection}");
        } else {
            out.AppendChar(*s++);
        }
    }
}

int CountSelectionSlots(const char* tmpl) {
    int n = 0;
    for (const char* s = str::Find(tmpl, "${selection}"); s; s = str::Find(s + 1, "${selection}")) {
        n++;
    }
    return n;
}

} // namespace

size_t EscapedSelectionRoom(const char* urlTemplate, const char* lang) {
    Str rest;
    AppendReplaced(rest, urlTemplate, lang, "");
    size_t used = Utf16Len(rest.Get());
    size_t bound = MaxUrlLenToOpen();
    int slots = CountSelectionSlots(urlTemplate);
    if (used >= bound || slots == 0) {
        return 0;
    }
    // the escaped text is ASCII: one unit per byte
    return std::min((bound - used) / (size_t)slots, kMaxEscapedSelectionLen);
}

const char* WebLangCode(const char* uiLang) {
    if (!uiLang) {
        return "en";
    }
    for (const LangPair& p : gWebLangs) {
        if (str::Eq(p.ui, uiLang)) {
            return p.web;
        }
    }
    return uiLang;
}

char* UrlEscapeSelection(const char* text, size_t maxLen) {
    if (!text) {
        return nullptr;
    }
    static const char kHex[] = "0123456789ABCDEF";
    Str res;
    const u8* s = (const u8*)text;
    while (*s) {
        size_t n = Utf8CharLen(*s);
        for (size_t i = 1; i < n; i++) {
            if (!s[i]) {
                n = i;
                break;
            }
        }
        // the whole character or nothing of it
        char enc[13];
        size_t encLen = 0;
        for (size_t i = 0; i < n; i++) {
            if (n == 1 && IsUnreserved(s[i])) {
                enc[encLen++] = (char)s[i];
            } else {
                enc[encLen++] = '%';
                enc[encLen++] = kHex[s[i] >> 4];
                enc[encLen++] = kHex[s[i] & 15];
            }
        }
        if (res.Size() + encLen > maxLen) {
            break;
        }
        res.Append(enc, encLen);
        s += n;
    }
    return res.StealData();
}

namespace {

const char* kWebSearchWork = "web search";

// the search for the selected text, opened now; false when there is none
// or the policies refuse the address
bool OpenSearchForSelection(MainWindow* win, const char* urlTemplate) {
    WindowTab* tab = win->CurrentTab();
    bool textOnly = false;
    char* selection = tab && win->showSelection ? GetSelectedText(tab, "\n", &textOnly) : nullptr;
    if (str::IsEmpty(selection)) {
        return false;
    }
    // the selection is cut to what the address has room for; an address
    // with no room for any of it is refused
    const char* lang = WebLangCode(GetCurrentLangCode());
    char* escaped = UrlEscapeSelection(selection, EscapedSelectionRoom(urlTemplate, lang));
    Str url;
    AppendReplaced(url, urlTemplate, lang, escaped);
    bool noRoom = CountSelectionSlots(urlTemplate) > 0 && str::IsEmpty(escaped);
    str::Free(escaped);
    if (noRoom || !IsUrlInBoundsToOpen(url.Get())) {
        logf("OpenSearchForSelection: no room for the selection in an address of %d characters\n",
             (int)Utf16Len(url.Get()));
        ShowTooLongNotice(win);
        return false;
    }
    // the address goes through the policies like every link does
    return OpenUrlIfAllowed(url.Get());
}

// The search once the document is free: a selection whose text was not
// read yet needs the engine, which a render may hold. Nothing opens when
// the selection is gone by then.
class WebSearchWork : public DocumentWork {
  public:
    char* urlTemplate; // owned
    explicit WebSearchWork(const char* urlTemplate) : urlTemplate(str::Dup(urlTemplate)) {
    }
    ~WebSearchWork() override {
        str::Free(urlTemplate);
    }
    void Run(MainWindow* win, DocController*) override {
        if (!OpenSearchForSelection(win, urlTemplate)) {
            logf("WebSearchWork: no selected text once the document was free\n");
        }
    }
};

// the selection's text is still to be read from the engine
bool TextNeedsEngine(DisplayModel* dm, WindowTab* tab) {
    for (const SelectionOnPage& sel : *tab->selectionOnPage) {
        if (!dm->textCache->HasTextForPage(sel.pageNo)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool LaunchBrowserWithSelection(MainWindow* win, const char* urlTemplate) {
    WindowTab* tab = win ? win->CurrentTab() : nullptr;
    if (!tab || !urlTemplate || !HasPermission(Perm::InternetAccess | Perm::CopySelection)) {
        return false;
    }
    DisplayModel* dm = win->AsFixed();
    bool hasSel = win->showSelection && tab->selectionOnPage && tab->selectionOnPage->len > 0;
    if (!dm || !hasSel || !TextNeedsEngine(dm, tab)) {
        return OpenSearchForSelection(win, urlTemplate);
    }
    // not while a render has the document for longer than a moment
    for (DWORD start = GetTickCount();; Sleep(1)) {
        DocumentHold hold(dm->GetEngine());
        if (!hold.Busy()) {
            return OpenSearchForSelection(win, urlTemplate);
        }
        if (GetTickCount() - start >= kBriefDocumentWaitMs) {
            RunWhenDocumentFree(win, kWebSearchWork, new WebSearchWork(urlTemplate));
            return true;
        }
    }
}
