#include <gtest/gtest.h>

#include "base/DynamicFunctions.h"

static std::wstring ModulePath(HMODULE h) {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(h, path, MAX_PATH);
    return path;
}

static std::wstring ExeDir() {
    std::wstring exe = ModulePath(nullptr);
    return exe.substr(0, exe.find_last_of(L"\\/"));
}

TEST(DynamicFunctions, SafeLoadLibraryLoadsFromSystemDirOnly) {
    EXPECT_EQ(SafeLoadLibrary(nullptr), nullptr);
    EXPECT_EQ(SafeLoadLibrary("no-such-library-here.dll"), nullptr);

    WCHAR sysDir[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(sysDir, MAX_PATH), 0u);
    HMODULE h = SafeLoadLibrary("version.dll");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(_wcsnicmp(ModulePath(h).c_str(), sysDir, wcslen(sysDir)), 0);

    // a DLL planted beside the executable under a name the system directory
    // lacks must not be found, although a plain LoadLibrary finds it
    std::wstring planted = ExeDir() + L"\\tessary-planted-probe.dll";
    ASSERT_TRUE(CopyFileW((std::wstring(sysDir) + L"\\version.dll").c_str(), planted.c_str(), FALSE));
    HMODULE plain = LoadLibraryW(L"tessary-planted-probe.dll");
    HMODULE safe = SafeLoadLibrary("tessary-planted-probe.dll");
    if (plain) {
        FreeLibrary(plain);
    }
    DeleteFileW(planted.c_str());
    EXPECT_EQ(safe, nullptr);
    if (!plain) {
        GTEST_SKIP() << "this system does not load a copied system DLL under another name, so the plant is not proven";
    }
}

// Sets a bound pointer to null for the scope, as on a system without it.
template <typename Fn>
struct Unbind {
    Fn* ptr;
    Fn saved;
    explicit Unbind(Fn* p) : ptr(p), saved(*p) {
        *p = nullptr;
    }
    ~Unbind() {
        *ptr = saved;
    }
};

// a composition query that fails after writing TRUE, and a theme query
// that answers with a BOOL other than 1
static HRESULT WINAPI FailingCompositionQuery(BOOL* enabled) {
    *enabled = TRUE;
    return E_FAIL;
}
static BOOL WINAPI ThemedAsSeven() {
    return 7;
}

TEST(DynamicFunctions, BindsAndFallsBackToNeutralValues) {
    LoadDynamicFunctions();
    // present on every supported system (and in Wine)
    EXPECT_NE(DynGetDpiForWindow, nullptr);
    EXPECT_NE(DynNtSetInformationProcess, nullptr);
    EXPECT_NE(DynGetFinalPathNameByHandleW, nullptr);
    EXPECT_NE(DynDwmSetWindowAttribute, nullptr);

    {
        Unbind<FnDwmSetWindowAttribute> noSet(&DynDwmSetWindowAttribute);
        Unbind<FnDwmIsCompositionEnabled> noComposition(&DynDwmIsCompositionEnabled);
        // an invalid window shows that the window is never touched
        EXPECT_EQ(DwmSetCaptionColor((HWND)(intptr_t)0x1234, RGB(1, 2, 3)), E_NOTIMPL);
        EXPECT_FALSE(dynamic::IsCompositionEnabled());
        Unbind<FnOpenThemeData> noTheme(&DynOpenThemeData);
        EXPECT_EQ(dynamic::OpenThemeData(nullptr, L"WINDOW"), nullptr);
        Unbind<FnIsAppThemed> noThemed(&DynIsAppThemed);
        EXPECT_FALSE(dynamic::IsAppThemed());
        Unbind<FnCloseThemeData> noClose(&DynCloseThemeData);
        Unbind<FnGetThemeColor> noColor(&DynGetThemeColor);
        Unbind<FnDwmDefWindowProc> noDef(&DynDwmDefWindowProc);
        EXPECT_EQ(dynamic::CloseThemeData(nullptr), E_NOTIMPL);
        COLORREF color = RGB(1, 2, 3);
        EXPECT_EQ(dynamic::GetThemeColor(nullptr, 0, 0, 0, &color), E_NOTIMPL);
        EXPECT_EQ(color, RGB(1, 2, 3)) << "the argument is not touched";
        LRESULT res = 77;
        EXPECT_EQ(dynamic::DefWindowProc(nullptr, WM_NULL, 0, 0, &res), FALSE);
        EXPECT_EQ(res, 77);

        // a failed query is no composition, whatever it wrote; a bound
        // answer becomes a strict bool
        DynDwmIsCompositionEnabled = FailingCompositionQuery;
        EXPECT_FALSE(dynamic::IsCompositionEnabled());
        DynIsAppThemed = ThemedAsSeven;
        bool themed = dynamic::IsAppThemed();
        u8 stored = 0;
        memcpy(&stored, &themed, 1);
        EXPECT_EQ(stored, 1);
    }
    EXPECT_NE(DynDwmSetWindowAttribute, nullptr);

    bool hadGestures = dynamic::HasGestureApi();
    {
        Unbind<FnCloseGestureInfoHandle> noClose(&DynCloseGestureInfoHandle);
        EXPECT_FALSE(dynamic::HasGestureApi());
        EXPECT_EQ(dynamic::CloseGestureInfoHandle(nullptr), FALSE);
    }
    EXPECT_EQ(dynamic::HasGestureApi(), hadGestures);

    // these must not crash when bound; their effect is the system's
    EnableDataExecutionPrevention();
    PreloadDlls();
    EXPECT_NE(GetModuleHandleW(L"shlwapi.dll"), nullptr);
}

TEST(DynamicFunctions, NormalizeUnicodeString) {
    LoadDynamicFunctions();
    {
        Unbind<FnNormalizeString> missing(&DynNormalizeString);
        EXPECT_EQ(NormalizeUnicodeString("abc", NormalizationKC), nullptr);
    }
    if (!DynNormalizeString) {
        GTEST_SKIP() << "normaliz.dll is not available";
    }
    // compatibility composition: the "fi" ligature splits, e + combining acute composes
    char* s = NormalizeUnicodeString("\xEF\xAC\x81 e\xCC\x81", NormalizationKC);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "fi \xC3\xA9");
    free(s);
}
