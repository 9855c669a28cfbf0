/*
 * Defines the global pointers to optional system functions, fills them from DLLs in the system
 * directory and wraps many of them in calls that tolerate a null pointer. LoadDynamicFunctions has
 * to run first: until then the wrappers return their neutral values, and the process settings that
 * depend on a pointer silently do nothing. PreloadDlls needs only SafeLoadLibrary and can run
 * independently.
 */
#include "base/DynamicFunctions.h"

#include <shlwapi.h>

#include "base/MemUtil.h"
#include "base/StrConv.h"
#include "base/SysInfo.h"

// The same lists drive declaration, definition and binding, so a new function is added in one
// place, the header's list for its DLL.
#define DYN_DEFINE_POINTER(name) Fn##name Dyn##name = nullptr;
DYN_ALL_FUNCTIONS(DYN_DEFINE_POINTER)
#undef DYN_DEFINE_POINTER

// GetSystemDirectoryW must fit the system directory in this many characters
constexpr UINT kSystemDirCch = MAX_PATH;

// loaded from the system folder at start, before anything can load them by
// name from elsewhere; each name closed by a zero, the list by an empty name
static const char* kPreloadDllNames =
    "gdiplus.dll\0msimg32.dll\0shlwapi.dll\0urlmon.dll\0version.dll\0windowscodecs.dll\0wininet.dll\0";

// ProcessExecuteFlags and MEM_EXECUTE_OPTION_DISABLE | MEM_EXECUTE_OPTION_PERMANENT
constexpr int kProcessExecuteFlags = 34;
constexpr ULONG kExecuteOptionDisablePermanent = 5;
// ProcessImageLoadPolicy and its PreferSystem32Images bit
constexpr int kProcessImageLoadPolicy = 10;
constexpr DWORD kPreferSystem32Images = 4;
constexpr DWORD kDwmwaCaptionColor = 35;

// Builds a full path, so that LoadLibraryW does not search for the named file. The module is not
// freed here, which keeps bound function addresses valid.
HMODULE SafeLoadLibrary(const char* dllName) {
    WCHAR dllPath[kSystemDirCch];
    UINT cch = GetSystemDirectoryW(dllPath, dimof(dllPath));
    // When the buffer is too small the return value is the size needed, not zero, so both ends are
    // checked.
    if (cch == 0 || cch >= dimof(dllPath)) {
        return nullptr;
    }
    const WCHAR* nameW = ToWStrTemp(dllName);
    // PathAppendW takes no buffer size and expects room for MAX_PATH characters, so kSystemDirCch
    // must not be made smaller.
    if (!nameW || !PathAppendW(dllPath, nameW)) {
        return nullptr;
    }
    return LoadLibraryW(dllPath);
}

// GetProcAddress of a null module would search the executable itself
template <typename Fn>
static void Bind(HMODULE h, const char* name, Fn* fn) {
    *fn = h ? (Fn)(void*)GetProcAddress(h, name) : nullptr;
}

// Uses the local variable h of the expanding function, which must hold the right module before
// each list is bound.
#define DYN_BIND(name) Bind(h, #name, &Dyn##name);

void LoadDynamicFunctions() {
    HMODULE h = SafeLoadLibrary("kernel32.dll");
    // A missing kernel32, ntdll or user32 is reported, but binding continues and sets that list's
    // pointers to null.
    ReportIf(!h);
    DYN_KERNEL32_FUNCTIONS(DYN_BIND)

    h = SafeLoadLibrary("ntdll.dll");
    ReportIf(!h);
    DYN_NTDLL_FUNCTIONS(DYN_BIND)

    h = SafeLoadLibrary("user32.dll");
    ReportIf(!h);
    DYN_USER32_FUNCTIONS(DYN_BIND)

    h = SafeLoadLibrary("uxtheme.dll");
    // From here on a missing DLL is acceptable: its list is skipped and the pointers keep their
    // initial null.
    if (h) {
        DYN_UXTHEME_FUNCTIONS(DYN_BIND)
    }
    h = SafeLoadLibrary("dwmapi.dll");
    if (h) {
        DYN_DWMAPI_FUNCTIONS(DYN_BIND)
    }
    h = SafeLoadLibrary("normaliz.dll");
    if (h) {
        DYN_NORMALIZ_FUNCTIONS(DYN_BIND)
    }
    h = SafeLoadLibrary("dbghelp.dll");
    // This return is harmless only while dbghelp is the last DLL; a list added below it would be
    // skipped whenever dbghelp is missing.
    if (!h) {
        return;
    }
    DYN_DBGHELP_FUNCTIONS(DYN_BIND)
}

#undef DYN_BIND

void PreloadDlls() {
    // Each step jumps over a name and its zero: "gdiplus.dll" has 11 characters, so the next name
    // starts at offset 12. The literal's own terminator after the last explicit zero forms the
    // empty name that ends the loop.
    for (const char* name = kPreloadDllNames; *name; name += strlen(name) + 1) {
        // The result is ignored, so a DLL that cannot be loaded does not stop the others.
        SafeLoadLibrary(name);
    }
}

// Prefers the documented kernel32 function and falls back to the ntdll call only when that one is
// not bound. Failures of either call are not passed on.
void EnableDataExecutionPrevention() {
    if (DynSetProcessDEPPolicy) {
        DynSetProcessDEPPolicy(PROCESS_DEP_ENABLE);
        return;
    }
    if (DynNtSetInformationProcess) {
        ULONG flags = kExecuteOptionDisablePermanent;
        DynNtSetInformationProcess(GetCurrentProcess(), (PROCESSINFOCLASS)kProcessExecuteFlags, &flags, sizeof(flags));
    }
}

HRESULT DwmSetCaptionColor(HWND hwnd, COLORREF color) {
    return dynamic::SetWindowAttribute(hwnd, kDwmwaCaptionColor, &color, sizeof(color));
}

char* NormalizeUnicodeString(const char* s, int form) {
    FnNormalizeString fn = DynNormalizeString;
    if (!fn) {
        return nullptr;
    }
    const WCHAR* ws = ToWStrTemp(s);
    if (!ws) {
        return nullptr;
    }
    // Length -1 marks the input as zero-terminated, so the terminator is counted and written with
    // the result. A null buffer of size 0 asks only for the size.
    int cchNeeded = fn((NORM_FORM)form, ws, -1, nullptr, 0);
    if (cchNeeded <= 0) {
        return nullptr;
    }
    // the first answer is an estimate: leave room for growth
    int cchBuf = cchNeeded * 2;
    // An estimate of 6 characters, for example, gets a buffer of 12. If even that is too small,
    // the second call fails and the result stays null; there is no retry.
    WCHAR* buf = AllocArray<WCHAR>((size_t)cchBuf);
    if (!buf) {
        return nullptr;
    }
    char* res = nullptr;
    if (fn((NORM_FORM)form, ws, -1, buf, cchBuf) > 0) {
        res = ToUtf8(buf);
    }
    free(buf);
    return res;
}

namespace dynamic {

// Both are required because a gesture handle that has been handled must also be closed.
bool HasGestureApi() {
    return DynGetGestureInfo && DynCloseGestureInfoHandle;
}

BOOL GetGestureInfo(HGESTUREINFO hGestureInfo, PGESTUREINFO pGestureInfo) {
    FnGetGestureInfo fn = DynGetGestureInfo;
    return fn ? fn(hGestureInfo, pGestureInfo) : FALSE;
}

BOOL CloseGestureInfoHandle(HGESTUREINFO hGestureInfo) {
    FnCloseGestureInfoHandle fn = DynCloseGestureInfoHandle;
    return fn ? fn(hGestureInfo) : FALSE;
}

BOOL SetGestureConfig(HWND hwnd, DWORD dwReserved, UINT cIDs, PGESTURECONFIG pGestureConfig, UINT cbSize) {
    FnSetGestureConfig fn = DynSetGestureConfig;
    return fn ? fn(hwnd, dwReserved, cIDs, pGestureConfig, cbSize) : FALSE;
}

bool IsAppThemed() {
    FnIsAppThemed fn = DynIsAppThemed;
    return fn ? fn() != FALSE : false;
}

HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList) {
    FnOpenThemeData fn = DynOpenThemeData;
    return fn ? fn(hwnd, pszClassList) : nullptr;
}

// E_NOTIMPL is a failure code, so callers that test with SUCCEEDED or FAILED need no separate
// check for a missing function.
HRESULT CloseThemeData(HTHEME hTheme) {
    FnCloseThemeData fn = DynCloseThemeData;
    return fn ? fn(hTheme) : E_NOTIMPL;
}

HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pRect, LPCRECT pClipRect) {
    FnDrawThemeBackground fn = DynDrawThemeBackground;
    return fn ? fn(hTheme, hdc, iPartId, iStateId, pRect, pClipRect) : E_NOTIMPL;
}

BOOL IsThemeActive() {
    FnIsThemeActive fn = DynIsThemeActive;
    return fn ? fn() : FALSE;
}

BOOL IsThemeBackgroundPartiallyTransparent(HTHEME hTheme, int iPartId, int iStateId) {
    FnIsThemeBackgroundPartiallyTransparent fn = DynIsThemeBackgroundPartiallyTransparent;
    return fn ? fn(hTheme, iPartId, iStateId) : FALSE;
}

HRESULT GetThemeColor(HTHEME hTheme, int iPartId, int iStateId, int iPropId, COLORREF* pColor) {
    FnGetThemeColor fn = DynGetThemeColor;
    return fn ? fn(hTheme, iPartId, iStateId, iPropId, pColor) : E_NOTIMPL;
}

HRESULT GetThemePartSize(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT prc, THEMESIZE eSize, SIZE* psz) {
    FnGetThemePartSize fn = DynGetThemePartSize;
    // The pointer type comes from the SDK declaration, which may take a non-const RECT; the cast
    // lets this wrapper accept a const one.
    return fn ? fn(hTheme, hdc, iPartId, iStateId, const_cast<RECT*>(prc), eSize, psz) : E_NOTIMPL;
}

HRESULT GetThemeMargins(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, int iPropId, LPCRECT prc,
                        MARGINS* pMargins) {
    FnGetThemeMargins fn = DynGetThemeMargins;
    return fn ? fn(hTheme, hdc, iPartId, iStateId, iPropId, const_cast<RECT*>(prc), pMargins) : E_NOTIMPL;
}

bool IsCompositionEnabled() {
    FnDwmIsCompositionEnabled fn = DynDwmIsCompositionEnabled;
    if (!fn) {
        return false;
    }
    BOOL enabled = FALSE;
    HRESULT hr = fn(&enabled);
    // The call itself can fail, so the flag counts only together with a successful result.
    return SUCCEEDED(hr) && enabled;
}

HRESULT ExtendFrameIntoClientArea(HWND hwnd, const MARGINS* pMarInset) {
    FnDwmExtendFrameIntoClientArea fn = DynDwmExtendFrameIntoClientArea;
    return fn ? fn(hwnd, pMarInset) : E_NOTIMPL;
}

// FALSE tells the caller that the message was not handled, and plResult is then left unset if the
// function is missing, so the caller should read it only after TRUE.
BOOL DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* plResult) {
    FnDwmDefWindowProc fn = DynDwmDefWindowProc;
    return fn ? fn(hwnd, msg, wp, lp, plResult) : FALSE;
}

HRESULT GetWindowAttribute(HWND hwnd, DWORD dwAttribute, PVOID pvAttribute, DWORD cbAttribute) {
    FnDwmGetWindowAttribute fn = DynDwmGetWindowAttribute;
    return fn ? fn(hwnd, dwAttribute, pvAttribute, cbAttribute) : E_NOTIMPL;
}

HRESULT SetWindowAttribute(HWND hwnd, DWORD dwAttribute, LPCVOID pvAttribute, DWORD cbAttribute) {
    FnDwmSetWindowAttribute fn = DynDwmSetWindowAttribute;
    return fn ? fn(hwnd, dwAttribute, pvAttribute, cbAttribute) : E_NOTIMPL;
}

// Has an effect only after LoadDynamicFunctions has bound the pointer, and the outcome is not
// returned to the caller.
void SetProcessMitigationPolicy() {
    FnSetProcessMitigationPolicy fn = DynSetProcessMitigationPolicy;
    if (!fn) {
        return;
    }
    DWORD flags = kPreferSystem32Images;
    fn((PROCESS_MITIGATION_POLICY)kProcessImageLoadPolicy, &flags, sizeof(flags));
    DbgOutLastError(0);
}

} // namespace dynamic
