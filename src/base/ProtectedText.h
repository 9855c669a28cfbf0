// Secrets kept in text files (saved document keys) are stored protected for
// the current Windows user with DPAPI, as a marked hexadecimal text
// ("dpapi:..."), so that a copy of the file is useless to anyone else.
#pragma once

#include "base/BaseUtil.h"

namespace protectedtext {

constexpr const char* kMarker = "dpapi:";
// longest protected text that is unprotected; longer ones are outside input gone wrong
constexpr size_t kMaxProtectedTextLen = 64 * 1024;

// whether s is in the protected form
bool IsProtected(const char* s);
// the protected form of plain as a C-heap text; null for null or on failure
char* Protect(const char* plain);
// the plain text of a protected form (C heap); null when it is not one or
// cannot be unprotected (another user or machine)
char* Unprotect(const char* text);

} // namespace protectedtext
