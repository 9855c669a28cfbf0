// The setup program's shell work: known folders, shortcuts and the per-user
// registration for ".pdf" files.
#include "Setup.h"

#include <objbase.h>
#include <shobjidl.h>

// Returns the folder's path as UTF-8. An empty result means the lookup failed; RunSetup then uses
// its fixed folder for the installation, or lists the shortcut as not done.
std::string GetKnownFolderPath(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::string res;
    if (SUCCEEDED(hr) && path) {
        res = Narrow(path);
    }
    // The shell allocates the string and the caller must free it, whether the call succeeded or
    // not; CoTaskMemFree accepts null. Narrow has already made its own copy.
    CoTaskMemFree(path);
    return res;
}

// Fills a shell link object in memory, then saves it through the object's IPersistFile interface.
// COM must be initialised on this thread: without it CoCreateInstance fails, and RunSetup lists
// the shortcut as not done.
HRESULT CreateShortcut(const std::string& linkPath, const std::string& targetPath, const std::string& workFolder) {
    IShellLinkW* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link);
    if (FAILED(hr)) {
        return hr;
    }
    std::wstring target = Widen(targetPath);
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(Widen(workFolder).c_str());
    link->SetDescription(Widen(kProgramTitle).c_str());
    // Index 0 takes the first icon in the executable.
    link->SetIconLocation(target.c_str(), 0);
    IPersistFile* file = nullptr;
    // The file interface holds its own reference, so it is released apart from the link, and only
    // when the query succeeded.
    hr = link->QueryInterface(IID_IPersistFile, (void**)&file);
    if (SUCCEEDED(hr)) {
        // Save creates the .lnk file; its result becomes the function's, so a desktop that cannot
        // be written to shows up as a failure.
        hr = file->Save(Widen(linkPath).c_str(), TRUE);
        file->Release();
    }
    link->Release();
    return hr;
}

// Writes one REG_SZ value under HKEY_CURRENT_USER, which needs no administrator rights. The key is
// created with any missing parents, or opened if it exists, and an existing value is overwritten,
// so setup can run again over an earlier installation.
LSTATUS WriteRegString(const std::string& subKey, const char* valueName, const std::string& data) {
    HKEY key = nullptr;
    LSTATUS res = RegCreateKeyExW(HKEY_CURRENT_USER, Widen(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &key, nullptr);
    if (res != ERROR_SUCCESS) {
        return res;
    }
    // Kept in a local so that the pointer passed to RegSetValueExW stays valid; a null valueName
    // must reach the call as null to mean the key's default value.
    std::wstring value = valueName ? Widen(valueName) : std::wstring();
    std::wstring wdata = Widen(data);
    // the size counts the terminating NUL
    res = RegSetValueExW(key, valueName ? value.c_str() : nullptr, 0, REG_SZ, (const BYTE*)wdata.c_str(),
                         (DWORD)((wdata.size() + 1) * sizeof(wchar_t)));
    // The key is closed even when the write failed. The write's error takes precedence, and a
    // failed close is reported only after a successful write.
    LSTATUS closed = RegCloseKey(key);
    return res != ERROR_SUCCESS ? res : closed;
}

// An empty REG_BINARY value: the shell's open-with list needs the name only.
static LSTATUS WriteRegEmptyBinary(const std::string& subKey, const char* valueName) {
    HKEY key = nullptr;
    LSTATUS res = RegCreateKeyExW(HKEY_CURRENT_USER, Widen(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &key, nullptr);
    if (res != ERROR_SUCCESS) {
        return res;
    }
    // Null data with size 0 stores a value that has a name and no bytes.
    res = RegSetValueExW(key, Widen(valueName).c_str(), 0, REG_BINARY, nullptr, 0);
    LSTATUS closed = RegCloseKey(key);
    return res != ERROR_SUCCESS ? res : closed;
}

namespace {
// The value written by one registry row.
enum class RegData { Text, IconString, OpenCommand, EmptyBinary };

// Only Text rows use the text field and must have it non-null, because it is turned into a
// std::string. The other kinds leave it null: their data depends on the installation path or is
// empty.
struct RegRow {
    const char* subKey;
    const char* valueName; // nullptr: the key's default value
    RegData kind;
    const char* text;
};

// Written in this order. The default value of Software\Classes\.pdf and the
// user's choice of default program are never touched: Tessary becomes a
// candidate in the default-programs and open-with lists, not the default.
const RegRow kPdfRegistration[] = {
    {"Software\\Classes\\Tessary.Document", nullptr, RegData::Text, "Tessary 文档"},
    {"Software\\Classes\\Tessary.Document\\DefaultIcon", nullptr, RegData::IconString, nullptr},
    {"Software\\Classes\\Tessary.Document\\shell\\open\\command", nullptr, RegData::OpenCommand, nullptr},
    {"Software\\Classes\\Tessary.Document\\Capabilities", "ApplicationName", RegData::Text, "Tessary"},
    {"Software\\Classes\\Tessary.Document\\Capabilities", "ApplicationDescription", RegData::Text,
     "Tessary、快速的 PDF 阅读器"},
    {"Software\\Classes\\Tessary.Document\\Capabilities\\FileAssociations", ".pdf", RegData::Text,
     "Tessary.Document"},
    {"Software\\Classes\\Applications\\Tessary.exe", "FriendlyAppName", RegData::Text, "Tessary"},
    {"Software\\Classes\\Applications\\Tessary.exe\\DefaultIcon", nullptr, RegData::IconString, nullptr},
    {"Software\\Classes\\Applications\\Tessary.exe\\shell\\open\\command", nullptr, RegData::OpenCommand, nullptr},
    {"Software\\Classes\\.pdf\\OpenWithProgids", "Tessary.Document", RegData::EmptyBinary, nullptr},
    {"Software\\RegisteredApplications", "Tessary", RegData::Text,
     "Software\\Classes\\Tessary.Document\\Capabilities"},
};
} // namespace

// Derives the two path-dependent strings once, then writes the table row by row. For
// C:\A\Tessary.exe the icon is C:\A\Tessary.exe,0 and the command is "C:\A\Tessary.exe" "%1". The
// quotes keep paths with spaces whole, and the shell replaces %1 with the document's path.
std::vector<std::string> RegisterPdfAssociation(const std::string& exePath) {
    std::string icon = exePath + ",0";
    std::string command = "\"" + exePath + "\" \"%1\"";
    std::vector<std::string> failed;
    for (const RegRow& row : kPdfRegistration) {
        LSTATUS res = ERROR_SUCCESS;
        switch (row.kind) {
        case RegData::Text:
            res = WriteRegString(row.subKey, row.valueName, row.text);
            break;
        case RegData::IconString:
            res = WriteRegString(row.subKey, row.valueName, icon);
            break;
        case RegData::OpenCommand:
            res = WriteRegString(row.subKey, row.valueName, command);
            break;
        case RegData::EmptyBinary:
            res = WriteRegEmptyBinary(row.subKey, row.valueName);
            break;
        }
        // A failed row is noted and the loop goes on, so one refused key does not cost the others.
        if (res != ERROR_SUCCESS) {
            // A default value has no name, so the key alone is reported; a named one gives, for
            // example, Software\RegisteredApplications\Tessary.
            failed.push_back(row.valueName ? JoinPath(row.subKey, row.valueName) : std::string(row.subKey));
        }
    }
    return failed;
}

// Same order as WriteRegString, but the four bytes of the number itself are stored, with no
// terminator to count.
static LSTATUS WriteRegDword(const std::string& subKey, const char* valueName, DWORD data) {
    HKEY key = nullptr;
    LSTATUS res = RegCreateKeyExW(HKEY_CURRENT_USER, Widen(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &key, nullptr);
    if (res != ERROR_SUCCESS) {
        return res;
    }
    res = RegSetValueExW(key, Widen(valueName).c_str(), 0, REG_DWORD, (const BYTE*)&data, sizeof(data));
    LSTATUS closed = RegCloseKey(key);
    return res != ERROR_SUCCESS ? res : closed;
}

// Everything goes into one key under the current user's Uninstall branch, which Windows reads for
// its list of installed apps. Failures are collected as key\value and RunSetup adds them to the
// final box.
std::vector<std::string> RegisterUninstallEntry(const std::string& installFolder, const std::string& exePath) {
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary";
    const std::string uninstall = "\"" + exePath + "\" -uninstall";
    // '|' separates the names: no file name holds it
    std::string files;
    // Takes the target names, as they are called in the installation folder. The two rows give
    // Tessary.exe|使用说明.txt, with no separator before the first.
    for (const SetupFileEntry& e : kSetupFiles) {
        files += (files.empty() ? "" : "|") + std::string(e.target);
    }
    // The text member is a std::string because some rows are built at run time, such as the quiet
    // command, which is the normal one with -silent added.
    const struct {
        const char* name;
        std::string text;
    } texts[] = {
        {"DisplayName", "Tessary"},
        {"DisplayVersion", kProgramVersion},
        {"DisplayIcon", exePath},
        {"InstallLocation", installFolder},
        {"UninstallString", uninstall},
        {"QuietUninstallString", uninstall + " -silent"},
        {"InstalledFiles", files},
    };
    std::vector<std::string> failed;
    for (const auto& t : texts) {
        if (WriteRegString(key, t.name, t.text) != ERROR_SUCCESS) {
            failed.push_back(JoinPath(key, t.name));
        }
    }
    // A value of 1 tells Windows to offer no Modify or Repair choice for this entry, only removal.
    for (const char* name : {"NoModify", "NoRepair"}) {
        if (WriteRegDword(key, name, 1) != ERROR_SUCCESS) {
            failed.push_back(JoinPath(key, name));
        }
    }
    return failed;
}
