// Message digests (MD5, SHA-1, SHA-256) and the check of a SHA-1 signed
// text, all through the Windows CryptoAPI.
#pragma once

#include "base/BaseUtil.h"

#include <wincrypt.h>

constexpr DWORD kMD5DigestSize = 16;
constexpr DWORD kSHA1DigestSize = 20;
constexpr DWORD kSHA256DigestSize = 32;
// CryptHashData takes a 32-bit length: larger inputs go in pieces of this size
constexpr size_t kMaxHashPieceSize = 0xFFFFFFFF;

// The digest of len bytes into out (digestSize bytes) with the provider's
// algorithm. False when any step fails; out is then all zero, so a failed
// digest never passes for a real one. maxPiece is the most bytes handed to
// the system per call.
bool CalcDigest(const void* data, size_t len, u8* out, DWORD digestSize, const char* providerName, DWORD providerType,
                ALG_ID algorithm, size_t maxPiece = kMaxHashPieceSize);

bool CalcMD5Digest(const void* data, size_t len, u8 out[kMD5DigestSize]);
bool CalcSHA1Digest(const void* data, size_t len, u8 out[kSHA1DigestSize]);
bool CalcSHA2Digest(const void* data, size_t len, u8 out[kSHA256DigestSize]);

// Whether the text is signed by the holder of the public key (a CryptoAPI
// PUBLICKEYBLOB). signature is "sha1:" and the signature's hexadecimal
// digits, the bytes in CryptoAPI's order, over the whole text. Without a
// signature, the text's last line carries it after " Signature sha1:" and
// what was signed is everything before that line.
bool VerifySHA1Signature(const char* text, size_t len, const char* signature, const u8* pubKey, size_t pubKeyLen);
