// Free functions over zero-terminated text (str::) and double-zero-terminated
// string lists (multisz::). 8-bit text is UTF-8 handled byte by byte; WCHAR
// forms work on UTF-16. Most functions accept null and say what they do with it.
// New strings come from the C heap (free them with str::Free) unless the
// function takes an allocator; a length of (size_t)-1 means: up to the zero.
#pragma once

#include "base/Allocator.h"
#include "base/ByteSlice.h"

#if defined(__GNUC__)
#define PRINTF_LIKE(fmtIdx, firstArgIdx) __attribute__((format(gnu_printf, fmtIdx, firstArgIdx)))
#else
#define PRINTF_LIKE(fmtIdx, firstArgIdx)
#endif

namespace str {

constexpr size_t kLenToZero = (size_t)-1;

enum class TrimOpt {
    Left = 0,
    Right = 1,
    Both = 2,
};

// lengths, freeing, copies

size_t Len(const char* s);
size_t Len(const WCHAR* s);
int Leni(const char* s);
int Leni(const WCHAR* s);

void Free(const char* s);
void Free(const WCHAR* s);
void Free(const void* s);
void FreePtr(char** s);
void FreePtr(const char** s);
void FreePtr(WCHAR** s);
void FreePtr(const WCHAR** s);
void FreePtr(void** s);

char* Dup(Allocator* a, const char* s, size_t n = kLenToZero);
char* Dup(const char* s, size_t n = kLenToZero);
char* Dup(const ByteSlice& d);
WCHAR* Dup(Allocator* a, const WCHAR* s, size_t n = kLenToZero);
WCHAR* Dup(const WCHAR* s, size_t n = kLenToZero);

// the variable owns its text: these free the old one when s differs from it
void ReplacePtr(char** var, char* s);
void ReplaceWithCopy(char** var, const char* s);
void ReplaceWithCopy(char** var, const ByteSlice& s);

// comparison: the same pointer (two nulls included) is equal, one null is not

bool Eq(const char* a, const char* b);
bool Eq(const WCHAR* a, const WCHAR* b);
bool EqI(const char* a, const char* b);
bool EqI(const WCHAR* a, const WCHAR* b);
bool EqN(const char* a, const char* b, size_t n);
bool EqN(const WCHAR* a, const WCHAR* b, size_t n);
bool EqNI(const char* a, const char* b, size_t n);
bool IsEmpty(const char* s);
bool IsEmpty(const WCHAR* s);
bool StartsWith(const char* s, const char* prefix);
bool StartsWith(const WCHAR* s, const WCHAR* prefix);
bool StartsWithI(const char* s, const char* prefix);
bool StartsWithI(const WCHAR* s, const WCHAR* prefix);
bool EndsWith(const char* s, const char* suffix);
bool EndsWith(const WCHAR* s, const WCHAR* suffix);
bool EndsWithI(const char* s, const char* suffix);
bool EndsWithI(const WCHAR* s, const WCHAR* suffix);
// a counted text (n chars) equals a zero-terminated one, ignoring case
bool EqIWithLen(const char* text, size_t n, const char* s);
// equal ignoring case and whitespace between words
bool EqIIgnoreWhitespace(const char* a, const char* b);
// natural order: numbers compare by value, case and whitespace are ignored
int CmpNatural(const char* a, const char* b);
bool IsWhitespaceOnly(const char* s);

// searching

const char* FindChar(const char* s, char c);
const WCHAR* FindChar(const WCHAR* s, WCHAR c);
const char* FindCharLast(const char* s, char c);
const char* Find(const char* s, const char* find);
const WCHAR* Find(const WCHAR* s, const WCHAR* find);
bool Contains(const char* s, const char* find);
int IndexOfChar(const char* s, char c);
const char* FindI(const char* s, const char* find);
bool ContainsI(const char* s, const char* find);
// find s (without its zero) in n bytes that may contain zeros
int IndexOfInBytes(const u8* data, int n, const char* s);

// case and character classes

char* ToLowerInPlace(char* s);
char* ToUpperInPlace(char* s);
char* ToLower(const char* s);
WCHAR* ToLowerInPlace(WCHAR* s);
WCHAR* ToLower(const WCHAR* s);
bool IsDigit(char c);
bool IsDigit(WCHAR c);
bool IsWhitespace(char c);
bool IsWhitespace(WCHAR c);
bool IsAlNum(char c);
// One UTF-16 unit: U+FDD0..U+FDEF, U+FFFE, U+FFFF. A surrogate half is never
// a non-character by itself: the code point it belongs to needs the pair.
bool IsNonCharacter(WCHAR c);
// a full code point: U+FDD0..U+FDEF and every code point ending in FFFE or FFFF
bool IsNonCharacterCodePoint(u32 cp);
bool IsRightToLeft(const WCHAR* s);
bool IsRightToLeft(const char* s);

// edits in place; they shorten the text and write a new terminator

size_t ReplaceCharsInPlace(char* s, const char* oldChars, const char* newChars);
size_t ReplaceCharsInPlace(WCHAR* s, const WCHAR* oldChars, const WCHAR* newChars);
size_t RemoveCharsInPlace(char* s, const char* toRemove);
size_t RemoveCharsInPlace(WCHAR* s, const WCHAR* toRemove);
size_t TrimWhitespaceInPlace(char* s, TrimOpt opt = TrimOpt::Both);
size_t NormalizeWhitespaceInPlace(char* s);
size_t NormalizeWhitespaceInPlace(WCHAR* s);
// collapses every run of CR/LF to one '\n', drops leading and trailing ones
size_t NormalizeNewlinesInPlace(char* s, char* end);
size_t NormalizeNewlinesInPlace(char* s);
bool SkipPrefix(const char** s, const char* prefix);
bool SkipPrefix(char** s, const char* prefix);
const char* SkipChar(const char* s, char c);
char* SkipChar(char* s, char c);
void SkipWhitespaceBack(const char* start, const char** cursor);

// joining and copying into buffers

char* Join(Allocator* a, const char* s1, const char* s2, const char* s3, const char* s4 = nullptr,
           const char* s5 = nullptr);
char* Join(const char* s1, const char* s2, const char* s3 = nullptr);
WCHAR* Join(Allocator* a, const WCHAR* s1, const WCHAR* s2, const WCHAR* s3);
WCHAR* Join(const WCHAR* s1, const WCHAR* s2, const WCHAR* s3 = nullptr);
// every occurrence of find replaced, left to right without overlaps
WCHAR* Replace(const WCHAR* s, const WCHAR* find, const WCHAR* replacement);
// the same from an allocator; a copy even when find does not occur
char* Replace(Allocator* a, const char* s, const char* find, const char* replacement);
// these return the number of chars copied
int CopyToBuffer(char* dst, int cchDst, const char* src);
int CopyToBuffer(WCHAR* dst, int cchDst, const WCHAR* src);
int CopyToBuffer(WCHAR* dst, int cchDst, const char* src);
int AppendToBuffer(char* dst, int dstCch, const char* src);

// hex

char* BytesToHex(const u8* data, size_t n);
bool HexToBytes(const char* text, u8* out, size_t n);

// printf-style formatting

bool BufFmtV(char* buf, size_t bufSize, const char* fmt, va_list args);
bool BufFmt(char* buf, size_t bufSize, const char* fmt, ...) PRINTF_LIKE(3, 4);
// null when formatting fails (the failure is logged) or memory runs out
char* FormatV(Allocator* a, const char* fmt, va_list args);
char* FormatV(const char* fmt, va_list args);
char* Format(const char* fmt, ...) PRINTF_LIKE(1, 2);
char* FormatTemp(const char* fmt, ...) PRINTF_LIKE(1, 2);

// FormatV over a given vsnprintf-like function (so its failure path can be
// exercised; production code uses FormatV)
using VsnprintfFunc = int (*)(char* buf, size_t bufSize, const char* fmt, va_list args);
char* FormatVWith(VsnprintfFunc formatter, Allocator* a, const char* fmt, va_list args);

} // namespace str

// frees what the variable holds, then stores a C-heap copy of s (or null)
char* ReplaceStrCopy(char** var, const char* s);

// A list of strings laid end to end, each with its zero, ending with an
// empty string (a double zero).
namespace multisz {

// moves to the next string; the cursor becomes null at the end of the list
void Next(const char** cursor, int* idx);
void Next(const char** cursor);
int StrToIdx(const char* list, const char* s);
int StrToIdxI(const char* list, const char* s);
const char* IdxToStr(const char* list, int idx);

} // namespace multisz
