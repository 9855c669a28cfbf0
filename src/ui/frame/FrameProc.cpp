// The frame window procedure: sizing, activation, closing, the end of the
// Windows session and the frame's own keys.
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/SettingsFile.h"
#include "base/BaseUtil.h"
#include "base/Dpi.h"
#include "base/Log.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/chrome/Caption.h"
#include "ui/chrome/Theme.h"
#include "ui/canvas/Selection.h"
#include "ui/find/Find.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/frame/ChmDocument.h"
#include "ui/frame/Frame.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/menus/FrameMenuHooks.h"
#include "ui/properties/Properties.h"
#include "ui/annotations/EditAnnotations.h"
#include "ui/panels/FocusRing.h"
#include "ui/notifications/Notifications.h"
#include "ui/toolbar/Toolbar.h"

HWND gLastActiveFrameHwnd = nullptr;
bool (*gFrameDdeMessageHandler)(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res) = nullptr;

namespace {

// zoom steps of the +/- keys, towards these limits
constexpr float kZoomInLimit = 6400.f;
constexpr float kZoomOutLimit = 8.33f;

// the numeric-pad divide key rotates; the "/" character it also produces
// must not open find
bool gSkipNextSlashChar = false;

void OnKeyDown(MainWindow* win, WPARAM key) {
    if (win->isBeingClosed || win->presentation == PresentationMode::BlackScreen ||
        win->presentation == PresentationMode::WhiteScreen) {
        return;
    }
    if (key == VK_ESCAPE) {
        // a drag, selection or auto-scroll in progress ends here; the Esc
        // character that follows does the rest
        if (win->AsFixed()) {
            CanvasMouseActionLost(win);
        }
        return;
    }
    if (!win->IsDocLoaded()) {
        return;
    }
    if (PassKeyToChmDocument(win->ctrl, key)) {
        return;
    }
    DisplayModel* dm = win->AsFixed();
    bool ctrl = IsCtrlPressed();
    switch (key) {
        case VK_F3:
            if (IsShiftPressed()) {
                FindPrev(win);
            } else {
                FindNext(win);
            }
            break;
        case 'F':
            if (ctrl) {
                FindFirst(win);
            }
            break;
        case 'C':
            if (ctrl && win->showSelection && HasPermission(Perm::CopySelection)) {
                CopySelectionToClipboard(win);
            }
            break;
        case 'A':
            if (ctrl) {
                SelectAll(win, false);
            }
            break;
        case VK_NEXT:
            if (dm && !ctrl) {
                OnVScroll(win, SB_PAGEDOWN);
            }
            break;
        case VK_PRIOR:
            if (dm && !ctrl) {
                OnVScroll(win, SB_PAGEUP);
            }
            break;
        case VK_DOWN:
            if (dm) {
                OnVScroll(win, SB_LINEDOWN);
            }
            break;
        case VK_UP:
            if (dm) {
                OnVScroll(win, SB_LINEUP);
            }
            break;
        case VK_HOME: {
            ChromeFollowsCanvas follow(win);
            win->ctrl->GoToFirstPage();
            break;
        }
        case VK_END: {
            log("VK_END\n");
            ChromeFollowsCanvas follow(win);
            win->ctrl->GoToLastPage();
            break;
        }
        case VK_MULTIPLY:
            if (dm) {
                dm->RotateBy(90);
            }
            break;
        case VK_DIVIDE:
            if (dm) {
                dm->RotateBy(-90);
                gSkipNextSlashChar = true;
            }
            break;
        case VK_DELETE:
            if (!ctrl && !IsShiftPressed()) {
                WindowTab* tab = win->CurrentTab();
                if (tab && tab->selectedAnnotation) {
                    DeleteAnnotationAndUpdateUI(tab, tab->selectedAnnotation);
                }
            }
            break;
    }
}

// Esc closes one notice at a time, the one a user is most likely looking at
bool RemoveEscapableNotification(HWND hwndCanvas) {
    const char* groups[] = {kNotifGroupPersistentWarning, kNotifGroupPageInfoHelper, kNotifGroupCursorPosHelper,
                            kNotifGroupZoom};
    for (const char* group : groups) {
        if (RemoveNotificationsForGroup(hwndCanvas, group)) {
            return true;
        }
    }
    return false;
}

// "b" moves the pairing of facing pages by one (cover page alone or not),
// keeping the pages in view; Shift moves it back. Without pairs to move it
// darkens a presentation.
static void MovePagePairing(MainWindow* win, bool back) {
    DisplayModel* dm = win->AsFixed();
    if (!dm || IsSingle(dm->GetDisplayMode())) {
        if (win->presentation == PresentationMode::Enabled) {
            win->SetPresentationMode(PresentationMode::BlackScreen);
        }
        return;
    }
    if (back ? dm->IsCoverPageCurrent() : dm->IsLastPageShownAlone()) {
        return;
    }
    int page = dm->CurrentPageNo();
    bool wasBookView = IsBookView(dm->GetDisplayMode());
    SwitchToDisplayMode(win, wasBookView ? DisplayMode::Facing : DisplayMode::BookView, true);
    int now = dm->CurrentPageNo();
    if (back && now >= page) {
        dm->GoToPrevPage(false);
    } else if (!back && now <= page && (page > 1 || !wasBookView)) {
        dm->GoToNextPage();
    }
}

// A letter typed in another script (Cyrillic, Greek, ...) acts as the Latin
// letter of its key, so that the one-letter keys work in any layout.
WPARAM LatinLetterOfKey(WPARAM ch, LPARAM lp) {
    UINT scan = (UINT)(lp >> 16) & 0xFF;
    if (ch <= 255 || scan == 0 || IsCtrlPressed() || IsAltPressed()) {
        return ch;
    }
    UINT vk = MapVirtualKeyW(scan, MAPVK_VSC_TO_VK);
    return vk >= 'A' && vk <= 'Z' ? vk : ch;
}

void OnChar(MainWindow* win, WPARAM ch, LPARAM lp) {
    if (win->isBeingClosed) {
        return;
    }
    if (win->presentation == PresentationMode::BlackScreen || win->presentation == PresentationMode::WhiteScreen) {
        win->SetPresentationMode(PresentationMode::Enabled);
        return;
    }
    ch = LatinLetterOfKey(ch, lp);
    if (ch == VK_TAB) {
        AdvanceFocus(win, IsShiftPressed());
        return;
    }
    if (ch == VK_ESCAPE) {
        if (IsFindRunning(win)) {
            AboftFinding(win, true);
            return;
        }
        if (RemoveEscapableNotification(win->hwndCanvas)) {
            return;
        }
        if (win->showSelection) {
            ClearSelectionAndRepaint(win);
            ToolbarUpdateStateForWindow(win, false);
            return;
        }
        if (win->isFullScreen || win->InPresentation()) {
            ToggleFullScreen(win, win->InPresentation());
        } else if (ViewSettings()->EscToExit && CanCloseWhilePrinting(win)) {
            CloseCurrentTab(win, true);
        }
        return;
    }
    if (!win->IsDocLoaded()) {
        return;
    }
    bool skipSlash = gSkipNextSlashChar;
    gSkipNextSlashChar = false;
    if (ch >= 'A' && ch <= 'Z') {
        ch += 'a' - 'A';
    }
    switch (ch) {
        case '/':
            if (!skipSlash) {
                FindFirst(win);
            }
            break;
        case '+':
        case '=':
        // where the "+" key types "\u00e0" or "\u00e4"
        case 0xE0:
        case 0xE4:
            SmartZoom(win, win->ctrl->GetNextZoomStep(kZoomInLimit), nullptr, true);
            break;
        case '-':
            SmartZoom(win, win->ctrl->GetNextZoomStep(kZoomOutLimit), nullptr, true);
            break;
        case 'b':
            MovePagePairing(win, IsShiftPressed());
            break;
    }
}

// the keyboard's browser keys and their commands
struct AppCommandOfKey {
    int appCommand;
    int cmd;
};
constexpr AppCommandOfKey kAppCommands[] = {
    {APPCOMMAND_BROWSER_BACKWARD, CmdNavigateBack}, {APPCOMMAND_BROWSER_FORWARD, CmdNavigateForward},
    {APPCOMMAND_BROWSER_REFRESH, CmdReloadDocument}, {APPCOMMAND_BROWSER_SEARCH, CmdFindFirst},
    {APPCOMMAND_BROWSER_FAVORITES, CmdToggleBookmarks},
};

// the command of an app command, 0 for one the frame leaves to the system
int CmdForAppCommand(int appCommand) {
    for (const AppCommandOfKey& a : kAppCommands) {
        if (a.appCommand == appCommand) {
            return a.cmd;
        }
    }
    return 0;
}

// Closes windows whose documents carry no unsaved annotations; a window
// with them asks, and a refusal keeps the session going.
bool OnQueryEndSession(MainWindow* win) {
    for (WindowTab* tab : win->tabs) {
        if (HasUnsavedAnnotations(tab) && !MaybeSaveAnnotations(tab)) {
            for (WindowTab* t : win->tabs) {
                t->askedToSaveAnnotations = false;
            }
            return false;
        }
    }
    return true;
}

// Full screen and presentation cover the frame's monitor (or, stretched
// by the user, every monitor): a frame something else made smaller goes
// back. True when it was moved (its own WM_SIZE follows).
bool KeepFullScreenOverMonitor(MainWindow* win) {
    if (!win->isFullScreen && !win->InPresentation()) {
        return false;
    }
    Rect frame = WindowRect(win->hwndFrame);
    Rect monitor = GetFullscreenRect(win->hwndFrame);
    if (frame == monitor || frame == GetVirtualScreenRect()) {
        return false;
    }
    SetWindowPos(win->hwndFrame, nullptr, monitor.x, monitor.y, monitor.dx, monitor.dy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// the shown top-level window of this thread that frame owns and that takes
// the input while frame is disabled: a message box or a modal dialog
HWND FindModalWindowOf(HWND frame) {
    struct Search {
        HWND frame;
        HWND found;
    } s{frame, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = (Search*)lp;
            if (GetWindow(hwnd, GW_OWNER) == s->frame && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&s);
    return s.found;
}

// A box or dialog that disabled the frame comes in front, whoever asked
// for it: a command of another program, whose window is in front, or one
// run from the command palette, which activates the frame as it goes.
// Run from the box's own loop, once it is shown.
void BringModalWindowForward(HWND__* frame) {
    if (!IsWindow(frame) || IsWindowEnabled(frame)) {
        return;
    }
    HWND modal = FindModalWindowOf(frame);
    if (modal && GetForegroundWindow() != modal) {
        SetForegroundWindow(modal);
    }
}

} // namespace

LRESULT CALLBACK WndProcFrame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT ddeRes = 0;
    if (gFrameDdeMessageHandler && gFrameDdeMessageHandler(hwnd, msg, wp, lp, &ddeRes)) {
        return ddeRes;
    }
    MainWindow* win = FindMainWindowByHwnd(hwnd);
    if (win && win->tabsInTitlebar) {
        bool cont = true;
        LRESULT res = CustomCaptionFrameProc(hwnd, msg, wp, lp, &cont, win);
        if (!cont) {
            return res;
        }
    }
    LRESULT menuRes = 0;
    if (HandleFrameMenuMessage(win, msg, wp, lp, &menuRes)) {
        return menuRes;
    }
    switch (msg) {
        case WM_DESTROY: {
            if (!win) {
                break;
            }
            MenusOnFrameDestroyed(win);
            ClosePropertiesWindow(hwnd);
            // WM_DESTROY of one frame switches saving off only while that
            // frame's own close runs: the close that destroyed it saved what
            // it needed, and later saves of the run (other frames) still write
            bool prev = gDontSaveSettings;
            gDontSaveSettings = true;
            CloseWindow(win, true, true);
            gDontSaveSettings = prev;
            return 0;
        }
        case WM_MOVE:
            if (win) {
                RememberWindowState(win);
            }
            return 0;
        case WM_SIZE:
            if (win && wp != SIZE_MINIMIZED) {
                if (KeepFullScreenOverMonitor(win)) {
                    return 0;
                }
                RememberWindowState(win);
                // every change of panes and bars lays out itself: a size
                // already laid out for (the first show) needs nothing
                if (ClientRect(hwnd) != win->laidOutClient) {
                    RelayoutWindow(win);
                }
            }
            return 0;
        case WM_SHOWWINDOW:
            if (win && wp) {
                LayOutBeforeFirstShow(win);
            }
            break;
        case WM_ACTIVATE:
            if (wp != 0) {
                gLastActiveFrameHwnd = hwnd;
                if (win) {
                    KeepAnnotationEditorsAbove(win);
                }
            }
            break;
        case WM_ENABLE:
            if (!wp) {
                uitask::Post(MkFnCallback(BringModalWindowForward, hwnd), "TaskBringModalWindowForward");
            }
            break;
        case WM_CLOSE:
            if (!win) {
                logf("WM_CLOSE to 0x%p, but didn't find MainWindow for it\n", (void*)hwnd);
                ReportIf(true);
                break;
            }
            if (CanCloseWhilePrinting(win)) {
                CloseWindow(win, true, false);
            }
            return 0;
        case WM_QUERYENDSESSION:
            if (win && !OnQueryEndSession(win)) {
                return FALSE;
            }
            return TRUE;
        case WM_ENDSESSION:
            SaveSettings();
            if (wp) {
                // the session really ends: nothing more is saved after this
                gDontSaveSettings = true;
                DestroyWindow(hwnd);
            }
            return 0;
        case WM_MOUSEACTIVATE:
            // in a presentation a click turns the page: the one that brings
            // the viewer to the front does only that
            if (win && win->InPresentation() && GetForegroundWindow() != hwnd) {
                return MA_ACTIVATEANDEAT;
            }
            return MA_ACTIVATE;
        case WM_ERASEBKGND:
            return 1;
        case WM_GETMINMAXINFO: {
            auto* mmi = (MINMAXINFO*)lp;
            int sidebarDx = gGlobalPrefs ? gGlobalPrefs->SidebarDx : 0;
            mmi->ptMinTrackSize.x = FrameMinTrackWidth(hwnd, sidebarDx);
            mmi->ptMinTrackSize.y = DpiScale(hwnd, kFrameMinDy);
            return 0;
        }
        case WM_KEYDOWN:
            if (win && !CanvasOnContextMenuKey(win, msg, wp)) {
                OnKeyDown(win, wp);
            }
            return 0;
        case WM_SYSKEYDOWN:
            if (win && CanvasOnContextMenuKey(win, msg, wp)) {
                return 0;
            }
            break;
        case WM_CHAR:
            if (win) {
                OnChar(win, wp, lp);
            }
            return 0;
        case WM_SYSCHAR:
            // Alt+1 to Alt+8 select the first eight tabs, Alt+9 the last
            if (win && win->TabCount() > 1 && wp >= '1' && wp <= '9') {
                int idx = wp == '9' ? win->TabCount() - 1 : (int)(wp - '1');
                if (idx < win->TabCount()) {
                    TabsSelect(win, idx);
                }
                return 0;
            }
            // the caption takes the key menu for its Window menu: Alt+Space
            // is the system menu's all the same
            if (win && wp == ' ' && win->tabsInTitlebar) {
                OpenCaptionSystemMenu(win);
                return 0;
            }
            break;
        case WM_COMMAND:
            return FrameOnCommand(win, hwnd, wp, lp);
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            if (win && win->AsFixed()) {
                return SendMessageW(win->hwndCanvas, msg, wp, lp);
            }
            if (win && win->IsDocLoaded() && win->AsChm()) {
                return PassMessageToChmDocument(win->ctrl, msg, wp, lp);
            }
            break;
        case WM_CREATE:
        case WM_WININICHANGE:
            UpdateDeltaPerLine();
            break;
        case WM_SYSCOLORCHANGE:
            if (gGlobalPrefs && gGlobalPrefs->UseSysColors) {
                UpdateDocumentColors();
            }
            break;
        case WM_KILLFOCUS:
            // an auto-scroll or drag must not go on in a window left behind
            if (win && win->AsFixed()) {
                CanvasMouseActionLost(win);
            }
            break;
        case WM_TIMER:
            if (win && win->stressTest && gStressTestHooks.onTimer && gStressTestHooks.onTimer(win, wp)) {
                return 0;
            }
            break;
        case WM_APPCOMMAND:
            if (int cmd = CmdForAppCommand(GET_APPCOMMAND_LPARAM(lp))) {
                SendMessageW(hwnd, WM_COMMAND, cmd, 0);
                return TRUE;
            }
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
