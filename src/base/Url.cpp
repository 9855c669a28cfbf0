/*
 * Cuts paths and file names out of URLs and turns file URLs into Windows paths. The functions look
 * for separators in the encoded text and decode afterwards, so an escaped '#', '?' or '/' does not
 * act as a separator. Results are temporary copies, which is why DecodeInPlace may overwrite them.
 */
#include "base/Url.h"

#include <ctype.h>
#include <string.h>
#include "base/StrTemp.h"
#include "base/StrUtil.h"

namespace url {

static int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void DecodeInPlace(char* s) {
    if (!s) {
        return;
    }
    char* dst = s;
    // The output is never longer than the input, so dst cannot overtake src. Each escape is
    // decoded once: "%2541" becomes "%41" and stays so. A terminator after '%' gives hi = -1,
    // which keeps src[2] from being read beyond the text.
    for (const char* src = s; *src;) {
        int hi = src[0] == '%' ? HexDigitValue(src[1]) : -1;
        int lo = hi >= 0 ? HexDigitValue(src[2]) : -1;
        int c = (hi << 4) | lo;
        if (lo < 0 || c == 0) {
            *dst++ = *src++;
            continue;
        }
        *dst++ = (char)c;
        src += 3;
    }
    *dst = 0;
}

char* GetFullPathTemp(const char* url) {
    if (!url) {
        return nullptr;
    }
    size_t len = strcspn(url, "#?");
    char* res = str::DupTemp(url, len);
    DecodeInPlace(res);
    return res;
}

char* GetFileNameTemp(const char* url) {
    if (!url) {
        return nullptr;
    }
    // cut before decoding: an encoded slash is part of the name
    size_t len = strcspn(url, "#?");
    const char* name = url;
    for (size_t i = 0; i < len; i++) {
        if (url[i] == '/' || url[i] == '\\') {
            name = url + i + 1;
        }
    }
    // Nothing follows the last separator, as in "dir/" or "dir/?x", or the path itself is empty.
    if (name == url + len) {
        return nullptr;
    }
    char* res = str::DupTemp(name, (size_t)(url + len - name));
    DecodeInPlace(res);
    return res;
}

bool IsAbsolute(const char* url) {
    const char* colon = str::FindChar(url, ':');
    if (!colon) {
        return false;
    }
    const char* hash = str::FindChar(url, '#');
    return !hash || colon < hash;
}

char* FilePathFromUrlTemp(const char* url) {
    if (!str::StartsWithI(url, "file:")) {
        return nullptr;
    }
    const char* rest = url + 5;
    const char* host = nullptr;
    if (str::StartsWith(rest, "//")) {
        // the authority: empty or "localhost" for this machine, else a server
        rest += 2;
        const char* end = rest + strcspn(rest, "/");
        // For "///C:/x" the authority is empty, so end equals rest and the path starts at the
        // third slash. For "//server/share" host is set and rest stays on the server name, to be
        // joined behind "//" below.
        bool local = end == rest || (end - rest == 9 && str::EqNI(rest, "localhost", 9));
        if (!local) {
            host = rest;
        }
        if (!host) {
            rest = end;
        }
    }
    // "/C:/x" and "/C|/x" name a drive
    if (!host && rest[0] == '/' && isalpha((unsigned char)rest[1]) && (rest[2] == ':' || rest[2] == '|')) {
        rest++;
    }
    if (!*rest || (!host && rest[0] == '/')) {
        // no drive and no server: nothing a Windows path can name
        return nullptr;
    }
    char* res = host ? str::JoinTemp("//", rest, nullptr) : str::DupTemp(rest);
    DecodeInPlace(res);
    // Runs after decoding, so slashes that came from "%2F" are turned as well.
    for (char* c = res; *c; c++) {
        *c = *c == '/' ? '\\' : *c;
    }
    if (!host && res[1] == '|') {
        res[1] = ':';
    }
    return res;
}

} // namespace url
