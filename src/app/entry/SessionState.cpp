// The session the settings file keeps: each frame with its tabs, so the
// next start can restore them.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "core/FileHistory.h"
#include "core/SettingsFile.h"
#include "ui/frame/Frame.h"
#include "ui/frame/MainWindow.h"
#include "ui/services/SaveRename.h"
#include "view/DocController.h"
#include "app/entry/Entry.h"

// the state a loaded tab shows now
static TabState* TabStateOfLoadedTab(WindowTab* tab) {
    FileState* fs = NewFileState(tab->filePath);
    tab->ctrl->GetDisplayState(fs);
    SaveTocStateToFileState(tab, fs);
    TabState* state = NewTabState(fs);
    DeleteFileState(fs);
    return state;
}

// a copy of the restored state of a tab that was never loaded (lazy loading)
static TabState* RestoredTabState(const char* path) {
    for (SessionData* session : gRestoredSession ? *gRestoredSession : SmallArray<SessionData*>()) {
        for (TabState* ts : *session->TabStates) {
            if (!str::Eq(ts->FilePath, path)) {
                continue;
            }
            FileState* fs = NewFileState(ts->FilePath);
            str::ReplaceWithCopy(&fs->DisplayMode, ts->DisplayMode);
            fs->PageNo = ts->PageNo;
            str::ReplaceWithCopy(&fs->Zoom, ts->Zoom);
            fs->Rotation = ts->Rotation;
            fs->ScrollPos = ts->ScrollPos;
            fs->ShowToc = ts->ShowToc;
            *fs->TocState = *ts->TocState;
            TabState* copy = NewTabState(fs);
            DeleteFileState(fs);
            return copy;
        }
    }
    logf("RememberSessionState: didn't find state for file '%s'\n", path);
    return nullptr;
}

// a tab whose document still loads keeps its place in the session, with the
// view its history entry remembers, else the defaults
static TabState* LoadingTabState(const char* path) {
    if (FileState* fs = gFileHistory.Find(path)) {
        return NewTabState(fs);
    }
    FileState* fs = NewFileState(path);
    TabState* state = NewTabState(fs);
    DeleteFileState(fs);
    return state;
}

static SessionData* SessionOfWindow(MainWindow* win, GlobalPrefs* prefs) {
    SessionData* data = NewSessionData();
    // TabIndex counts the saved tabs only: the start page and tabs without
    // a state are not in the session, so the strip's index would point past
    // the selected document
    WindowTab* current = win->CurrentTab();
    data->TabIndex = 0;
    for (WindowTab* tab : win->tabs) {
        if (!tab->filePath) {
            continue;
        }
        TabState* state = tab->ctrl ? TabStateOfLoadedTab(tab) : RestoredTabState(tab->filePath);
        if (!state && IsTabLoading(tab)) {
            state = LoadingTabState(tab->filePath);
        }
        if (state) {
            data->TabStates->Append(state);
            if (tab == current) {
                data->TabIndex = (int)data->TabStates->len;
            }
        }
    }
    if (data->TabStates->len == 0) {
        DeleteSessionData(data);
        return nullptr;
    }
    RememberWindowState(win);
    data->WindowState = prefs->WindowState;
    data->WindowPos = prefs->WindowPos;
    data->SidebarDx = prefs->SidebarDx;
    return data;
}

static void CollectSessionState(GlobalPrefs* prefs) {
    // every open document's history entry holds the view it shows now, so
    // that it reopens there even when it is not part of a session
    for (MainWindow* win : gWindows) {
        for (WindowTab* tab : win->tabs) {
            UpdateTabFileDisplayState(tab);
        }
    }
    if (!prefs->RememberOpenedFiles) {
        return;
    }
    for (MainWindow* win : gWindows) {
        if (SessionData* data = SessionOfWindow(win, prefs)) {
            prefs->SessionData->Append(data);
        }
    }
}

void InstallSettingsWindowHooks() {
    gSettingsHooks.collectState = CollectSessionState;
}
