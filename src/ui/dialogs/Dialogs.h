// Entry points of the small modal dialogs of the frame window. Each runs
// its template modally over parent and returns what the user chose; a
// dialog that could not be created counts as cancelled. UI thread.
#pragma once

#include <windows.h>

#include <prsht.h>

#include "ui/dialogs/DialogIds.h"

struct GlobalPrefs;
struct PrintAdvancedData;

// A heap page label, or null when cancelled. onlyNumber: the document has
// no page labels, the field takes digits only.
char* Dialog_GoToPage(HWND parent, const char* currPageLabel, int pageCount, bool onlyNumber);
// Asks for the password of fileName (shown as given). rememberOut, when
// given, offers "remember the password" and receives the choice. A heap
// password, or null when cancelled.
char* Dialog_GetPassword(HWND parent, const char* fileName, bool* rememberOut);
// a heap search text, or null; matchCase (when given) is read and, on OK,
// written back
char* Dialog_Find(HWND parent, const char* previousSearch, bool* matchCase);
// the chosen language code (the language table's own text), or null
const char* Dialog_ChangeLanguage(HWND parent, const char* currLangCode);
// true when "Zoom" was pressed; *currZoom is then the chosen zoom
bool Dialog_CustomZoom(HWND parent, bool forChm, float* currZoom);
// IDOK or IDCANCEL; prefs change only on OK
INT_PTR Dialog_Settings(HWND parent, GlobalPrefs* prefs);
// true on OK: *favName is then the trimmed name (heap) or null for none;
// Cancel leaves it
bool Dialog_AddFavorite(HWND parent, const char* pageLabel, char** favName);
// the "Advanced" page of the print dialog, editing data while it is shown
HPROPSHEETPAGE CreatePrintAdvancedPage(PrintAdvancedData* data);

constexpr const char* kPasswordDialogTitle = "Enter password";
// control ids of the password dialog (tests script it through them)
constexpr int kIdPasswordEdit = IDC_GET_PASSWORD_EDIT;
constexpr int kIdRememberPassword = IDC_REMEMBER_PASSWORD;
constexpr int kIdPasswordMessage = IDC_GET_PASSWORD_LABEL;
