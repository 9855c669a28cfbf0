#include "DialogTestUtil.h"

#include "UiTestUtil.h"

namespace {

struct FindDialogData {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM lp) {
    auto* d = (FindDialogData*)lp;
    WCHAR cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == d->pid && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
        d->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

ModalDialogDriver::ModalDialogDriver(std::function<void(HWND)> drive) : drive(std::move(drive)) {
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
        FindDialogData d{GetCurrentProcessId(), nullptr};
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

void PressDialogButton(HWND dlg, int id) {
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}
