// TessarySetup: installs Tessary for the current user. Started from the
// folder that holds Tessary.exe, it copies it into LocalAppData\Tessary
// (or a fixed folder when the system cannot name LocalAppData),
// creates the desktop and start-menu shortcuts, offers Tessary for ".pdf"
// files and reports in one box. No window, no questions, no command line.
#include "Setup.h"

#include <objbase.h>

namespace {

// Where a shortcut goes and how the box names it when it cannot be made.
struct ShortcutPlace {
    const KNOWNFOLDERID* folder;
    const char* name;
};

const ShortcutPlace kShortcutPlaces[] = {
    {&FOLDERID_Desktop, "桌面快捷方式"},
    {&FOLDERID_Programs, "开始菜单快捷方式"},
};

// Copies every row; returns the number of required rows that failed.
int CopySetupFiles(const std::string& from, const std::string& to, std::string& firstFailed) {
    int failures = 0;
    for (const SetupFileEntry& e : kSetupFiles) {
        if (CopyOneFile(JoinPath(from, e.source), JoinPath(to, e.target)) || !e.required) {
            continue;
        }
        failures++;
        if (firstFailed.empty()) {
            firstFailed = e.target;
        }
    }
    return failures;
}

int RunSetup() {
    std::string source = GetOwnFolder();
    // The user's own application-data folder, whatever drives the machine
    // has; the fixed folder only when the system cannot name that one.
    std::string localAppData = GetKnownFolderPath(FOLDERID_LocalAppData);
    std::string installFolder =
        localAppData.empty() ? std::string(kFixedInstallFolder) : JoinPath(localAppData, kInstallFolderName);
    if (!EnsureDirectory(installFolder)) {
        ShowBox(FolderFailureText(installFolder), kFailureTitle, MB_ICONERROR);
        return 1;
    }

    std::string firstFailed;
    int failures = CopySetupFiles(source, installFolder, firstFailed);
    if (failures > 0) {
        ShowBox(CopyFailureText(failures, firstFailed, installFolder), kFailureTitle, MB_ICONERROR);
        return 1;
    }

    std::string exePath = JoinPath(installFolder, kInstalledExeName);
    std::vector<std::string> notDone;
    for (const ShortcutPlace& place : kShortcutPlaces) {
        // An unknown folder would put the link into the drive's root.
        std::string folder = GetKnownFolderPath(*place.folder);
        if (folder.empty() || FAILED(CreateShortcut(JoinPath(folder, kShortcutName), exePath, installFolder))) {
            notDone.push_back(place.name);
        }
    }
    std::vector<std::string> failedEntries = RegisterPdfAssociation(exePath);
    for (const std::string& entry : RegisterUninstallEntry(installFolder, exePath)) {
        failedEntries.push_back(entry);
    }
    for (const std::string& entry : failedEntries) {
        notDone.push_back("注册表项 HKCU\\" + entry);
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);

    ShowBox(SuccessText(installFolder, notDone), kProgramTitle, notDone.empty() ? MB_ICONINFORMATION : MB_ICONWARNING);
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Run from a download folder: a DLL planted beside this program must not
    // be loaded in place of the system's (COM and the shell load more).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
    // Without COM only the shortcuts are missing; the box then says so.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int res = RunSetup();
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return res;
}
