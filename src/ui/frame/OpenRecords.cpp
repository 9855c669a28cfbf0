// What an open leaves on record, run once the window has painted.
//
// Saving the settings, asking for the home page's picture (which reads the
// history and the thumbnail cache) and starting the shell's recent-documents
// thread cost 10-100 ms on a busy machine under Wine. Inside the step that
// puts a document into its tab they kept the window from answering and
// painting; they now run from a thread timer, whose message comes only once
// no other message and no paint waits, so the window paints the document
// first (its pages render meanwhile on the render thread). Of the save
// only the settings text is made here; a worker writes the file. A close
// runs them before it saves. (No timer thread for a latest time: under Wine every
// thread keeps about a megabyte of stack, and a held key leaves the queue
// empty between its repeats.) The history's entry itself is
// marked in that step still: the menus, the favorites and a close read it
// at once.
#include "ui/frame/OpenRecords.h"

#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/SmallArray.h"
#include "base/StrUtil.h"
#include "base/Timing.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "engines/DocumentHold.h"
#include "view/DisplayModel.h"
#include "view/DocController.h"
#include "view/ViewSettings.h"
#include "ui/frame/Frame.h"
#include "ui/frame/HistoryThumbnail.h"
#include "ui/frame/MainWindow.h"
#include "ui/frame/ShellRecentDocs.h"

namespace {

// one open waiting to be recorded
struct OpenRecord {
    MainWindow* win = nullptr;
    WindowTab* tab = nullptr;
    // the document the picture is made of; compared with the tab's, never
    // used once the tab holds another or is gone
    DocController* ctrl = nullptr;
    char* filePath = nullptr; // owned
    bool picture = false;
    bool shellRecent = false;
    bool saveSettings = false;
};

// how soon records that found a document taken try again
constexpr UINT kOpenRecordsRetryMs = 100;

// UI thread only
SmallArray<OpenRecord> gPendingOpens;
UINT_PTR gOpenRecordsTimer = 0;

// the document still in its tab, the tab still in its window
DocController* LivingController(const OpenRecord& r) {
    if (!r.ctrl || !IsMainWindowValid(r.win) || r.win->GetTabIdx(r.tab) < 0) {
        return nullptr;
    }
    bool same = r.tab->ctrl == r.ctrl && str::Eq(r.tab->filePath, r.filePath);
    return same ? r.ctrl : nullptr;
}

void RecordOpen(const OpenRecord& r) {
    if (r.picture) {
        DocController* ctrl = LivingController(r);
        FileState* fs = ctrl ? gFileHistory.Find(r.filePath) : nullptr;
        if (fs) {
            CreateThumbnailForFile(ctrl, fs);
        }
    }
    if (r.shellRecent) {
        AddToShellRecentDocsAsync(r.filePath);
    }
}

void ArmOpenRecordsTimer(UINT timerMs);
void DisarmOpenRecordsTimer();

// The settings save reads every open document's view (its outline's state
// among it), which waits while a render or a search has that document: the
// records wait for a moment when no document of a window is taken, holding
// them meanwhile, instead of the window waiting for the document.
void RecordPendingOpensWhenDocumentsFree() {
    if (gPendingOpens.len == 0) {
        DisarmOpenRecordsTimer();
        return;
    }
    SmallArray<DocumentHold*> holds;
    bool busy = false;
    for (MainWindow* win : gWindows) {
        for (WindowTab* tab : win->tabs) {
            DisplayModel* dm = tab->AsFixed();
            if (dm && !busy) {
                auto* hold = new DocumentHold(dm->GetEngine());
                busy = hold->Busy();
                holds.Append(hold);
            }
        }
    }
    if (busy) {
        DisarmOpenRecordsTimer();
        ArmOpenRecordsTimer(kOpenRecordsRetryMs);
    } else {
        RecordPendingOpens();
    }
    for (DocumentHold* hold : holds) {
        delete hold;
    }
}

void CALLBACK OnOpenRecordsTimer(HWND, UINT, UINT_PTR, DWORD) {
    RecordPendingOpensWhenDocumentsFree();
}

// a thread timer, unless armed: its message comes once no other message
// and no paint waits, and the message loop calls it without a window to
// know of it
void ArmOpenRecordsTimer(UINT timerMs) {
    if (!gOpenRecordsTimer) {
        gOpenRecordsTimer = SetTimer(nullptr, 0, timerMs, OnOpenRecordsTimer);
    }
}

void DisarmOpenRecordsTimer() {
    if (gOpenRecordsTimer) {
        KillTimer(nullptr, gOpenRecordsTimer);
        gOpenRecordsTimer = 0;
    }
}

} // namespace

void RecordOpenAfterPaint(MainWindow* win, WindowTab* tab, const LoadArgs* args) {
    GlobalPrefs* prefs = ViewSettings();
    OpenRecord r;
    r.win = win;
    r.tab = tab;
    r.ctrl = tab ? tab->ctrl : nullptr;
    bool remembered = prefs->RememberOpenedFiles && tab && tab->filePath;
    r.picture = remembered && !args->lazyLoad && prefs->ShowStartPage && r.ctrl;
    r.shellRecent = tab && tab->filePath;
    r.saveSettings = prefs->RememberOpenedFiles && !args->noSavePrefs;
    if (!r.picture && !r.shellRecent && !r.saveSettings) {
        return;
    }
    r.filePath = str::Dup(args->fileName);
    gPendingOpens.Append(r);
    ArmOpenRecordsTimer(USER_TIMER_MINIMUM);
    if (!gOpenRecordsTimer) {
        RecordPendingOpens();
    }
}

void RecordPendingOpens() {
    DisarmOpenRecordsTimer();
    if (gPendingOpens.len == 0) {
        return;
    }
    i64 start = TimeStampNow();
    // taken out first: a record's calls may run messages, and with them a
    // close that records what is pending
    SmallArray<OpenRecord> pending = gPendingOpens;
    gPendingOpens.Reset();
    bool save = false;
    for (OpenRecord& r : pending) {
        RecordOpen(r);
        save |= r.saveSettings;
        str::Free(r.filePath);
    }
    double recordedMs = ElapsedMs(start);
    if (save) {
        SaveSettingsInBackground();
    }
    logf("RecordPendingOpens: %d opens, picture and recent documents %.2f ms, settings %.2f ms\n", (int)pending.len,
         recordedMs, ElapsedMs(start) - recordedMs);
}
