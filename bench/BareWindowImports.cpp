// Makes a bare window import the DLLs a viewer imports, so that the floor
// of start-up can be measured with each one's DLL list: one function of each
// DLL is named in a table the program reads, which keeps the import. Built
// twice: with BARE_WINDOW_TESSARY_IMPORTS (Tessary's list) and without it
// (the peer viewer's list).
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#ifdef BARE_WINDOW_TESSARY_IMPORTS
#include <gdiplus.h>
#include <powrprof.h>
#include <shlwapi.h>
#endif

// read by BareWindow.cpp when it is asked to show the list: never null
extern "C" void* gBareWindowImports[];
void* gBareWindowImports[] = {
    (void*)&RegOpenKeyExW,        // ADVAPI32
    (void*)&DragAcceptFiles,      // SHELL32
    (void*)&GetStockObject,       // GDI32
#ifndef BARE_WINDOW_TESSARY_IMPORTS
    (void*)&GetOpenFileNameW,     // comdlg32: Tessary loads it when a dialog is first asked for
#else
    (void*)&InitCommonControlsEx, // COMCTL32
    (void*)&Gdiplus::GdiplusStartup,
    (void*)&AlphaBlend,           // MSIMG32
    (void*)&OleInitialize,        // ole32
    (void*)&SysFreeString,        // OLEAUT32
    (void*)&GetPwrCapabilities,   // POWRPROF
    (void*)&PathFileExistsW,      // SHLWAPI
#endif
    nullptr,
};
