// StrVec: a list of strings that stores the strings themselves in a few large
// pages, so thousands of short strings cost few allocations. Strings may be
// null; each may carry a fixed-size block of per-string data; the list can
// be sorted (with per-string data, through a separate sort index).
// Returned strings stay valid until the vector is reset, assigned, or
// compacted (SetAt and InsertAt on a full page, Sort without per-string data).
#pragma once

#include "base/StrSpan.h"
#include "base/StrUtil.h"

// Page layout: this header, then nStrings entries of StrVecEntry plus
// dataSize bytes each growing upward, and the strings (each with its zero)
// growing downward from the page's end; currEnd is the lowest string byte.
struct StrVecPage {
    StrVecPage* next;
    int pageSize; // bytes of the whole page
    int nStrings;
    int dataSize;
    int reserved;
    char* currEnd;
};
static_assert(sizeof(StrVecPage) == 32, "the page header is 32 bytes");

using StrLessFunc = bool (*)(const char* s1, const char* s2);

// null and empty texts sort first; then strcmp, _stricmp, str::CmpNatural
bool StrLess(const char* s1, const char* s2);
bool StrLessNoCase(const char* s1, const char* s2);
bool StrLessNatural(const char* s1, const char* s2);

class StrVec {
  public:
    StrVecPage* first = nullptr;
    int* sortIndex = nullptr; // C heap; exists only after Sort with per-string data
    int nextPageSize = 0;
    int size = 0;
    int dataSize = 0; // bytes of per-string data, a multiple of 4

    explicit StrVec(int dataSize = 0);
    // a compacted copy; the sort index is not copied
    StrVec(const StrVec& other);
    StrVec& operator=(const StrVec& other);
    ~StrVec();

    void Reset();
    int Size() const;
    bool IsEmpty() const;

    // these return the stored copy (null for a null s); len -1: up to the zero
    char* Append(const char* s, int len = -1);
    char* SetAt(int idx, const char* s, int len = -1);
    // idx == Size() appends
    char* InsertAt(int idx, const char* s, int len = -1);
    // the removed string, readable until the vector next changes
    char* RemoveAt(int idx);
    char* RemoveAtFast(int idx);

    // through the sort index when there is one
    char* At(int idx) const;
    char* operator[](int idx) const;
    StrSpan AtSpan(int idx) const;
    // the per-string data (zeroed when the string was stored)
    void* AtData(int idx) const;

    // index in iteration order, or -1
    int Find(const StrSpan& s, int startAt = 0) const;
    int FindI(const StrSpan& s, int startAt = 0) const;
    bool Contains(const char* s, int len = -1) const;
    bool Remove(const char* s);
    // -1 when s is present already; else its new index
    int AppendIfNotExists(const char* s, int len = -1);

    void Sort(StrLessFunc less = StrLess);
    void SortNoCase();
    void SortNatural();

    // appends the pieces of s cut at separator; returns how many it appended.
    // collapse skips empty pieces; max > 0 limits the pieces (the last takes
    // the rest of s)
    int Split(const char* s, const char* separator, bool collapse, int max = -1);
    // the non-null strings joined: C heap, or the temporary allocator
    char* Join(const char* separator = nullptr) const;
    char* JoinTemp(const char* separator = nullptr) const;

    class Iterator {
      public:
        const StrVec* v = nullptr;
        int idx = 0;
        int idxInPage = 0;
        StrVecPage* page = nullptr;

        Iterator(const StrVec* v, int idx);
        char* operator*() const;
        StrSpan Span() const;
        Iterator& operator++();
        Iterator operator++(int);
        Iterator& operator+=(int n);
        bool operator==(const Iterator& other) const;
        bool operator!=(const Iterator& other) const;

      private:
        void SkipEmptyPages();
    };

    Iterator begin() const;
    Iterator end() const;

  private:
    StrVecPage* lastPage = nullptr;
    // page lookup cache: sequential access walks no pages. Valid until the
    // pages or their string counts change other than by appending.
    mutable StrVecPage* cachedPage = nullptr;
    mutable int cachedPageFirstIdx = 0;

    StrVecPage* PageFor(int* idx) const;
    void ForgetSortIndex();
    void InvalidateCache();
    bool Compact(int extraSize);
    void CopyFrom(const StrVec& other);
    int FindWith(const StrSpan& s, int startAt, bool ignoreCase) const;
    char* RemoveWith(int idx, char* (*removeFromPage)(StrVecPage* p, int i));
};
