// The setup program's steps: UTF-8 strings inside, UTF-16 only at the calls
// into Windows (Widen / Narrow).
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

// One file copied from the setup program's folder into the installation folder.
struct SetupFileEntry {
    const char* source;
    const char* target;
    bool required;
};

extern const SetupFileEntry kSetupFiles[2];

// Fixed names: the installed executable, the shortcuts and the registration.
extern const char* const kInstallFolderName;
// where the installation goes when the local application-data folder is unknown
extern const char* const kFixedInstallFolder;
extern const char* const kInstalledExeName;
extern const char* const kShortcutName;
extern const char* const kProgramVersion;
extern const char* const kProgramTitle;
extern const char* const kFailureTitle;

std::wstring Widen(const std::string& s);
std::string Narrow(const std::wstring& s);
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder that holds this program's own executable; empty when unknown.
std::string GetOwnFolder();
// True when the folder exists at the end; a file of that name is no folder.
bool EnsureDirectory(const std::string& path);
bool CopyOneFile(const std::string& from, const std::string& to);

// Empty when the system cannot name the folder.
std::string GetKnownFolderPath(const KNOWNFOLDERID& id);
HRESULT CreateShortcut(const std::string& linkPath, const std::string& targetPath, const std::string& workFolder);
LSTATUS WriteRegString(const std::string& subKey, const char* valueName, const std::string& data);
// Writes the ".pdf" registration of the installed executable and returns the
// entries that could not be written ("key" or "key\value").
std::vector<std::string> RegisterPdfAssociation(const std::string& exePath);
// Writes the uninstall entry the viewer's "-uninstall" finds the installation
// by (folder, command, the files copied) and returns the entries that could
// not be written.
std::vector<std::string> RegisterUninstallEntry(const std::string& installFolder, const std::string& exePath);

// Texts of the final boxes.
std::string SuccessText(const std::string& installFolder, const std::vector<std::string>& notDone);
std::string FolderFailureText(const std::string& installFolder);
std::string CopyFailureText(int failures, const std::string& firstFailed, const std::string& installFolder);
void ShowBox(const std::string& text, const std::string& title, UINT icon);
