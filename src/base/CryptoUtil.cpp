#include "base/CryptoUtil.h"

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"

constexpr const char* kBaseProvider = "Microsoft Base Cryptographic Provider v1.0";
constexpr const char* kAesProvider = "Microsoft Enhanced RSA and AES Cryptographic Provider";
// a text that carries its own signature is at least this long
constexpr size_t kMinSelfSignedTextLen = 20;
constexpr const char* kSignaturePrefix = "sha1:";
constexpr const char* kSignatureLineMarker = " Signature sha1:";

// hands len bytes to CryptHashData, at most maxPiece at a time
static bool HashInPieces(HCRYPTHASH hash, const u8* data, size_t len, size_t maxPiece) {
    maxPiece = std::min(std::max(maxPiece, (size_t)1), kMaxHashPieceSize);
    do {
        DWORD n = (DWORD)std::min(len, maxPiece);
        if (!CryptHashData(hash, data, n, 0)) {
            return false;
        }
        data += n;
        len -= n;
    } while (len > 0);
    return true;
}

// Every step runs only when the ones before it worked: a later step on a
// handle that was never made would only fail again.
bool CalcDigest(const void* data, size_t len, u8* out, DWORD digestSize, const char* providerName, DWORD providerType,
                ALG_ID algorithm, size_t maxPiece) {
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    BOOL ok = CryptAcquireContextW(&prov, nullptr, ToWStrTemp(providerName), providerType, CRYPT_VERIFYCONTEXT);
    ReportIf(!ok);
    if (ok) {
        ok = CryptCreateHash(prov, algorithm, 0, 0, &hash);
        ReportIf(!ok);
    }
    if (ok) {
        ok = HashInPieces(hash, (const u8*)data, data ? len : 0, maxPiece);
        ReportIf(!ok);
    }
    if (ok) {
        DWORD hashLen = 0;
        DWORD argSize = sizeof(hashLen);
        ok = CryptGetHashParam(hash, HP_HASHSIZE, (BYTE*)&hashLen, &argSize, 0);
        ReportIf(!ok);
        if (ok && (ReportIf(sizeof(DWORD) != argSize) || ReportIf(digestSize != hashLen))) {
            ok = FALSE;
        }
    }
    if (ok) {
        DWORD hashLen = digestSize;
        ok = CryptGetHashParam(hash, HP_HASHVAL, out, &hashLen, 0);
        ReportIf(!ok);
        if (ok && ReportIf(digestSize != hashLen)) {
            ok = FALSE;
        }
    }
    if (hash) {
        CryptDestroyHash(hash);
    }
    if (prov) {
        CryptReleaseContext(prov, 0);
    }
    if (!ok) {
        memset(out, 0, digestSize);
    }
    return ok != FALSE;
}

bool CalcMD5Digest(const void* data, size_t len, u8 out[kMD5DigestSize]) {
    return CalcDigest(data, len, out, kMD5DigestSize, kBaseProvider, PROV_RSA_FULL, CALG_MD5);
}

bool CalcSHA1Digest(const void* data, size_t len, u8 out[kSHA1DigestSize]) {
    return CalcDigest(data, len, out, kSHA1DigestSize, kBaseProvider, PROV_RSA_FULL, CALG_SHA1);
}

bool CalcSHA2Digest(const void* data, size_t len, u8 out[kSHA256DigestSize]) {
    return CalcDigest(data, len, out, kSHA256DigestSize, kAesProvider, PROV_RSA_AES, CALG_SHA_256);
}

// the position of the first occurrence of find in [s, end), or null
static const char* FindInRange(const char* s, const char* end, const char* find) {
    size_t n = strlen(find);
    for (; s + n <= end; s++) {
        if (memcmp(s, find, n) == 0) {
            return s;
        }
    }
    return nullptr;
}

// The hexadecimal digits from s up to end or the first white space, as
// bytes in the order written (from the heap). False for an odd count or a
// pair that is not hexadecimal.
static bool ParseSignatureHex(const char* s, const char* end, u8** bytesOut, size_t* nOut) {
    const char* stop = s;
    while (stop < end && !str::IsWhitespace(*stop)) {
        stop++;
    }
    size_t nDigits = (size_t)(stop - s);
    if (nDigits == 0 || (nDigits % 2) != 0) {
        return false;
    }
    size_t n = nDigits / 2;
    u8* bytes = (u8*)malloc(n);
    if (!bytes || !str::HexToBytes(str::DupTemp(s, nDigits), bytes, n)) {
        free(bytes);
        return false;
    }
    *bytesOut = bytes;
    *nOut = n;
    return true;
}

// Finds what was signed (a prefix of the text) and the signature bytes.
static bool SplitSignedText(const char* text, size_t len, const char* signature, size_t* signedLenOut, u8** sigOut,
                            size_t* sigLenOut) {
    if (signature) {
        if (!str::StartsWith(signature, kSignaturePrefix)) {
            return false;
        }
        const char* hex = signature + strlen(kSignaturePrefix);
        *signedLenOut = len;
        return ParseSignatureHex(hex, hex + strlen(hex), sigOut, sigLenOut);
    }
    if (len < kMinSelfSignedTextLen || memchr(text, 0, len)) {
        return false;
    }
    // the last line starts after the last line feed before the final char
    const char* end = text + len;
    const char* lf = end - 2;
    while (lf >= text && *lf != '\n') {
        lf--;
    }
    if (lf < text) {
        return false;
    }
    const char* marker = FindInRange(lf + 1, end, kSignatureLineMarker);
    if (!marker) {
        return false;
    }
    *signedLenOut = (size_t)(lf + 1 - text);
    const char* hex = marker + strlen(kSignatureLineMarker);
    return ParseSignatureHex(hex, end, sigOut, sigLenOut);
}

bool VerifySHA1Signature(const char* text, size_t len, const char* signature, const u8* pubKey, size_t pubKeyLen) {
    if (!text || !pubKey) {
        return false;
    }
    size_t signedLen = 0;
    u8* sig = nullptr;
    size_t sigLen = 0;
    if (!SplitSignedText(text, len, signature, &signedLen, &sig, &sigLen)) {
        return false;
    }
    HCRYPTPROV prov = 0;
    HCRYPTKEY key = 0;
    HCRYPTHASH hash = 0;
    bool ok = CryptAcquireContextW(&prov, nullptr, ToWStrTemp(kBaseProvider), PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    ok = ok && pubKeyLen <= 0xFFFFFFFF && CryptImportKey(prov, pubKey, (DWORD)pubKeyLen, 0, 0, &key);
    ok = ok && CryptCreateHash(prov, CALG_SHA1, 0, 0, &hash);
    ok = ok && HashInPieces(hash, (const u8*)text, signedLen, kMaxHashPieceSize);
    ok = ok && sigLen <= 0xFFFFFFFF && CryptVerifySignatureW(hash, sig, (DWORD)sigLen, key, nullptr, 0);
    if (hash) {
        CryptDestroyHash(hash);
    }
    if (key) {
        CryptDestroyKey(key);
    }
    if (prov) {
        CryptReleaseContext(prov, 0);
    }
    free(sig);
    return ok;
}
