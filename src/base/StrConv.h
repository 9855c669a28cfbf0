// Conversions between UTF-8 (the program's text), UTF-16 (what Windows
// wants) and code pages, and the reading of a text by its byte-order mark.
// Invalid input becomes replacement chars; it is not rejected.
// Results without Temp come from the allocator argument (null: the C heap)
// and are freed by the caller; Temp results live in the thread's temporary
// allocator until its next reset. Every result is zero-terminated.
#pragma once

#include "base/Allocator.h"
#include "base/Str.h"
#include "base/StrUtil.h"

// code page of 7-bit US-ASCII
constexpr UINT kCodePageUsAscii = 20127;

// UTF-16 form of cb bytes of s (cb -1: up to the zero) from the allocator
// (null: the C heap); null for null s, an empty text for cb 0
WCHAR* ToWStr(const char* s, size_t cb = str::kLenToZero, Allocator* a = nullptr);
// UTF-8 form of cch WCHARs of s
char* ToUtf8(const WCHAR* s, size_t cch = str::kLenToZero, Allocator* a = nullptr);

// the same in the thread's temporary allocator: never freed by the caller
WCHAR* ToWStrTemp(const char* s, size_t cb = str::kLenToZero);
char* ToUtf8Temp(const WCHAR* s, size_t cch = str::kLenToZero);
// null for an empty builder
WCHAR* ToWStrTemp(const Str& s);

// lets text readers pass UTF-16 through the same call as converted text
inline const WCHAR* AsWStr(const WCHAR* s) {
    return s;
}

// cch WCHARs of s in the code page; null for null s or when nothing converts
char* WStrToCodePage(UINT codePage, const WCHAR* s, size_t cch = str::kLenToZero, Allocator* a = nullptr);
// cb bytes of s (in the code page) as UTF-16; null for null s
WCHAR* CodePageToWStr(const char* s, UINT codePage, int cb = -1);
WCHAR* CodePageToWStrTemp(const char* s, UINT codePage, int cb = -1);
WCHAR* AnsiToWStrTemp(const char* s, int cb = -1);
// a temporary copy of s moved from one code page to another
char* ConvertCodePageTemp(const char* s, UINT fromCodePage, UINT toCodePage);
char* CodePageToUtf8Temp(const char* s, UINT codePage);
// C-heap texts in and out of the ANSI code page
char* WStrToAnsi(const WCHAR* s);
char* Utf8ToAnsi(const char* s);
char* AnsiToUtf8(const char* s, int cb = -1);

// UTF-8 of a zero-terminated block read from a file, by its byte-order mark
// (UTF-8, UTF-16 LE or BE); without one, UTF-8 when it is valid, else ANSI.
// UTF-16 text runs to a zero WCHAR: file blocks end in enough zero bytes.
char* ToUtf8FromBomTemp(const char* data);
// the same bounded by the slice's size, for blocks without trailing zeros
char* ToUtf8FromBomTemp(const ByteSlice& data);
