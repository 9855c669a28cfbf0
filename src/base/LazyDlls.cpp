/*
 * Forwards calls to system functions in DLLs that are loaded only when first needed. A wrapper in
 * lazydll expands LAZY_CALL, whose function-local static asks BindLazy for the address; BindLazy
 * gets the module from LoadLazyDll, which records the outcome in the LazyDll entry shared by the
 * wrappers of that DLL. Later calls go straight through the stored pointer. A failure is stored
 * too: neither a missing DLL nor a missing function is looked for again by the same wrapper. No
 * setup call is needed, since the table entries are constants that exist before any code runs.
 */
#include "base/LazyDlls.h"

#include <winver.h>

#include "base/Atomic.h"
#include "base/DynamicFunctions.h"
#include "base/Log.h"

namespace {

// One system DLL, loaded on the first call of one of its functions. The
// first threads to need it may both load it: the loader counts the
// references and hands both the same module.
struct LazyDll {
    const char* name;
    // Null before the load and also after a failed one; tried tells the two apart. The module is
    // not released here, because the wrappers keep addresses inside it in their statics.
    HMODULE module = nullptr;
    // set once the load was tried, whatever came of it
    int tried = 0;
};

LazyDll gComdlg32{"comdlg32.dll"};
// The extension is spelled out because the loader would add ".dll" only to a name without one.
LazyDll gWinspool{"winspool.drv"};
LazyDll gCrypt32{"crypt32.dll"};
LazyDll gWintrust{"wintrust.dll"};
LazyDll gWininet{"wininet.dll"};
LazyDll gUrlmon{"urlmon.dll"};
LazyDll gVersion{"version.dll"};

HMODULE LoadLazyDll(LazyDll& dll) {
    // A failed load ends here as well, with a null module, so it is tried and logged once rather
    // than on each wrapper's first call.
    if (AtomicBoolGet(&dll.tried)) {
        return dll.module;
    }
    // from the system folder only, like every DLL the program loads
    HMODULE h = SafeLoadLibrary(dll.name);
    if (h) {
        logf("LoadLazyDll: loaded %s on its first use\n", dll.name);
    } else {
        logf("LoadLazyDll: %s could not be loaded: %u\n", dll.name, (unsigned)GetLastError());
    }
    // The module is stored before tried is set. The other way round, a second thread could see
    // tried set, read a null module, and its wrapper would keep that null for the rest of the run.
    dll.module = h;
    AtomicBoolSet(&dll.tried, true);
    return h;
}

// Fn is the pointer type that LAZY_CALL takes from the system header with decltype(&::name). The
// "::" matters, as the wrapper of the same name would be found first inside lazydll, and decltype
// does not evaluate its operand, so naming the function there creates no import.
template <typename Fn>
Fn BindLazy(LazyDll& dll, const char* name) {
    HMODULE h = LoadLazyDll(dll);
    // The step through void* lets the generic FARPROC become any function type without a warning
    // about mismatched signatures.
    Fn fn = h ? (Fn)(void*)GetProcAddress(h, name) : nullptr;
    // Silent when the module itself is missing, since LoadLazyDll has logged that already. The log
    // call comes before LAZY_CALL sets the last error, so it cannot overwrite the code the caller
    // reads.
    if (h && !fn) {
        logf("BindLazy: %s has no %s\n", dll.name, name);
    }
    return fn;
}

} // namespace

// The function of the same name, bound once (thread-safe: a function's
// static is made by one thread); its failure value when it is missing.
#define LAZY_CALL(dll, name, failure, ...)                                                                            \
    static const auto fn = BindLazy<decltype(&::name)>(dll, #name);                                                   \
    if (!fn) {                                                                                                        \
        SetLastError(ERROR_PROC_NOT_FOUND);                                                                           \
        return failure;                                                                                               \
    }                                                                                                                 \
    return fn(__VA_ARGS__);

namespace lazydll {

// As in the other wrappers, the arguments are untouched when the function is missing: output
// parameters keep what the caller put there. When it is present, its result and last error pass
// through unchanged.
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
    LAZY_CALL(gComdlg32, GetOpenFileNameW, FALSE, ofn);
}

BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) {
    LAZY_CALL(gComdlg32, GetSaveFileNameW, FALSE, ofn);
}

// A failure must be a negative HRESULT here: FALSE would be 0, which is S_OK, and the caller would
// take the dialog for shown.
HRESULT PrintDlgExW(PRINTDLGEXW* pd) {
    LAZY_CALL(gComdlg32, PrintDlgExW, E_FAIL, pd);
}

BOOL OpenPrinterW(WCHAR* printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
    LAZY_CALL(gWinspool, OpenPrinterW, FALSE, printerName, printer, defaults);
}

BOOL ClosePrinter(HANDLE printer) {
    LAZY_CALL(gWinspool, ClosePrinter, FALSE, printer);
}

// A caller that first asks for the size with cbBuf 0 gets FALSE in both cases;
// ERROR_PROC_NOT_FOUND instead of ERROR_INSUFFICIENT_BUFFER tells it that cbNeeded was not filled
// in.
BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD cbBuf, DWORD* cbNeeded) {
    LAZY_CALL(gWinspool, GetPrinterW, FALSE, printer, level, info, cbBuf, cbNeeded);
}

BOOL GetDefaultPrinterW(WCHAR* buf, DWORD* cch) {
    LAZY_CALL(gWinspool, GetDefaultPrinterW, FALSE, buf, cch);
}

// The result may be a buffer size or a button id, and errors are negative, so -1 cannot be
// mistaken for either.
LONG DocumentPropertiesW(HWND hwnd, HANDLE printer, WCHAR* deviceName, DEVMODEW* out, DEVMODEW* in, DWORD mode) {
    LAZY_CALL(gWinspool, DocumentPropertiesW, -1, hwnd, printer, deviceName, out, in, mode);
}

int DeviceCapabilitiesW(const WCHAR* device, const WCHAR* port, WORD capability, WCHAR* output,
                        const DEVMODEW* devMode) {
    LAZY_CALL(gWinspool, DeviceCapabilitiesW, -1, device, port, capability, output, devMode);
}

BOOL CryptProtectData(DATA_BLOB* in, const WCHAR* description, DATA_BLOB* entropy, void* reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out) {
    LAZY_CALL(gCrypt32, CryptProtectData, FALSE, in, description, entropy, reserved, prompt, flags, out);
}

BOOL CryptUnprotectData(DATA_BLOB* in, WCHAR** description, DATA_BLOB* entropy, void* reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out) {
    LAZY_CALL(gCrypt32, CryptUnprotectData, FALSE, in, description, entropy, reserved, prompt, flags, out);
}

BOOL CryptQueryObject(DWORD objectType, const void* object, DWORD expectedContentTypeFlags,
                      DWORD expectedFormatTypeFlags, DWORD flags, DWORD* msgAndCertEncodingType, DWORD* contentType,
                      DWORD* formatType, HCERTSTORE* certStore, HCRYPTMSG* msg, const void** context) {
    LAZY_CALL(gCrypt32, CryptQueryObject, FALSE, objectType, object, expectedContentTypeFlags,
              expectedFormatTypeFlags, flags, msgAndCertEncodingType, contentType, formatType, certStore, msg,
              context);
}

BOOL CryptMsgGetParam(HCRYPTMSG msg, DWORD paramType, DWORD index, void* data, DWORD* cbData) {
    LAZY_CALL(gCrypt32, CryptMsgGetParam, FALSE, msg, paramType, index, data, cbData);
}

BOOL CryptMsgClose(HCRYPTMSG msg) {
    LAZY_CALL(gCrypt32, CryptMsgClose, FALSE, msg);
}

BOOL CertCloseStore(HCERTSTORE store, DWORD flags) {
    LAZY_CALL(gCrypt32, CertCloseStore, FALSE, store, flags);
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encodingType, DWORD findFlags, DWORD findType,
                                          const void* findPara, PCCERT_CONTEXT prevCert) {
    LAZY_CALL(gCrypt32, CertFindCertificateInStore, nullptr, store, encodingType, findFlags, findType, findPara,
              prevCert);
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT cert) {
    LAZY_CALL(gCrypt32, CertFreeCertificateContext, FALSE, cert);
}

DWORD CertGetNameStringW(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* typePara, WCHAR* name, DWORD cchName) {
    LAZY_CALL(gCrypt32, CertGetNameStringW, 0, cert, type, flags, typePara, name, cchName);
}

// Zero means that the signature was verified, so the fallback has to be a nonzero status: with
// wintrust.dll missing, a file counts as not verified.
LONG WinVerifyTrust(HWND hwnd, GUID* action, void* data) {
    LAZY_CALL(gWintrust, WinVerifyTrust, TRUST_E_PROVIDER_UNKNOWN, hwnd, action, data);
}

HINTERNET InternetOpenW(const WCHAR* agent, DWORD accessType, const WCHAR* proxy, const WCHAR* proxyBypass,
                        DWORD flags) {
    LAZY_CALL(gWininet, InternetOpenW, nullptr, agent, accessType, proxy, proxyBypass, flags);
}

HINTERNET InternetOpenUrlW(HINTERNET inet, const WCHAR* url, const WCHAR* headers, DWORD headersLen, DWORD flags,
                           DWORD_PTR context) {
    LAZY_CALL(gWininet, InternetOpenUrlW, nullptr, inet, url, headers, headersLen, flags, context);
}

HINTERNET InternetConnectW(HINTERNET inet, const WCHAR* server, INTERNET_PORT port, const WCHAR* user,
                           const WCHAR* password, DWORD service, DWORD flags, DWORD_PTR context) {
    LAZY_CALL(gWininet, InternetConnectW, nullptr, inet, server, port, user, password, service, flags, context);
}

HINTERNET HttpOpenRequestW(HINTERNET conn, const WCHAR* verb, const WCHAR* objectName, const WCHAR* version,
                           const WCHAR* referrer, const WCHAR** acceptTypes, DWORD flags, DWORD_PTR context) {
    LAZY_CALL(gWininet, HttpOpenRequestW, nullptr, conn, verb, objectName, version, referrer, acceptTypes, flags,
              context);
}

BOOL HttpSendRequestA(HINTERNET req, const char* headers, DWORD headersLen, void* optional, DWORD optionalLen) {
    LAZY_CALL(gWininet, HttpSendRequestA, FALSE, req, headers, headersLen, optional, optionalLen);
}

BOOL HttpQueryInfoW(HINTERNET req, DWORD infoLevel, void* buf, DWORD* bufLen, DWORD* index) {
    LAZY_CALL(gWininet, HttpQueryInfoW, FALSE, req, infoLevel, buf, bufLen, index);
}

// The end of the data is reported as TRUE with *read set to 0. FALSE therefore keeps a missing
// function apart from a finished download, and *read must not be used then.
BOOL InternetReadFile(HINTERNET file, void* buf, DWORD toRead, DWORD* read) {
    LAZY_CALL(gWininet, InternetReadFile, FALSE, file, buf, toRead, read);
}

BOOL InternetSetOptionW(HINTERNET h, DWORD option, void* buf, DWORD bufLen) {
    LAZY_CALL(gWininet, InternetSetOptionW, FALSE, h, option, buf, bufLen);
}

BOOL InternetCloseHandle(HINTERNET h) {
    LAZY_CALL(gWininet, InternetCloseHandle, FALSE, h);
}

BOOL InternetGetLastResponseInfoA(DWORD* error, char* buf, DWORD* bufLen) {
    LAZY_CALL(gWininet, InternetGetLastResponseInfoA, FALSE, error, buf, bufLen);
}

// The fallback is a failing HRESULT for the same reason as in PrintDlgExW; session is not written,
// so it holds no interface to release.
HRESULT CoInternetGetSession(DWORD mode, IInternetSession** session, DWORD reserved) {
    LAZY_CALL(gUrlmon, CoInternetGetSession, E_NOTIMPL, mode, session, reserved);
}

// 0 is also the answer for a file without version information, so callers need no separate case
// for a missing version.dll.
DWORD GetFileVersionInfoSizeW(const WCHAR* path, DWORD* handle) {
    LAZY_CALL(gVersion, GetFileVersionInfoSizeW, 0, path, handle);
}

BOOL GetFileVersionInfoW(const WCHAR* path, DWORD handle, DWORD len, void* data) {
    LAZY_CALL(gVersion, GetFileVersionInfoW, FALSE, path, handle, len, data);
}

BOOL VerQueryValueW(const void* block, const WCHAR* subBlock, void** buf, UINT* len) {
    LAZY_CALL(gVersion, VerQueryValueW, FALSE, block, subBlock, buf, len);
}

} // namespace lazydll
