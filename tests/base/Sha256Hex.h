// The SHA-256 digest of some bytes as the update answers write it: 64
// lower-case hexadecimal digits.
#pragma once

#include <stdio.h>

#include <string>

#include "base/BaseUtil.h"
#include "base/CryptoUtil.h"

inline std::string Sha256Hex(const std::string& data) {
    u8 digest[kSHA256DigestSize];
    CalcSHA2Digest(data.data(), data.size(), digest);
    char hex[kSHA256DigestSize * 2 + 1];
    for (DWORD i = 0; i < kSHA256DigestSize; i++) {
        snprintf(hex + i * 2, 3, "%02x", digest[i]);
    }
    return hex;
}
