/*
 * Reads and writes Windows shortcuts through the shell's COM objects, and obtains a shell data
 * object for a file. Reading and saving both start from NewShellLink, which gives two interfaces
 * of one object; each must be released before returning. The reading functions rely on COM being
 * initialized on the calling thread, while CreateShellLink initializes it for itself.
 */
#include "base/ShellLink.h"

#include <shlobj.h>

#include "base/InputBounds.h"
#include "base/Path.h"
#include "base/StrConv.h"

template <typename T>
static void ReleaseSafe(T** p) {
    if (*p) {
        (*p)->Release();
        *p = nullptr;
    }
}

// a new shell link object and its IPersistFile; false (nothing held) on failure
static bool NewShellLink(IShellLinkW** link, IPersistFile** file) {
    *link = nullptr;
    *file = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IShellLinkW, (void**)link);
    if (SUCCEEDED(hr)) {
        hr = (*link)->QueryInterface(IID_IPersistFile, (void**)file);
    }
    // Reached with link set when only QueryInterface failed, or with link null when creation
    // failed; ReleaseSafe handles both.
    if (FAILED(hr)) {
        ReleaseSafe(link);
        return false;
    }
    return true;
}

// the shortcut's target path; resolving may search for a moved target and
// update the file
static char* LnkTargetTemp(const char* lnkPath, bool resolve) {
    // the name may come from a drop or a command line: no file has one longer
    if (!IsPathInBounds(lnkPath)) {
        return nullptr;
    }
    IShellLinkW* link;
    IPersistFile* file;
    if (!NewShellLink(&link, &file)) {
        return nullptr;
    }
    char* res = nullptr;
    WCHAR target[MAX_PATH]{};
    if (SUCCEEDED(file->Load(ToWStrTemp(lnkPath), STGM_READ))) {
        // Without resolve the stored path is read raw, so it may hold unexpanded environment
        // variables and name a file that is gone. That branch tests for S_OK because GetPath
        // reports "no path" as S_FALSE, which SUCCEEDED would accept.
        if (resolve) {
            if (SUCCEEDED(link->Resolve(nullptr, SLR_UPDATE)) &&
                SUCCEEDED(link->GetPath(target, dimof(target), nullptr, 0))) {
                res = ToUtf8Temp(target);
            }
        } else if (link->GetPath(target, dimof(target), nullptr, SLGP_RAWPATH) == S_OK && target[0]) {
            res = ToUtf8Temp(target);
        }
    }
    ReleaseSafe(&file);
    ReleaseSafe(&link);
    return res;
}

char* ResolveLnkTemp(const char* lnkPath) {
    return LnkTargetTemp(lnkPath, true);
}

char* ReadLnkTargetTemp(const char* lnkPath) {
    return LnkTargetTemp(lnkPath, false);
}

static bool SaveShellLink(const char* lnkPath, const char* exe, const char* args, const char* description,
                          int iconIndex) {
    IShellLinkW* link;
    IPersistFile* file;
    if (!NewShellLink(&link, &file)) {
        return false;
    }
    const WCHAR* exeW = ToWStrTemp(exe);
    // Only the target and the final Save decide the result; a failure to set the folder, icon,
    // arguments or description is ignored.
    bool ok = SUCCEEDED(link->SetPath(exeW));
    if (ok) {
        link->SetWorkingDirectory(ToWStrTemp(path::GetDirTemp(exe)));
        link->SetIconLocation(exeW, iconIndex);
        if (args) {
            link->SetArguments(ToWStrTemp(args));
        }
        if (description) {
            link->SetDescription(ToWStrTemp(description));
        }
        ok = SUCCEEDED(file->Save(ToWStrTemp(lnkPath), TRUE));
    }
    ReleaseSafe(&file);
    ReleaseSafe(&link);
    return ok;
}

bool CreateShellLink(const char* lnkPath, const char* exe, const char* args, const char* description,
                     int iconIndex) {
    HRESULT hr = CoInitialize(nullptr);
    bool ok = SaveShellLink(lnkPath, exe, args, description, iconIndex);
    // S_FALSE (COM already initialized on this thread) also counts as success and needs its
    // CoUninitialize. After RPC_E_CHANGED_MODE there is nothing to balance. SaveShellLink has
    // released its interfaces by now.
    if (SUCCEEDED(hr)) {
        CoUninitialize();
    }
    return ok;
}

// The caller owns the returned reference and must release it; null on failure.
IDataObject* GetDataObjectForFile(const char* path, HWND owner) {
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop))) {
        return nullptr;
    }
    IDataObject* res = nullptr;
    PIDLIST_RELATIVE pidl = nullptr;
    WCHAR* pathW = ToWStrTemp(path);
    if (pathW && SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, pathW, nullptr, &pidl, nullptr))) {
        IShellFolder* parent = nullptr;
        PCUITEMID_CHILD child = nullptr;
        // child points into pidl and is not freed on its own, so pidl has to outlive the
        // GetUIObjectOf call.
        if (SUCCEEDED(SHBindToParent((PCIDLIST_ABSOLUTE)pidl, IID_IShellFolder, (void**)&parent, &child))) {
            parent->GetUIObjectOf(owner, 1, &child, IID_IDataObject, nullptr, (void**)&res);
            parent->Release();
        }
        CoTaskMemFree(pidl);
    }
    desktop->Release();
    return res;
}
