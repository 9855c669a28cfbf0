// The save's wait for a busy document: a message loop of its own, since a
// caller such as the close prompt needs the save's result before it goes on.
#include "ui/frame/SaveHold.h"

#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/SmallArray.h"
#include "base/StrUtil.h"
#include "core/Translations.h"
#include "engines/DocumentHold.h"
#include "ui/frame/EngineBridge.h"
#include "ui/frame/MainWindow.h"
#include "ui/notifications/Notifications.h"

const char* kSaveWaitGivenUp = "given up while the document was busy";

namespace {

// the keyboard and mouse messages a user's input makes
bool IsInputMessage(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           (msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK);
}

bool IsNoticeWindow(NotificationWnd* notice, HWND hwnd) {
    return NotificationExists(notice) && hwnd && (hwnd == notice->hwnd || IsChild(notice->hwnd, hwnd));
}

NotificationWnd* ShowSavingNotice(MainWindow* win, const char* path) {
    char* msg = str::Format(GetTranslation("Saving %s ..."), path::GetBaseNameNoFree(path ? path : ""));
    NotificationCreateArgs args;
    args.hwndParent = win->hwndCanvas;
    // its own: no other notice of the canvas replaces it
    args.groupId = kNotifGroupAdHoc;
    // a close button, with which the user gives up the wait
    args.timeoutMs = 0;
    args.msg = msg;
    NotificationWnd* wnd = ShowNotification(args);
    str::Free(msg);
    return wnd;
}

// the window still shows the tab, and the tab the document asked for
bool TabStillThere(MainWindow* win, WindowTab* tab, EngineBase* engine) {
    return IsMainWindowValid(win) && win->GetTabIdx(tab) >= 0 && tab->GetEngine() == engine;
}

} // namespace

SaveHold::SaveHold(WindowTab* tab, const char* path) {
    engine = tab ? tab->GetEngine() : nullptr;
    if (!engine) {
        return;
    }
    engine->AddRef();
    hold = new DocumentHold(engine);
    if (!hold->Busy()) {
        return;
    }
    delete hold;
    hold = nullptr;
    if (!WaitWithWindowAnswering(tab, path)) {
        delete hold;
        hold = nullptr;
    }
}

SaveHold::~SaveHold() {
    delete hold;
    if (engine) {
        engine->Release();
    }
}

// true with the document held
bool SaveHold::WaitWithWindowAnswering(WindowTab* tab, const char* path) {
    MainWindow* win = tab->win;
    logf("SaveHold: '%s' waits for its document\n", path ? path : "");
    NotificationWnd* notice = ShowSavingNotice(win, path);
    SmallArray<HWND> closesAsked;
    bool quit = false;
    int quitCode = 0;
    bool gaveUp = false;
    DWORD start = GetTickCount();
    while (!gaveUp && !quit) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kSaveWaitPollMs, QS_ALLINPUT);
        MSG msg;
        while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = (int)msg.wParam;
                continue;
            }
            if (msg.message == WM_CLOSE) {
                // a close in the middle of the save would take the document
                // away under it
                closesAsked.Append(msg.hwnd);
                continue;
            }
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
                gaveUp = true;
                continue;
            }
            if (IsInputMessage(msg.message) && !IsNoticeWindow(notice, msg.hwnd)) {
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // the notice closed by the user (a notice never shown is not waited for)
        if (!TabStillThere(win, tab, engine) || (notice && !NotificationExists(notice))) {
            gaveUp = true;
        }
        if (gaveUp || quit) {
            break;
        }
        hold = new DocumentHold(engine);
        if (!hold->Busy()) {
            break;
        }
        delete hold;
        hold = nullptr;
    }
    logf("SaveHold: %s after %u ms\n", hold ? "the document is free" : "the wait was given up",
         (unsigned)(GetTickCount() - start));
    if (NotificationExists(notice)) {
        RemoveNotification(notice);
    }
    for (HWND hwnd : closesAsked) {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
    if (quit) {
        PostQuitMessage(quitCode);
    }
    return hold != nullptr;
}

bool SaveTabAnnotations(WindowTab* tab, const char* path, char** errorOut) {
    SaveHold hold(tab, path ? path : (tab ? tab->filePath : nullptr));
    if (!hold.Held()) {
        if (errorOut && !*errorOut) {
            *errorOut = str::Dup(kSaveWaitGivenUp);
        }
        return false;
    }
    return EngineSaveAnnotations(tab->GetEngine(), path, errorOut);
}
