// The UI languages the translations resource can hold: a fixed table of
// code, Windows language id and the name shown in the language dialog.
// Row 0 is English.
#pragma once

#include "base/BaseUtil.h"

int GetLangsCount();
// null outside 0..GetLangsCount()-1
const char* GetLangCodeByIndex(int idx);
const char* GetLangNameByIndex(int idx);
// the row of a code (exact, case-sensitive), -1 when unknown
int GetLangIndex(const char* code);
// the table's own copy of the code, or null when unknown
const char* IsValidLangCode(const char* code);
// right-to-left languages: Arabic, Hebrew, Kurdish, Persian
bool IsLangRtl(int idx);
// the code for a Windows language id: the row with exactly that id, else
// the row of its primary language, else "en"
const char* LangCodeFromLangId(LANGID langId);
// LangCodeFromLangId of the system's UI language
const char* GetDefaultLangCode();
