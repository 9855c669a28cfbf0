// Translation of English UI texts into the current UI language. The
// translations of every language live in one text resource of the
// executable; a language's strings are taken from it when the language is
// first chosen and kept until the program ends, so a text handed out stays
// valid after the language changes. The caller never frees the result.
#pragma once

#include "core/Languages.h"

// the resource id (RT_RCDATA) of the translations text
constexpr int kTranslationsResourceId = 2;

// the translation in the current language, or s itself
const char* GetTranslation(const char* s);
// An unknown code logs and selects English; the current code does nothing.
void SetCurrentLangByCode(const char* code);
const char* GetCurrentLangCode();
// forces a right-to-left UI whatever the language, to check the mirrored
// layout without a translation
extern bool gDebugRtl;
// the UI reads right to left: gDebugRtl, or a right-to-left language
bool IsCurrLangRtl();
// the message box style flags (MB_*) that make a box read and align right
// to left when the UI does; 0 otherwise
unsigned int MessageBoxRtlFlags();

// <0, 0, >0 as a sorts before, with or after b by the UI language's
// collation (ignoring case, numbers by value): a list a user reads sorts
// the way a dictionary of the language does, "Übersetzung" among the U in
// German. Null sorts first.
int CompareUiText(const char* a, const char* b);

// "\n", "\r" and "\t" escapes undone; a backslash before any other
// character stays a backslash and that character is dropped; a backslash
// that ends the text stays. A C-heap copy.
char* UnescapeTranslation(const char* s, size_t len);
