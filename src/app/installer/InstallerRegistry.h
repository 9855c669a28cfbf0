// The registry entries of an installed viewer: the uninstall entry, the file
// associations of the document extensions it opens, its default-program
// capabilities, and the shell previewer and search filter. The installer
// writes them, the uninstaller removes them. Every writer takes the root
// (HKEY_LOCAL_MACHINE for all users, HKEY_CURRENT_USER otherwise).
#pragma once

#include "base/BaseUtil.h"
#include "core/TessaryVersion.h"

// the product's name in the registry: uninstall key, Capabilities, ProgID prefix
constexpr const char* kRegAppName = "Tessary";
// the executable in the installation folder
constexpr const char* kInstalledExeName = "Tessary.exe";
constexpr const char* kInstallerVersion = kTessaryVersion;
constexpr const char* kRegPathProduct = "Software\\Tessary";
constexpr const char* kRegPathCapabilities = "SOFTWARE\\Tessary\\Capabilities";
// the ProgID the setup program registers for ".pdf"
constexpr const char* kSetupProgId = "Tessary.Document";
// a value of the uninstall entry written by the setup program: the names of
// the files it put into the installation folder, separated by '|' (which no
// file name holds)
constexpr const char* kRegInstalledFilesValue = "InstalledFiles";

// the extensions an installed viewer is associated with, as a multisz list
extern const char* const kInstalledExtensions;

// one row of the previewer's registration: a preview-handler class and the
// one or two extensions it serves
struct PreviewerClass {
    const char* clsid;
    const char* ext;
    const char* ext2;
};
constexpr int kPreviewerClassCount = 9;
extern const PreviewerClass kPreviewerClasses[kPreviewerClassCount];

constexpr const char* kSearchFilterClsid = "{5F06B26D-240E-49D9-B64A-E488E53F1C9F}";
constexpr const char* kPersistentHandlerClsid = "{D5E5EE14-F419-4E3F-9363-A03840778BCF}";
constexpr const char* kThumbnailProviderKey = "{e357fccd-a995-4576-b01f-234630154e96}";
constexpr const char* kPreviewHandlerKey = "{8895b1c6-b41f-4c1c-a562-0d564250836f}";
constexpr const char* kImageExtractorKey = "{bb2e617c-0920-11d1-9a0b-00c04fc2d6c1}";
constexpr const char* kPreviewSurrogateAppId = "{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}";

// "Software\Microsoft\Windows\CurrentVersion\Uninstall\" + name
char* GetRegPathUninstTemp(const char* name);
// "Software\Classes\Applications\" + name + ".exe"
char* GetRegClassesAppTemp(const char* name);

// the size of every file below folder, recursively (links are not followed)
i64 GetDirSize(const char* folder);
// the uninstall entry's "EstimatedSize": kilobytes, capped to 32 bits
DWORD EstimatedSizeKb(i64 bytes);
// the uninstall command: the quoted executable, " -uninstall", " -all-users"
char* UninstallCommandTemp(const char* exePath, bool allUsers);
// the icon string of an extension's ProgID: the quoted executable and the
// icon's index (2 for ".epub", 3 for comic books, 1 otherwise)
char* ExtensionIconTemp(const char* exePath, const char* ext);

bool WriteUninstallerRegistryInfo(HKEY root, bool allUsers, const char* installDir);
bool WriteExtendedFileExtensionInfo(HKEY root, const char* exePath);
bool RemoveUninstallerRegistryInfo(HKEY root);
void RemoveInstallRegistryKeys(HKEY root);

bool InstallPreviewDll(const char* dllPath, bool allUsers);
bool UninstallPreviewDll();
bool IsPreviewInstalled();
bool InstallSearchFilter(const char* dllPath, bool allUsers);
bool UninstallSearchFilter();
bool IsSearchFilterInstalled();

// Deletes the key only when it holds neither sub-keys nor values. True when
// the key is absent or was empty; false when it holds anything.
bool DeleteEmptyRegKey(HKEY root, const char* keyName);
// Deletes a shell handler key (default value = a class) only when it names
// our class: another program's handler of the same extension stays.
bool DeleteHandlerKeyIfOurs(HKEY root, const char* keyName, const char* ourClsid);
