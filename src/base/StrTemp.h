// Copies, joins and replacements of text in the thread's temporary
// allocator: never freed by the caller, valid until the thread's next
// temporary reset, never handed to another thread.
#pragma once

#include "base/StrUtil.h"

namespace str {

char* DupTemp(const char* s, size_t n = kLenToZero);
WCHAR* DupTemp(const WCHAR* s, size_t n = kLenToZero);

// null parts are skipped
char* JoinTemp(const char* s1, const char* s2, const char* s3);
char* JoinTemp(const char* s1, const char* s2, const char* s3, const char* s4);
char* JoinTemp(const char* s1, const char* s2, const char* s3, const char* s4, const char* s5);
WCHAR* JoinTemp(const WCHAR* s1, const WCHAR* s2, const WCHAR* s3);

// every occurrence of find replaced, left to right without overlaps; s
// itself (not a copy) when find does not occur; null when s, find or
// replacement is null, or find is empty
char* ReplaceTemp(const char* s, const char* find, const char* replacement);
// the same for the occurrences written exactly like the first one found
// ignoring case
char* ReplaceITemp(const char* s, const char* find, const char* replacement);

} // namespace str
