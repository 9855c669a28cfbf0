// Signatures embedded in copies of a small program, made by
// tests/fixtures/make_signed_fixtures.py with certificates nobody trusts.
#include <gtest/gtest.h>

#include <string>

#include "../TestFixtures.h"
#include "base/FileSignature.h"

namespace {

// "Tést Sïgner Łódź"
const char* kFirstSigner = "T\xC3\xA9st S\xC3\xAFgner \xC5\x81\xC3\xB3" "d\xC5\xBA";

std::string SignedFixture(const char* name) {
    return FixturePath((std::string("signed/") + name).c_str());
}

TEST(FileSignature, SignerNames) {
    struct Case {
        const char* file;
        const char* signer; // null: none can be read
    } cases[] = {
        {"signed.exe", kFirstSigner},
        // the nested second signature does not count
        {"signed-twice.exe", kFirstSigner},
        // the name does not depend on the program's digest
        {"tampered.exe", kFirstSigner},
        {"unsigned.exe", nullptr},
        // the signer's certificate is not in the signature
        {"sig-no-certs.exe", nullptr},
        {"sig-no-signer.exe", nullptr},
        {"sig-truncated.exe", nullptr},
        {"sig-garbage.exe", nullptr},
        {"no-such-file.exe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = SignedFixture(c.file);
        ASSERT_FALSE(path.empty());
        char* name = GetSignerNameTemp(path.c_str());
        if (c.signer) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.signer);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
    EXPECT_EQ(GetSignerNameTemp(nullptr), nullptr);
}

// Wine checks a signature against the program's digest but does not ask
// whether anybody trusts its root certificate.
bool WineSkipsChainTrust() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(FileSignature, OnlyIntactSignaturesVerify) {
    const char* broken[] = {"tampered.exe",      "unsigned.exe",    "sig-no-certs.exe", "sig-no-signer.exe",
                            "sig-truncated.exe", "sig-garbage.exe", "no-such-file.exe"};
    for (const char* f : broken) {
        EXPECT_FALSE(IsSignedFile(SignedFixture(f).c_str())) << f;
    }
    EXPECT_FALSE(IsSignedFile(nullptr));
    // the fixtures' root certificate is trusted by nobody: Windows refuses it
    EXPECT_EQ(IsSignedFile(SignedFixture("signed.exe").c_str()), WineSkipsChainTrust());
}

} // namespace
