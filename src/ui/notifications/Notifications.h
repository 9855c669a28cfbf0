// Notifications: small message windows laid over a canvas (one line of
// text, an optional progress bar and close button), stacked from the
// canvas's top corner. Every transient message of a frame window goes
// through ShowNotification. UI thread only.
#pragma once

#include "base/FnCallback.h"
#include "toolkit/WindowBase.h"

class NotificationWnd;

// the callback receives the notification; it must call RemoveNotification
using NotificationWndRemovedCallback = FnCallback<void(NotificationWnd*)>;

// group ids, compared by pointer: every user of a group uses the constant
extern const char* kNotifGroupResponseToAction;
extern const char* kNotifGroupPageInfoHelper;
extern const char* kNotifGroupCursorPosHelper;
extern const char* kNotifGroupZoom;
extern const char* kNotifGroupFindProgress;
extern const char* kNotifGroupCopyProgress;
extern const char* kNotifGroupPersistentWarning;
extern const char* kNotifGroupUpdateCheck;
extern const char* kNotifGroupAnnotation;
extern const char* kNotifGroupClearHistory;
extern const char* kNotifGroupStressTestSummary;
extern const char* kNotifGroupStressTestBenchmark;
// showing one never removes another
extern const char* kNotifGroupAdHoc;

constexpr UINT_PTR kNotifTimerTimeoutId = 1;
constexpr UINT_PTR kNotifTimerDelayId = 2;
// notifications over all canvases together
constexpr int kMaxNotifications = 128;
constexpr int kNotifDefaultTimeoutMs = 3000;

struct NotificationCreateArgs {
    HWND hwndParent = nullptr; // the canvas; required
    HFONT font = nullptr;      // null: the large UI font
    const char* groupId = nullptr;
    bool warning = false;
    bool noClose = false; // needs timeoutMs > 0, else a close button shows
    int timeoutMs = 0;
    int delayInMs = 0;
    const char* msg = nullptr;
    NotificationWndRemovedCallback onRemoved; // empty: RemoveNotification
    // the document tab it belongs to: shown only while the frame shows that
    // tab (ShowNotificationsForTab); null: over every tab
    const void* tab = nullptr;
    // a warning about what the user wrote (the settings): it waits while
    // the frame presents the document
    bool standing = false;
};

class NotificationWnd : public WindowBase {
  public:
    int timeoutMs = kNotifDefaultTimeoutMs;
    bool warning = false;
    bool noClose = false;
    NotificationWndRemovedCallback onRemoved;
    const char* groupId = nullptr;
    int progressPerc = -1;
    int delayInMs = 0;
    UINT_PTR delayTimer = 0;
    Rect rTxt;
    Rect rClose;
    Rect rProgress;
    // the canvas it was made over, kept after that window is gone so the
    // entry can still be told apart
    HWND hwndCanvas = nullptr;
    // unique per notification: removal tasks find their notification by it
    int serial = 0;
    // the tab it belongs to (null: every tab), and whether another tab is
    // shown over its canvas now
    const void* tab = nullptr;
    bool hiddenForTab = false;
    bool standing = false;
    // the widest its text may be to fit its canvas; wrapped: on more than
    // one line to fit it
    int maxTextDx = 0;
    bool wrapped = false;

    NotificationWnd() = default;
    ~NotificationWnd() override;

    HWND Create(const NotificationCreateArgs& args);
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
    void OnPaint(HDC hdc, PAINTSTRUCT* ps) override;
    // background, text, close button and progress bar into hdc
    void PaintContent(HDC hdc);
    void OnTimer(UINT_PTR timerId) override;

    // its size for message: one line, or as many as fit the canvas's width
    void Layout(const char* message);
    // shown: its delay is over, its tab is shown, and the frame shows no
    // presentation that keeps it away
    bool ShouldShow() const;
    // the new text, painted with the window's next paint
    void SetMessage(const char* msg, bool highlight);
    // the new text painted at once; a timeout other than 0 restarts the timer
    void UpdateMessage(const char* msg, int timeoutMs = 0, bool highlight = false);
};

NotificationWnd* ShowNotification(const NotificationCreateArgs& args);
NotificationWnd* ShowTemporaryNotification(HWND hwndCanvas, const char* msg, int timeoutMs = kNotifDefaultTimeoutMs);
// a warning of group "persistentWarning" that stays until the user closes it
NotificationWnd* ShowPersistentWarning(HWND hwndCanvas, const char* msg, const void* tab = nullptr);
NotificationWnd* ShowWarningNotification(HWND hwndCanvas, const char* msg, int timeoutMs = kNotifDefaultTimeoutMs);
// false when the notification is gone (closed by the user or timed out)
bool UpdateNotificationProgress(NotificationWnd* wnd, const char* msg, int perc);
int CalcPerc(int current, int total);
void RemoveNotification(NotificationWnd* wnd);
bool RemoveNotificationsForGroup(HWND hwndCanvas, const char* groupId);
NotificationWnd* GetNotificationForGroup(HWND hwndCanvas, const char* groupId);
// every notification over that canvas goes (the canvas is being destroyed)
void RemoveNotificationsForCanvas(HWND hwndCanvas);
// the frame over hwndCanvas shows tab now: the notifications of other tabs
// hide, those of tab show again
void ShowNotificationsForTab(HWND hwndCanvas, const void* tab);
// the tab is gone: its notifications go with it
void RemoveNotificationsForTab(const void* tab);
bool NotificationExists(NotificationWnd* wnd);
int NotificationCount();
// the notifications over hwndCanvas shown or hidden as ShouldShow says
// (after a change of presentation), stacked again, and fitted to its width
void RelayoutNotifications(HWND hwndCanvas);

// Shows over the first frame's canvas, or waits for the first frame. Those
// that waited come as answers to an action, one replacing the other: the
// last stays.
void ShowOrQueueWarning(const char* fmt, ...);
// The same for what the settings file itself could not give (a damaged
// file and where its copy went, a value of the wrong kind): these stand
// until closed, and no other notice replaces them.
void ShowOrQueueStandingWarning(const char* msg);
void ShowQueuedWarnings(HWND hwndCanvas);
