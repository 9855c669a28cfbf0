// Optional system functions bound at run time: the program never links to
// them, so it starts on systems that lack them. Each lives in a global
// pointer Dyn<name>, null until LoadDynamicFunctions has run and null for
// ever when its DLL or the function is missing. DLLs are loaded from the
// Windows system directory only.
#pragma once

#include "base/BaseUtil.h"
#include "base/WinDeclarations.h"

#include <dbghelp.h>
#include <dwmapi.h>
#include <uxtheme.h>
#include <winternl.h>

// The bound functions, one list per DLL, in the order they are looked up.
#define DYN_KERNEL32_FUNCTIONS(V)                                                                                     \
    V(SetProcessDEPPolicy)                                                                                            \
    V(IsWow64Process)                                                                                                 \
    V(GetProcessInformation)                                                                                          \
    V(SetDllDirectoryW)                                                                                               \
    V(SetDefaultDllDirectories)                                                                                       \
    V(RtlCaptureContext)                                                                                              \
    V(RtlCaptureStackBackTrace)                                                                                       \
    V(SetThreadDescription)                                                                                           \
    V(GetFinalPathNameByHandleW)                                                                                      \
    V(SetProcessMitigationPolicy)

#define DYN_NTDLL_FUNCTIONS(V) V(NtSetInformationProcess)

#define DYN_USER32_FUNCTIONS(V)                                                                                       \
    V(GetDpiForWindow)                                                                                                \
    V(GetThreadDpiAwarenessContext)                                                                                   \
    V(GetAwarenessFromDpiAwarenessContext)                                                                            \
    V(SetThreadDpiAwarenessContext)                                                                                   \
    V(SetGestureConfig)                                                                                               \
    V(GetGestureInfo)                                                                                                 \
    V(CloseGestureInfoHandle)

#define DYN_UXTHEME_FUNCTIONS(V)                                                                                      \
    V(IsAppThemed)                                                                                                    \
    V(OpenThemeData)                                                                                                  \
    V(CloseThemeData)                                                                                                 \
    V(DrawThemeBackground)                                                                                            \
    V(IsThemeActive)                                                                                                  \
    V(IsThemeBackgroundPartiallyTransparent)                                                                          \
    V(SetWindowTheme)                                                                                                 \
    V(GetThemeColor)                                                                                                  \
    V(GetThemePartSize)                                                                                               \
    V(GetThemeMargins)

#define DYN_DWMAPI_FUNCTIONS(V)                                                                                       \
    V(DwmIsCompositionEnabled)                                                                                        \
    V(DwmExtendFrameIntoClientArea)                                                                                   \
    V(DwmDefWindowProc)                                                                                               \
    V(DwmGetWindowAttribute)                                                                                          \
    V(DwmSetWindowAttribute)

#define DYN_NORMALIZ_FUNCTIONS(V) V(NormalizeString)

#define DYN_DBGHELP_FUNCTIONS(V)                                                                                      \
    V(MiniDumpWriteDump)                                                                                              \
    V(SymInitializeW)                                                                                                 \
    V(SymCleanup)                                                                                                     \
    V(SymGetOptions)                                                                                                  \
    V(SymSetOptions)                                                                                                  \
    V(StackWalk64)                                                                                                    \
    V(SymFromAddr)                                                                                                    \
    V(SymFunctionTableAccess64)                                                                                       \
    V(SymGetModuleBase64)                                                                                             \
    V(SymSetSearchPathW)                                                                                              \
    V(SymSetSearchPath)                                                                                               \
    V(SymRefreshModuleList)                                                                                           \
    V(SymGetLineFromAddr64)

#define DYN_ALL_FUNCTIONS(V)                                                                                          \
    DYN_KERNEL32_FUNCTIONS(V)                                                                                         \
    DYN_NTDLL_FUNCTIONS(V)                                                                                            \
    DYN_USER32_FUNCTIONS(V)                                                                                           \
    DYN_UXTHEME_FUNCTIONS(V)                                                                                          \
    DYN_DWMAPI_FUNCTIONS(V)                                                                                           \
    DYN_NORMALIZ_FUNCTIONS(V)                                                                                         \
    DYN_DBGHELP_FUNCTIONS(V)

// Fn<name> is the pointer type, Dyn<name> the pointer
#define DYN_DECLARE_POINTER(name)                                                                                     \
    using Fn##name = decltype(&::name);                                                                               \
    extern Fn##name Dyn##name;
DYN_ALL_FUNCTIONS(DYN_DECLARE_POINTER)
#undef DYN_DECLARE_POINTER

// The DLL from the system directory, never from the program's folder, the
// current directory or the PATH; null when it cannot be loaded there.
HMODULE SafeLoadLibrary(const char* dllName);

// Binds every Dyn<name> pointer. Called once on the UI thread during start-up,
// before other threads exist; the pointers are read-only afterwards.
void LoadDynamicFunctions();

// Loads the system DLLs that are used later from the system directory now,
// so that no later load can pick up a planted copy.
void PreloadDlls();

void EnableDataExecutionPrevention();

// A new heap UTF-8 string in the Unicode normalisation form (e.g.
// NormalizationKC); null, never the input, when NormalizeString is missing
// or fails.
char* NormalizeUnicodeString(const char* s, int form);

// DWMWA_CAPTION_COLOR of the window; E_NOTIMPL without desktop composition
HRESULT DwmSetCaptionColor(HWND hwnd, COLORREF color);

// Calls through the bound pointers. Each returns what the system function
// returns, or a neutral value without touching its arguments when the
// function is not bound.
namespace dynamic {
// both gesture functions are bound
bool HasGestureApi();
BOOL GetGestureInfo(HGESTUREINFO hGestureInfo, PGESTUREINFO pGestureInfo);
BOOL CloseGestureInfoHandle(HGESTUREINFO hGestureInfo);
BOOL SetGestureConfig(HWND hwnd, DWORD dwReserved, UINT cIDs, PGESTURECONFIG pGestureConfig, UINT cbSize);

bool IsAppThemed();
HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList);
HRESULT CloseThemeData(HTHEME hTheme);
HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pRect, LPCRECT pClipRect);
BOOL IsThemeActive();
BOOL IsThemeBackgroundPartiallyTransparent(HTHEME hTheme, int iPartId, int iStateId);
HRESULT GetThemeColor(HTHEME hTheme, int iPartId, int iStateId, int iPropId, COLORREF* pColor);
HRESULT GetThemePartSize(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT prc, THEMESIZE eSize, SIZE* psz);
HRESULT GetThemeMargins(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, int iPropId, LPCRECT prc,
                        MARGINS* pMargins);

// false also when the call fails
bool IsCompositionEnabled();
HRESULT ExtendFrameIntoClientArea(HWND hwnd, const MARGINS* pMarInset);
BOOL DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* plResult);
HRESULT GetWindowAttribute(HWND hwnd, DWORD dwAttribute, PVOID pvAttribute, DWORD cbAttribute);
HRESULT SetWindowAttribute(HWND hwnd, DWORD dwAttribute, LPCVOID pvAttribute, DWORD cbAttribute);

// asks that images load from the system directory first
void SetProcessMitigationPolicy();
} // namespace dynamic
