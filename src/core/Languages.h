// The UI languages: a fixed table of code, Windows language id and the name
// shown in the language dialog. Only languages the translations resource
// carries in full are listed, so a user never picks a language that shows
// English. Row 0 is English.
#pragma once

#include "base/BaseUtil.h"

int GetLangsCount();
// null outside 0..GetLangsCount()-1
const char* GetLangCodeByIndex(int idx);
const char* GetLangNameByIndex(int idx);
// the Windows language id of a row, 0 outside the table
LANGID GetLangIdByIndex(int idx);
// the row of a code (exact, case-sensitive), -1 when unknown
int GetLangIndex(const char* code);
// the table's own copy of the code, or null when unknown
const char* IsValidLangCode(const char* code);
// right-to-left languages: Arabic, Hebrew
bool IsLangRtl(int idx);
// the code for a Windows language id: the row with exactly that id, else
// the row of its primary language, else "en"
const char* LangCodeFromLangId(LANGID langId);
// LangCodeFromLangId of the system's UI language
const char* GetDefaultLangCode();
