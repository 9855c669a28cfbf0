// The setup program's file work: its own folder, the installation folder and
// the copies.
#include "Setup.h"

// Longest path Windows accepts with long paths enabled, in UTF-16 units.
static constexpr DWORD kMaxModulePath = 32768;

const SetupFileEntry kSetupFiles[2] = {
    {"Tessary.exe", "Tessary.exe", true},
    {"README.txt", "使用说明.txt", false},
};

std::string GetOwnFolder() {
    // GetModuleFileNameW truncates silently when the buffer is too small:
    // grow it until the whole path fits.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), (DWORD)buf.size());
        if (n == 0) {
            return {};
        }
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        if (buf.size() >= kMaxModulePath) {
            return {};
        }
        buf.resize(buf.size() * 2);
    }
    size_t sep = buf.find_last_of(L"\\/");
    if (sep == std::wstring::npos) {
        return {};
    }
    return Narrow(buf.substr(0, sep));
}

static bool IsDirectory(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool EnsureDirectory(const std::string& path) {
    std::wstring wpath = Widen(path);
    if (IsDirectory(wpath)) {
        return true;
    }
    // A separator at index 0..2 belongs to a root ("C:\", "\\"): never
    // create a drive or the root itself.
    size_t sep = path.find_last_of("\\/");
    if (sep != std::string::npos && sep >= 3) {
        if (!EnsureDirectory(path.substr(0, sep))) {
            return false;
        }
    }
    if (CreateDirectoryW(wpath.c_str(), nullptr)) {
        return true;
    }
    // Created meanwhile by someone else counts, a file of that name does not.
    return GetLastError() == ERROR_ALREADY_EXISTS && IsDirectory(wpath);
}

bool CopyOneFile(const std::string& from, const std::string& to) {
    return CopyFileW(Widen(from).c_str(), Widen(to).c_str(), FALSE) != 0;
}
