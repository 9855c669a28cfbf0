// System functions whose DLL the first window never needs: the common
// dialogs, printing, CryptoAPI, signature checks, the internet functions
// and version resources. The program does not import them; each DLL is
// loaded from the system folder when one of its functions is first called,
// so a start does not load and initialise them (with the DLLs they pull in,
// a dozen modules under Wine). Any thread.
//
// Each wrapper calls the system function of the same name. When the DLL or
// the function cannot be had, it sets the last error to
// ERROR_PROC_NOT_FOUND and returns the function's own failure value
// (FALSE, null, 0, or the HRESULT or status named beside it), so callers
// keep their usual failure paths.
#pragma once

#include "base/BaseUtil.h"

// clang-format off
#include <commdlg.h>
#include <winspool.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <wininet.h>
#include <urlmon.h>
// clang-format on

namespace lazydll {

// comdlg32.dll
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
// E_FAIL
HRESULT PrintDlgExW(PRINTDLGEXW* pd);

// winspool.drv
BOOL OpenPrinterW(WCHAR* printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults);
BOOL ClosePrinter(HANDLE printer);
BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD cbBuf, DWORD* cbNeeded);
BOOL GetDefaultPrinterW(WCHAR* buf, DWORD* cch);
// -1
LONG DocumentPropertiesW(HWND hwnd, HANDLE printer, WCHAR* deviceName, DEVMODEW* out, DEVMODEW* in, DWORD mode);
// -1
int DeviceCapabilitiesW(const WCHAR* device, const WCHAR* port, WORD capability, WCHAR* output,
                        const DEVMODEW* devMode);

// crypt32.dll
BOOL CryptProtectData(DATA_BLOB* in, const WCHAR* description, DATA_BLOB* entropy, void* reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);
BOOL CryptUnprotectData(DATA_BLOB* in, WCHAR** description, DATA_BLOB* entropy, void* reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);
BOOL CryptQueryObject(DWORD objectType, const void* object, DWORD expectedContentTypeFlags,
                      DWORD expectedFormatTypeFlags, DWORD flags, DWORD* msgAndCertEncodingType, DWORD* contentType,
                      DWORD* formatType, HCERTSTORE* certStore, HCRYPTMSG* msg, const void** context);
BOOL CryptMsgGetParam(HCRYPTMSG msg, DWORD paramType, DWORD index, void* data, DWORD* cbData);
BOOL CryptMsgClose(HCRYPTMSG msg);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encodingType, DWORD findFlags, DWORD findType,
                                          const void* findPara, PCCERT_CONTEXT prevCert);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT cert);
// 0
DWORD CertGetNameStringW(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* typePara, WCHAR* name, DWORD cchName);

// wintrust.dll; TRUST_E_PROVIDER_UNKNOWN
LONG WinVerifyTrust(HWND hwnd, GUID* action, void* data);

// wininet.dll
HINTERNET InternetOpenW(const WCHAR* agent, DWORD accessType, const WCHAR* proxy, const WCHAR* proxyBypass,
                        DWORD flags);
HINTERNET InternetOpenUrlW(HINTERNET inet, const WCHAR* url, const WCHAR* headers, DWORD headersLen, DWORD flags,
                           DWORD_PTR context);
HINTERNET InternetConnectW(HINTERNET inet, const WCHAR* server, INTERNET_PORT port, const WCHAR* user,
                           const WCHAR* password, DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestW(HINTERNET conn, const WCHAR* verb, const WCHAR* objectName, const WCHAR* version,
                           const WCHAR* referrer, const WCHAR** acceptTypes, DWORD flags, DWORD_PTR context);
BOOL HttpSendRequestA(HINTERNET req, const char* headers, DWORD headersLen, void* optional, DWORD optionalLen);
BOOL HttpQueryInfoW(HINTERNET req, DWORD infoLevel, void* buf, DWORD* bufLen, DWORD* index);
BOOL InternetReadFile(HINTERNET file, void* buf, DWORD toRead, DWORD* read);
BOOL InternetSetOptionW(HINTERNET h, DWORD option, void* buf, DWORD bufLen);
BOOL InternetCloseHandle(HINTERNET h);
BOOL InternetGetLastResponseInfoA(DWORD* error, char* buf, DWORD* bufLen);

// urlmon.dll; E_NOTIMPL
HRESULT CoInternetGetSession(DWORD mode, IInternetSession** session, DWORD reserved);

// version.dll
DWORD GetFileVersionInfoSizeW(const WCHAR* path, DWORD* handle);
BOOL GetFileVersionInfoW(const WCHAR* path, DWORD handle, DWORD len, void* data);
BOOL VerQueryValueW(const void* block, const WCHAR* subBlock, void** buf, UINT* len);

} // namespace lazydll
