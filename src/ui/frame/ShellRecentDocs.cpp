/*
 * Hands a path to the shell's recent documents from a worker thread, which gets its own copy of
 * the path and frees it.
 */
#include "ui/frame/ShellRecentDocs.h"

#include "base/BaseUtil.h"
#include "base/Launch.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "core/Permissions.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/StressTesting.h"

#include <objbase.h>

AddToShellRecentDocsFn gAddToShellRecentDocs = AddToRecentDocs;

// owns path
static void AddToShellRecentDocsThread(char* path) {
    // the shell makes a shortcut through COM
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    gAddToShellRecentDocs(path);
    // Only a successful CoInitializeEx may be balanced; S_FALSE counts as success.
    if (SUCCEEDED(hr)) {
        CoUninitialize();
    }
    str::Free(path);
}

void AddToShellRecentDocsAsync(const char* path) {
    if (str::IsEmpty(path) || !CanAccessDisk() || IsPluginMode() || IsStressTesting()) {
        return;
    }
    char* copy = str::Dup(path);
    HANDLE h = StartThread(MkFnCallback(AddToShellRecentDocsThread, copy));
    // No thread took the copy over, so it is freed here.
    if (!h) {
        str::Free(copy);
        return;
    }
    // Closing the handle leaves the thread running.
    CloseHandle(h);
}
