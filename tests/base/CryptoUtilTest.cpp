/*
 * Tests digests against known values, and signature checks against signatures made on the spot.
 * Signer creates an RSA key pair, signs a text and passes the text and its exported public key to
 * VerifySHA1Signature. The signature is either given apart as a "sha1:" string or, when that
 * pointer is null, taken from the last line of the text. ReportWatch catches the report that a
 * failed digest raises.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CryptoUtil.h"
#include "base/StrUtil.h"
#include "ReportWatch.h"

static std::string Hex(const u8* d, size_t n) {
    char* s = str::BytesToHex(d, n);
    std::string res = s;
    free(s);
    return res;
}

TEST(Crypto, KnownDigests) {
    // The buffer fits the longest of the three digests, and Hex is told how many bytes are in use.
    u8 out[kSHA256DigestSize];
    ASSERT_TRUE(CalcMD5Digest("", 0, out));
    EXPECT_EQ(Hex(out, kMD5DigestSize), "d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_TRUE(CalcMD5Digest("abc", 3, out));
    EXPECT_EQ(Hex(out, kMD5DigestSize), "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_TRUE(CalcSHA1Digest("abc", 3, out));
    EXPECT_EQ(Hex(out, kSHA1DigestSize), "a9993e364706816aba3e25717850c26c9cd0d89d");
    ASSERT_TRUE(CalcSHA2Digest("abc", 3, out));
    EXPECT_EQ(Hex(out, kSHA256DigestSize), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Inputs longer than one system call takes are hashed piece by piece; small
// pieces here stand in for the 4 GiB limit.
TEST(Crypto, PiecesGiveTheSameDigest) {
    std::vector<u8> data(1000);
    for (size_t i = 0; i < data.size(); i++) {
        // The bytes run 3, 10, 17 and so on, repeating after 256 steps, so a piece that is skipped
        // or hashed out of order changes the digest.
        data[i] = (u8)(i * 7 + 3);
    }
    u8 whole[kSHA1DigestSize], pieces[kSHA1DigestSize];
    ASSERT_TRUE(CalcSHA1Digest(data.data(), data.size(), whole));
    // For 1000 bytes, a piece of 7 gives 142 full pieces and one of 6, 999 leaves a last piece of
    // one byte, 1000 fits exactly and 4096 is longer than the input.
    for (size_t piece : {(size_t)1, (size_t)7, (size_t)999, (size_t)1000, (size_t)4096}) {
        SCOPED_TRACE(piece);
        // Without this, the digest of the previous round could pass for the current one.
        memset(pieces, 0, sizeof(pieces));
        ASSERT_TRUE(CalcDigest(data.data(), data.size(), pieces, kSHA1DigestSize,
                               "Microsoft Base Cryptographic Provider v1.0", PROV_RSA_FULL, CALG_SHA1, piece));
        EXPECT_EQ(memcmp(whole, pieces, sizeof(whole)), 0);
    }
}

// A failed digest says so and leaves no stale bytes that could pass for one.
TEST(Crypto, FailedDigestIsFalseAndZero) {
    const u8 zero[kSHA1DigestSize] = {};
    struct Case {
        const char* provider;
        DWORD type;
        ALG_ID alg;
        DWORD size;
        const char* report;
    };
    // The first row names a provider that cannot be opened. The second asks for 20 bytes from MD5,
    // which gives 16, so the length check fails.
    const Case cases[] = {
        {"No Such Cryptographic Provider", PROV_RSA_FULL, CALG_MD5, kMD5DigestSize, "!ok"},
        {"Microsoft Base Cryptographic Provider v1.0", PROV_RSA_FULL, CALG_MD5, kSHA1DigestSize,
         "digestSize != hashLen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        ReportWatch reports;
        u8 out[kSHA1DigestSize];
        // The buffer starts out nonzero, so zeros afterwards must have been written by the failing
        // call.
        memset(out, 0xAA, sizeof(out));
        EXPECT_FALSE(CalcDigest("abc", 3, out, c.size, c.provider, c.type, c.alg));
        EXPECT_EQ(memcmp(out, zero, c.size), 0);
        EXPECT_GE(reports.Count(), 1);
        EXPECT_EQ(reports.Last(), c.report);
    }
}

// A throw-away signing key pair of the CryptoAPI, as the program's maker holds one.
struct Signer {
    HCRYPTPROV prov = 0;
    HCRYPTKEY key = 0;
    std::vector<u8> pubKey;
    Signer() {
        // CRYPT_VERIFYCONTEXT keeps the keys out of any stored key container, so nothing has to be
        // deleted from the system later.
        CryptAcquireContextW(&prov, nullptr, L"Microsoft Base Cryptographic Provider v1.0", PROV_RSA_FULL,
                             CRYPT_VERIFYCONTEXT);
        // The upper 16 bits of the flags are the key length. 1024 bits make a signature of 128
        // bytes, or 256 hexadecimal digits.
        CryptGenKey(prov, AT_SIGNATURE, (1024 << 16), &key);
        DWORD cb = 0;
        CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &cb);
        pubKey.resize(cb);
        // A constructor returns no result, so an empty pubKey marks the failure; the tests assert
        // on it before they sign.
        if (!CryptExportKey(key, 0, PUBLICKEYBLOB, 0, pubKey.data(), &cb)) {
            pubKey.clear();
        }
    }
    ~Signer() {
        // The key belongs to the context, so it is destroyed before the context is released.
        CryptDestroyKey(key);
        CryptReleaseContext(prov, 0);
    }
    // the signature's hexadecimal digits, in CryptoAPI's byte order
    std::string Sign(const std::string& text) const {
        HCRYPTHASH hash = 0;
        CryptCreateHash(prov, CALG_SHA1, 0, 0, &hash);
        CryptHashData(hash, (const BYTE*)text.data(), (DWORD)text.size(), 0);
        DWORD cb = 0;
        // The first call, with a null buffer, only asks for the size; the second one signs. An
        // empty string tells the caller that signing failed.
        CryptSignHashW(hash, AT_SIGNATURE, nullptr, 0, nullptr, &cb);
        std::vector<u8> sig(cb);
        bool ok = CryptSignHashW(hash, AT_SIGNATURE, nullptr, 0, sig.data(), &cb);
        CryptDestroyHash(hash);
        return ok ? Hex(sig.data(), cb) : std::string();
    }
    bool Verify(const std::string& text, const char* signature) const {
        return VerifySHA1Signature(text.data(), text.size(), signature, pubKey.data(), pubKey.size());
    }
};

TEST(Crypto, SignatureGivenApart) {
    Signer signer;
    ASSERT_FALSE(signer.pubKey.empty());
    std::string text = "Tessary 3.1\nhttps://example.invalid/Tessary-3.1.zip\n";
    std::string hex = signer.Sign(text);
    ASSERT_FALSE(hex.empty());

    EXPECT_TRUE(signer.Verify(text, ("sha1:" + hex).c_str()));
    EXPECT_TRUE(signer.Verify(text, ("sha1:" + hex + "\r\nmore").c_str())); // digits end at white space
    std::string changed = text;
    // Index 8 is the 3 of "3.1", so the text now says 2.1 under an unchanged signature.
    changed[8] = '2';
    EXPECT_FALSE(signer.Verify(changed, ("sha1:" + hex).c_str()));
    EXPECT_FALSE(signer.Verify(text, hex.c_str()));                                // no "sha1:"
    EXPECT_FALSE(signer.Verify(text, ("sha1:" + hex.substr(1)).c_str()));          // odd digit count
    // "zz" replaces two digits, so the count stays even and only the check of the digits
    // themselves can refuse it.
    EXPECT_FALSE(signer.Verify(text, ("sha1:zz" + hex.substr(2)).c_str()));        // not hexadecimal
    EXPECT_FALSE(signer.Verify(text, "sha1:"));

    Signer other;
    EXPECT_FALSE(other.Verify(text, ("sha1:" + hex).c_str()));
    // Seven bytes are less than the 8-byte header of a public key blob.
    EXPECT_FALSE(VerifySHA1Signature(text.data(), text.size(), ("sha1:" + hex).c_str(), signer.pubKey.data(), 7));
}

TEST(Crypto, SignatureOnTheLastLine) {
    Signer signer;
    ASSERT_FALSE(signer.pubKey.empty());
    // The signed text includes the newline before the signature line, but not that line, which
    // could not cover itself.
    std::string signedPart = "[Update]\nLatest: 3.1\nUrl: https://example.invalid/u.zip\n";
    std::string hex = signer.Sign(signedPart);
    ASSERT_FALSE(hex.empty());
    std::string line = "Tessary Signature sha1:" + hex;

    EXPECT_TRUE(signer.Verify(signedPart + line, nullptr));
    EXPECT_TRUE(signer.Verify(signedPart + line + "\n", nullptr));
    EXPECT_TRUE(signer.Verify(signedPart + line + " trailing words\n", nullptr));

    std::string changed = signedPart + line;
    changed[2] = 'u';
    EXPECT_FALSE(signer.Verify(changed, nullptr));
    // The marker has to match exactly: a space before the digits or a small "s" in "Signature" is
    // enough to refuse it.
    EXPECT_FALSE(signer.Verify(signedPart + "Tessary Signature sha1: " + hex, nullptr));
    EXPECT_FALSE(signer.Verify(signedPart + "Tessary signature sha1:" + hex, nullptr));
    // a zero byte anywhere, a text without a last line, or a too short one
    std::string withZero = signedPart + line;
    withZero[3] = 0;
    EXPECT_FALSE(signer.Verify(withZero, nullptr));
    // This text has no newline, so no signed part comes before the signature line. The next one
    // ends right after the marker, without digits.
    EXPECT_FALSE(signer.Verify(" Signature sha1:" + hex, nullptr));
    EXPECT_FALSE(signer.Verify("a\n Signature sha1:", nullptr));
    EXPECT_FALSE(VerifySHA1Signature(nullptr, 0, nullptr, signer.pubKey.data(), signer.pubKey.size()));
}
