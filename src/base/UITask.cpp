#include "base/UITask.h"

#include "base/Log.h"
#include "base/WinUtil.h"

constexpr const WCHAR* kTaskMessageName = L"UITask_Msg_StdFunction";
constexpr const WCHAR* kTaskWindowClass = L"UITask_Wnd_Class";
constexpr const WCHAR* kTaskWindowTitle = L"UITask Dispatch Window";

// Lock order: gTaskWindowLock is a leaf; nothing else is taken under it.
// It makes "is there a window" and "post to it" one step, so a post that
// races with Destroy is either drained by Destroy or refused.
static SRWLOCK gTaskWindowLock = SRWLOCK_INIT;
static UINT gExecuteTaskMessage = 0;
// guarded by gTaskWindowLock for writes after Initialize
static HWND gTaskDispatchHwnd = nullptr;

namespace uitask {

// WPARAM: the task's name (constant, not owned) or null; LPARAM: the heap copy
static LRESULT CALLBACK WndProcTaskDispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != gExecuteTaskMessage) {
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    const char* name = (const char*)wp;
    UITaskFunc* fn = (UITaskFunc*)lp;
    if (name) {
        logf("uitask::WndProcTaskDispatch: will execute '%s', func 0x%p\n", name, fn);
    }
    fn->Call();
    if (name) {
        logf("uitask::WndProcTaskDispatch: did execute, will delete func 0x%p\n", fn);
    }
    delete fn;
    return 0;
}

void Initialize() {
    ReportIf(!IsMainThread());
    ReportIf(gExecuteTaskMessage != 0);
    gExecuteTaskMessage = RegisterWindowMessageW(kTaskMessageName);
    WNDCLASSEXW wcex;
    FillWndClassEx(wcex, kTaskWindowClass, WndProcTaskDispatch);
    RegisterClassExW(&wcex);
    ReportIf(gTaskDispatchHwnd);
    HWND hwnd = CreateWindowExW(0, kTaskWindowClass, kTaskWindowTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetInstance(), nullptr);
    AcquireSRWLockExclusive(&gTaskWindowLock);
    gTaskDispatchHwnd = hwnd;
    ReleaseSRWLockExclusive(&gTaskWindowLock);
}

bool Post(const UITaskFunc& fn, const char* name) {
    UITaskFunc* copy = new UITaskFunc(fn);
    AcquireSRWLockShared(&gTaskWindowLock);
    // a null window would post to the calling thread's own queue
    bool hasWindow = gTaskDispatchHwnd != nullptr;
    bool ok = hasWindow && PostMessageW(gTaskDispatchHwnd, gExecuteTaskMessage, (WPARAM)name, (LPARAM)copy);
    ReleaseSRWLockShared(&gTaskWindowLock);
    if (!ok) {
        logf("uitask::Post: dropped task '%s': %s\n", name ? name : "(unnamed)",
             hasWindow ? "PostMessageW failed" : "no dispatch window");
        delete copy;
    }
    return ok;
}

void PostOptimized(const UITaskFunc& fn, const char* name) {
    if (IsMainThread()) {
        fn.Call();
        return;
    }
    Post(fn, name);
}

static void DrainQueueOf(HWND hwnd) {
    MSG msg;
    while (PeekMessageW(&msg, hwnd, gExecuteTaskMessage, gExecuteTaskMessage, PM_REMOVE)) {
        DispatchMessageW(&msg);
    }
}

void DrainQueue() {
    if (ReportIf(!gTaskDispatchHwnd)) {
        return;
    }
    ReportIf(!IsMainThread());
    DrainQueueOf(gTaskDispatchHwnd);
}

void Destroy() {
    if (ReportIf(!gTaskDispatchHwnd)) {
        return;
    }
    DrainQueue();
    AcquireSRWLockExclusive(&gTaskWindowLock);
    HWND hwnd = gTaskDispatchHwnd;
    gTaskDispatchHwnd = nullptr;
    ReleaseSRWLockExclusive(&gTaskWindowLock);
    // tasks posted between the first drain and closing the door
    DrainQueueOf(hwnd);
    DestroyWindow(hwnd);
    UnregisterClassW(kTaskWindowClass, GetInstance());
    gExecuteTaskMessage = 0;
}

} // namespace uitask
