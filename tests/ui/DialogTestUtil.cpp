#include "DialogTestUtil.h"

#include "UiTestUtil.h"

#include <algorithm>

namespace {

struct FindDialogData {
    DWORD pid;
    HWND found;
    // dialogs shown before the driver started (a modeless one an earlier
    // step left open): never the modal dialog it waits for
    const std::vector<HWND>* before = nullptr;
    std::vector<HWND>* all = nullptr;
};

BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM lp) {
    auto* d = (FindDialogData*)lp;
    WCHAR cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != d->pid || wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(hwnd)) {
        return TRUE;
    }
    if (d->all) {
        d->all->push_back(hwnd);
        return TRUE;
    }
    if (d->before && std::find(d->before->begin(), d->before->end(), hwnd) != d->before->end()) {
        return TRUE;
    }
    d->found = hwnd;
    return FALSE;
}

} // namespace

ModalDialogDriver::ModalDialogDriver(std::function<void(HWND)> drive) : drive(std::move(drive)) {
    FindDialogData d{GetCurrentProcessId(), nullptr, nullptr, &shownBefore};
    EnumWindows(FindDialogProc, (LPARAM)&d);
    thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

ModalDialogDriver::~ModalDialogDriver() {
    Join();
}

bool ModalDialogDriver::Join() {
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
    return driven;
}

DWORD WINAPI ModalDialogDriver::Run(void* p) {
    auto* self = (ModalDialogDriver*)p;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kDialogWaitMs) {
        FindDialogData d{GetCurrentProcessId(), nullptr, &self->shownBefore};
        EnumWindows(FindDialogProc, (LPARAM)&d);
        if (d.found) {
            self->drive(d.found);
            self->driven = true;
            return 0;
        }
        Sleep(20);
    }
    return 0;
}

std::string WindowTextUtf8(HWND hwnd) {
    WCHAR buf[1024] = {};
    GetWindowTextW(hwnd, buf, 1024);
    char out[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, buf, -1, out, sizeof(out), nullptr, nullptr);
    return out;
}

std::string DlgItemTextUtf8(HWND dlg, int id) {
    return WindowTextUtf8(GetDlgItem(dlg, id));
}

// Posted, as a click comes: sent from the driver's thread, it ended the
// dialog inside the dialog loop's look for its next message, and the loop
// then dropped the message it had just taken (a task another thread had
// posted to the window's thread was lost for good).
void PressDialogButton(HWND dlg, int id) {
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}
