/*
 * Turns a plain text into marked hexadecimal DPAPI output and back. Protect encrypts the bytes and
 * ProtectedFromBlob puts the marker before their hex form; Unprotect checks marker and length,
 * decodes the hex and decrypts. Both forbid DPAPI to show a prompt, so a call that would need one
 * fails and gives null.
 */
#include "base/ProtectedText.h"

#include <wincrypt.h>

#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/LazyDlls.h"

// without an entropy value: the protection is bound to the user's logon
// credentials, which is what keeps the key from other users
static char* ProtectedFromBlob(const DATA_BLOB& blob) {
    char* hex = str::BytesToHex(blob.pbData, blob.cbData);
    if (!hex) {
        return nullptr;
    }
    char* res = str::Join(protectedtext::kMarker, hex);
    str::Free(hex);
    return res;
}

namespace protectedtext {

bool IsProtected(const char* s) {
    return str::StartsWith(s, kMarker);
}

char* Protect(const char* plain) {
    if (!plain) {
        return nullptr;
    }
    // The terminating zero is not encrypted, so Unprotect must take the text's length from cbData.
    DATA_BLOB in{(DWORD)str::Len(plain), (BYTE*)plain};
    DATA_BLOB out{};
    if (!lazydll::CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        logf("protectedtext::Protect: CryptProtectData failed with %u\n", (unsigned)GetLastError());
        return nullptr;
    }
    char* res = ProtectedFromBlob(out);
    LocalFree(out.pbData);
    return res;
}

char* Unprotect(const char* text) {
    if (!IsProtected(text)) {
        return nullptr;
    }
    const char* hex = text + str::Len(kMarker);
    size_t hexLen = str::Len(hex);
    // Two digits make one byte, so an odd length cannot be decoded; the limit of 65536 digits
    // keeps the buffer within 32768 bytes.
    if (hexLen == 0 || hexLen % 2 != 0 || hexLen > kMaxProtectedTextLen) {
        return nullptr;
    }
    size_t n = hexLen / 2;
    BYTE* bytes = (BYTE*)malloc(n);
    if (!bytes) {
        return nullptr;
    }
    char* res = nullptr;
    DATA_BLOB in{(DWORD)n, bytes};
    DATA_BLOB out{};
    if (!str::HexToBytes(hex, bytes, n)) {
        logf("protectedtext::Unprotect: not a protected text\n");
    } else if (!lazydll::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        logf("protectedtext::Unprotect: CryptUnprotectData failed with %u\n", (unsigned)GetLastError());
    } else {
        res = str::Dup((const char*)out.pbData, out.cbData);
        // Wiped before release, so that the decrypted text does not linger in freed memory.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
    }
    free(bytes);
    return res;
}

} // namespace protectedtext
