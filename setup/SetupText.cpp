// Conversions between the program's UTF-8 strings and Windows' UTF-16.
#include "Setup.h"

// The first call only measures, the second fills the buffer. Passing the size keeps the terminator
// out of the count; a failed measurement gives an empty string.
std::wstring Widen(const std::string& s) {
    if (s.empty()) {
        return {};
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w(n > 0 ? n : 0, L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), w.data(), n);
    }
    return w;
}

// Mirrors Widen; the early return is needed because the API rejects a length of 0.
std::string Narrow(const std::wstring& w) {
    if (w.empty()) {
        return {};
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n : 0, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), s.data(), n, nullptr, nullptr);
    }
    return s;
}

// Also joins registry keys and value names. An empty folder yields "\name", so callers check for
// that first.
std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + "\\" + name;
}
