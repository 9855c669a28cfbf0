// Questions about the Authenticode signature embedded in an executable file:
// does it verify, and who signed it.
#pragma once

#include "base/BaseUtil.h"

// WinVerifyTrust accepts the file's signature (no revocation checks, no UI)
bool IsSignedFile(const char* path);

// the signer information of a file is never read beyond this size
constexpr DWORD kMaxSignerInfoSize = 1024 * 1024;
// longest signer name we return, in UTF-16 units with the zero
constexpr DWORD kMaxSignerNameLen = 512;
// The simple display name (UTF-8) of the certificate of the first signer of
// the file's embedded signature; null when the file has no readable
// signature or the signer's certificate is not in it.
char* GetSignerNameTemp(const char* path);
