/*
 * Runs the allocator forms of Dup, Join and Replace on the thread's temporary allocator. The
 * replacing functions search first, so text without a match comes back as the caller's own pointer
 * and costs no allocation.
 */
#include "base/StrTemp.h"
#include "base/TempAllocator.h"

namespace str {

char* DupTemp(const char* s, size_t n) {
    return Dup(GetTempAllocator(), s, n);
}

WCHAR* DupTemp(const WCHAR* s, size_t n) {
    return Dup(GetTempAllocator(), s, n);
}

char* JoinTemp(const char* s1, const char* s2, const char* s3) {
    return Join(GetTempAllocator(), s1, s2, s3);
}

char* JoinTemp(const char* s1, const char* s2, const char* s3, const char* s4) {
    return Join(GetTempAllocator(), s1, s2, s3, s4);
}

char* JoinTemp(const char* s1, const char* s2, const char* s3, const char* s4, const char* s5) {
    return Join(GetTempAllocator(), s1, s2, s3, s4, s5);
}

WCHAR* JoinTemp(const WCHAR* s1, const WCHAR* s2, const WCHAR* s3) {
    return Join(GetTempAllocator(), s1, s2, s3);
}

char* ReplaceTemp(const char* s, const char* find, const char* replacement) {
    if (!s || IsEmpty(find) || !replacement) {
        return nullptr;
    }
    if (!Find(s, find)) {
        return (char*)s;
    }
    return Replace(GetTempAllocator(), s, find, replacement);
}

char* ReplaceITemp(const char* s, const char* find, const char* replacement) {
    // A null s or find ends here too, since FindI gives null for them. With find "foo" and
    // replacement "x", "Foo foo Foo" becomes "x foo x", because ReplaceTemp matches case.
    const char* first = FindI(s, find);
    if (!first) {
        return (char*)s;
    }
    // replace only what is written like the first occurrence
    char* asWritten = DupTemp(first, Len(find));
    return ReplaceTemp(s, asWritten, replacement);
}

} // namespace str
