#include "base/FileSignature.h"

// clang-format off
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/TempAllocator.h"
#include "base/LazyDlls.h"

bool IsSignedFile(const char* path) {
    WCHAR* pathW = ToWStrTemp(path);
    if (!pathW) {
        return false;
    }
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = pathW;

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // nothing is kept, so nothing has to be closed
    data.dwStateAction = WTD_STATEACTION_IGNORE;
    data.dwProvFlags = WTD_SAFER_FLAG;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG res = lazydll::WinVerifyTrust(nullptr, &action, &data);
    return res == 0;
}

// The signature's certificates and message, closed together. Each step
// below needs the one before it: a crafted file can fail at any of them.
struct EmbeddedSignature {
    HCERTSTORE store = nullptr;
    HCRYPTMSG msg = nullptr;

    ~EmbeddedSignature() {
        if (msg) {
            lazydll::CryptMsgClose(msg);
        }
        if (store) {
            lazydll::CertCloseStore(store, 0);
        }
    }
};

// the first signer's information in the temporary allocator, or null
static CMSG_SIGNER_INFO* FirstSignerInfoTemp(HCRYPTMSG msg) {
    DWORD size = 0;
    if (!lazydll::CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) {
        logf("GetSignerNameTemp: no signer, error 0x%x\n", (unsigned)GetLastError());
        return nullptr;
    }
    if (size < sizeof(CMSG_SIGNER_INFO) || size > kMaxSignerInfoSize) {
        logf("GetSignerNameTemp: signer information of %u bytes\n", (unsigned)size);
        return nullptr;
    }
    auto info = (CMSG_SIGNER_INFO*)Allocator::AllocZero(GetTempAllocator(), size);
    if (!info || !lazydll::CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, info, &size)) {
        logf("GetSignerNameTemp: signer information not read\n");
        return nullptr;
    }
    return info;
}

char* GetSignerNameTemp(const char* path) {
    WCHAR* pathW = ToWStrTemp(path);
    if (!pathW) {
        return nullptr;
    }
    EmbeddedSignature sig;
    BOOL ok = lazydll::CryptQueryObject(CERT_QUERY_OBJECT_FILE, pathW, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                               CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &sig.store, &sig.msg,
                               nullptr);
    if (!ok || !sig.store || !sig.msg) {
        return nullptr;
    }
    CMSG_SIGNER_INFO* signer = FirstSignerInfoTemp(sig.msg);
    if (!signer) {
        return nullptr;
    }
    // the signer's certificate is the one with its issuer and serial number
    CERT_INFO certInfo{};
    certInfo.Issuer = signer->Issuer;
    certInfo.SerialNumber = signer->SerialNumber;
    PCCERT_CONTEXT cert = lazydll::CertFindCertificateInStore(sig.store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                     CERT_FIND_SUBJECT_CERT, &certInfo, nullptr);
    if (!cert) {
        logf("GetSignerNameTemp: the signer's certificate is missing\n");
        return nullptr;
    }
    WCHAR name[kMaxSignerNameLen];
    DWORD n = lazydll::CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, dimof(name));
    lazydll::CertFreeCertificateContext(cert);
    // n counts the terminating zero: 1 is an empty name
    if (n < 2) {
        return nullptr;
    }
    return ToUtf8Temp(name, n - 1);
}
