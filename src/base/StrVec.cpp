/*
 * Keeps a list of texts in a chain of heap pages: entries fill a page upward from its header, the
 * texts fill it downward from its end. Static page functions work inside one page and answer
 * kNoSpace when something does not fit; the StrVec methods find the page, then either add a page
 * (Append) or rebuild the chain as one page (SetAt, InsertAt) and try again. Changing methods take
 * positions in storage order, while reads go through sortIndex when it exists, so a change drops
 * that index. Lookups share a page cache, which must be cleared when pages are replaced or strings
 * are inserted or removed.
 */
#include "base/StrVec.h"
#include "base/Log.h"
#include "base/MemUtil.h"
#include "base/Str.h"
#include "base/StrTemp.h"

#include <limits.h>

// the result of a page operation that does not fit into the page
constexpr int kNoSpace = -2;
// the offset stored for a null string
constexpr u32 kNullOffset = (u32)-2;

constexpr int kPageHeaderSize = (int)sizeof(StrVecPage);
constexpr int kFirstPageSize = 256;
// Caps the doubling in NextPageSize only. A text that needs more still gets a page of its own size
// in Append, and a compacted page may be larger too.
constexpr int kMaxRegularPageSize = 64 * 1024;
// extra room that SetAt and InsertAt ask of a compaction is rounded to this
constexpr int kCompactionExtraRound = 2048;
// page sizes are ints: longer strings are refused
constexpr size_t kMaxStrVecStrLen = INT_MAX / 2;
constexpr int kMaxStrVecDataSize = 4096;

struct StrVecEntry {
    // Counting from the page start, not from the entry, lets entries be shifted, swapped or sorted
    // inside their page without touching the texts.
    u32 offset; // from the page start, kNullOffset for a null string
    u32 len;
};
static_assert(sizeof(StrVecEntry) == 8, "an entry is 8 bytes before its data");

// --- pages

static int EntrySize(int dataSize) {
    return (int)sizeof(StrVecEntry) + dataSize;
}

// The stride is the page's own dataSize plus 8, so entries must not be indexed as a plain
// StrVecEntry array unless dataSize is 0. With dataSize 4, entry 3 starts at 32 + 3 * 12 = 68.
static StrVecEntry* EntryAt(const StrVecPage* p, int i) {
    char* start = (char*)p + kPageHeaderSize;
    return (StrVecEntry*)(start + (size_t)i * (size_t)EntrySize(p->dataSize));
}

static void* EntryData(StrVecEntry* e) {
    return e + 1;
}

static char* EntryStr(const StrVecPage* p, const StrVecEntry* e) {
    if (e->offset == kNullOffset) {
        return nullptr;
    }
    return (char*)p + e->offset;
}

// The gap between the slot after the last entry and the lowest text byte. An empty 256-byte page
// has 256 - 32 = 224 bytes; storing "abc" without per-string data takes 8 for the entry and 4 for
// the text, which leaves 212.
static i64 FreeRoom(const StrVecPage* p) {
    const char* entriesEnd = (const char*)EntryAt(p, p->nStrings);
    return (i64)(p->currEnd - entriesEnd);
}

// room an entry and its string take in a page
static i64 NeededRoom(const char* s, int len, int dataSize) {
    // 9 is the 8-byte entry plus the closing zero; a null string takes an entry but no text bytes.
    return (i64)dataSize + (s ? (i64)len + 9 : 8);
}

static StrVecPage* NewPage(size_t pageSize, int dataSize) {
    // The zeroes from calloc matter: they give a page with no next page and no strings. currEnd
    // then starts one past the last byte, since no text is stored yet.
    StrVecPage* p = (StrVecPage*)calloc(1, pageSize);
    if (!p) {
        logf("StrVec: allocating a page of %d bytes failed\n", (int)pageSize);
        return nullptr;
    }
    p->pageSize = (int)pageSize;
    p->dataSize = dataSize;
    p->currEnd = (char*)p + pageSize;
    return p;
}

static void FreePages(StrVecPage* p) {
    while (p) {
        StrVecPage* next = p->next;
        free(p);
        p = next;
    }
}

// copies s and its zero below currEnd (null stays null) and points e at it
static char* PlaceString(StrVecPage* p, StrVecEntry* e, const char* s, int len) {
    if (!s) {
        e->offset = kNullOffset;
        e->len = 0;
        return nullptr;
    }
    // Moving currEnd first reserves the room. In an empty 256-byte page "abc" moves it from 256 to
    // 252, and 252 becomes the offset. The caller must have checked the room; nothing is checked
    // here. The zero is written separately because s may be a piece of a longer text.
    p->currEnd -= len + 1;
    memmove(p->currEnd, s, (size_t)len);
    p->currEnd[len] = 0;
    e->offset = (u32)(p->currEnd - (char*)p);
    e->len = (u32)len;
    return p->currEnd;
}

// a newly stored string's per-string data starts zeroed, also in a reused
// entry slot
static char* StoreInEntry(StrVecPage* p, StrVecEntry* e, const char* s, int len) {
    memset(EntryData(e), 0, (size_t)p->dataSize);
    return PlaceString(p, e, s, len);
}

// index of the new entry in the page, or kNoSpace
static int PageAppend(StrVecPage* p, const char* s, int len, char** stored) {
    if (FreeRoom(p) < NeededRoom(s, len, p->dataSize)) {
        return kNoSpace;
    }
    int i = p->nStrings++;
    // the entry must count before the string is placed: free room shrinks
    // from both ends
    *stored = StoreInEntry(p, EntryAt(p, i), s, len);
    return i;
}

static int PageInsertAt(StrVecPage* p, int i, const char* s, int len, char** stored) {
    if (ReportIf(i < 0 || i > p->nStrings)) {
        return kNoSpace;
    }
    if (FreeRoom(p) < NeededRoom(s, len, p->dataSize)) {
        return kNoSpace;
    }
    size_t entrySize = (size_t)EntrySize(p->dataSize);
    char* at = (char*)EntryAt(p, i);
    // Only entries move, together with their per-string data; the texts stay where they are, so
    // pointers to them remain good. With i equal to nStrings nothing is moved.
    memmove(at + entrySize, at, (size_t)(p->nStrings - i) * entrySize);
    p->nStrings++;
    *stored = StoreInEntry(p, (StrVecEntry*)at, s, len);
    return i;
}

static int PageSetAt(StrVecPage* p, int i, const char* s, int len, char** stored) {
    if (ReportIf(i >= p->nStrings)) {
        return kNoSpace;
    }
    StrVecEntry* e = EntryAt(p, i);
    char* old = EntryStr(p, e);
    // Overwriting in place lowers len, and the bytes behind the new text are not reused until a
    // compaction. After "hello" becomes "hi" the slot counts as 2 long, so "hey" no longer fits
    // there and takes 4 fresh bytes.
    if (s && old && e->len >= (u32)len) {
        // the new text fits over the old one
        memmove(old, s, (size_t)len);
        old[len] = 0;
        e->len = (u32)len;
        *stored = old;
        return i;
    }
    // The entry exists already, so just the text and its zero need room: len must be below the
    // free room, not equal to it. A null s needs none and passes. PlaceString is used without
    // StoreInEntry, which keeps the per-string data of the entry.
    if (s && (i64)len >= FreeRoom(p)) {
        return kNoSpace;
    }
    *stored = PlaceString(p, e, s, len);
    return i;
}

// removes entry i keeping order; the freed last slot is zeroed
static char* PageRemoveAt(StrVecPage* p, int i) {
    if (ReportIf(p->nStrings <= 0 || i >= p->nStrings)) {
        return nullptr;
    }
    size_t entrySize = (size_t)EntrySize(p->dataSize);
    char* at = (char*)EntryAt(p, i);
    // Taken before the entries shift. The text bytes themselves are not cleared or given back,
    // which is what keeps the returned pointer readable after the removal.
    char* res = EntryStr(p, (StrVecEntry*)at);
    memmove(at, at + entrySize, (size_t)(p->nStrings - i - 1) * entrySize);
    p->nStrings--;
    memset(EntryAt(p, p->nStrings), 0, entrySize);
    return res;
}

// Fills the hole with the last entry of the same page, not of the whole vector, so one entry moves
// at most and the order changes. Removing index 0 from a page holding a, b, c leaves c, b.
static char* PageRemoveAtFast(StrVecPage* p, int i) {
    if (ReportIf(p->nStrings <= 0 || i >= p->nStrings)) {
        return nullptr;
    }
    size_t entrySize = (size_t)EntrySize(p->dataSize);
    StrVecEntry* e = EntryAt(p, i);
    char* res = EntryStr(p, e);
    int last = p->nStrings - 1;
    if (i < last) {
        memcpy(e, EntryAt(p, last), entrySize);
    }
    memset(EntryAt(p, last), 0, entrySize);
    p->nStrings--;
    return res;
}

// One page holding every string of the pages from first on, in order, with
// extraSize bytes of free room; null when it cannot be made.
static StrVecPage* CompactedPage(const StrVecPage* first, int size, int dataSize, int extraSize) {
    // Summed in 64 bits so that the INT_MAX check below sees the true size. For "ab", "c" and a
    // null string without per-string data or extra room: 32 + 3 * 8 + 3 + 2 = 61, rounded up to
    // 64.
    i64 total = kPageHeaderSize + (i64)size * EntrySize(dataSize) + extraSize;
    for (const StrVecPage* p = first; p; p = p->next) {
        for (int i = 0; i < p->nStrings; i++) {
            const StrVecEntry* e = EntryAt(p, i);
            total += e->offset == kNullOffset ? 0 : (i64)e->len + 1;
        }
    }
    total = (i64)RoundUp((size_t)total, (size_t)64);
    if (total > INT_MAX) {
        logf("StrVec: a compacted page of %lld bytes is too big\n", (long long)total);
        return nullptr;
    }
    StrVecPage* res = NewPage((size_t)total, dataSize);
    if (!res) {
        return nullptr;
    }
    for (const StrVecPage* p = first; p; p = p->next) {
        for (int i = 0; i < p->nStrings; i++) {
            StrVecEntry* e = EntryAt(p, i);
            char* stored;
            // Cannot run out of room, because the total above counted this entry and its text.
            // PageAppend zeroes the per-string data, so the old data has to be copied after it,
            // not before.
            int idx = PageAppend(res, EntryStr(p, e), (int)e->len, &stored);
            memcpy(EntryData(EntryAt(res, idx)), EntryData(e), (size_t)dataSize);
        }
    }
    return res;
}

// From the first 256 the sizes go 1024, 4096, 8192, 16384, 32768, 65536 and then stay there.
static int NextPageSize(int curr) {
    if (curr < 1024) {
        return 1024;
    }
    if (curr < 4096) {
        return 4096;
    }
    return std::min(curr * 2, kMaxRegularPageSize);
}

// len -1: up to the zero; false when s is too long to store
static bool NormalizeLen(const char* s, int* len) {
    if (!s) {
        *len = 0;
        return true;
    }
    // A negative length means the text is measured. The limit of half INT_MAX leaves room for
    // later int sums such as len + 1 and for the page header and entry on top of the text.
    size_t n = *len < 0 ? str::Len(s) : (size_t)*len;
    if (n > kMaxStrVecStrLen) {
        logf("StrVec: refusing a string of %llu bytes\n", (unsigned long long)n);
        return false;
    }
    *len = (int)n;
    return true;
}

// --- comparators

// null and empty texts come first; two of them are equal
static bool EmptyLess(const char* s1, const char* s2, bool* decided) {
    // Settles the cases strcmp and its relatives must not see, as they cannot take null. Two empty
    // texts give false whichever way round they are asked, which std::sort needs for equal
    // elements.
    bool empty1 = str::IsEmpty(s1);
    bool empty2 = str::IsEmpty(s2);
    *decided = empty1 || empty2;
    return empty1 && !empty2;
}

bool StrLess(const char* s1, const char* s2) {
    bool decided;
    bool less = EmptyLess(s1, s2, &decided);
    return decided ? less : strcmp(s1, s2) < 0;
}

bool StrLessNoCase(const char* s1, const char* s2) {
    bool decided;
    bool less = EmptyLess(s1, s2, &decided);
    return decided ? less : _stricmp(s1, s2) < 0;
}

bool StrLessNatural(const char* s1, const char* s2) {
    bool decided;
    bool less = EmptyLess(s1, s2, &decided);
    return decided ? less : str::CmpNatural(s1, s2) < 0;
}

// --- StrVec

StrVec::StrVec(int dataSize) {
    nextPageSize = kFirstPageSize;
    // A negative size becomes 0, and 5 becomes 8. Multiples of 4 keep the u32 fields of the
    // entries aligned, since entries follow one another without padding.
    dataSize = std::clamp(dataSize, 0, kMaxStrVecDataSize);
    this->dataSize = RoundUp(dataSize, 4);
}

StrVec::StrVec(const StrVec& other) {
    nextPageSize = kFirstPageSize;
    dataSize = other.dataSize;
    CopyFrom(other);
}

StrVec& StrVec::operator=(const StrVec& other) {
    if (this != &other) {
        // Must come before dataSize changes, as existing pages were laid out with the old one. The
        // self-assignment test above is needed because Reset would free the source as well.
        Reset();
        dataSize = other.dataSize;
        CopyFrom(other);
    }
    return *this;
}

StrVec::~StrVec() {
    Reset();
}

void StrVec::CopyFrom(const StrVec& other) {
    if (other.size == 0) {
        return;
    }
    // Copies in storage order, so a vector sorted through an index yields an unsorted copy. If the
    // page cannot be made, the copy is left empty.
    first = CompactedPage(other.first, other.size, dataSize, 0);
    lastPage = first;
    size = first ? other.size : 0;
}

void StrVec::Reset() {
    FreePages(first);
    first = nullptr;
    lastPage = nullptr;
    ForgetSortIndex();
    InvalidateCache();
    size = 0;
    nextPageSize = kFirstPageSize;
}

int StrVec::Size() const {
    return size;
}

bool StrVec::IsEmpty() const {
    return size == 0;
}

void StrVec::ForgetSortIndex() {
    free(sortIndex);
    sortIndex = nullptr;
}

void StrVec::InvalidateCache() {
    cachedPage = nullptr;
    cachedPageFirstIdx = 0;
}

// the page holding string idx (storage order); *idx becomes its index there
StrVecPage* StrVec::PageFor(int* idx) const {
    if (*idx < 0 || *idx >= size) {
        return nullptr;
    }
    StrVecPage* p = first;
    int base = 0;
    // A lookup at or after the cached page starts there, an earlier one starts at the first page.
    // With pages of 10, 5 and 7 strings, index 12 passes the first page, ends as index 2 of the
    // second and caches base 10. Pages emptied by removals are stepped over, because their count
    // is 0.
    if (cachedPage && *idx >= cachedPageFirstIdx) {
        p = cachedPage;
        base = cachedPageFirstIdx;
    }
    while (p && *idx - base >= p->nStrings) {
        base += p->nStrings;
        p = p->next;
    }
    if (!p) {
        return nullptr;
    }
    cachedPage = p;
    cachedPageFirstIdx = base;
    *idx -= base;
    return p;
}

bool StrVec::Compact(int extraSize) {
    if (size == 0) {
        ReportIf(extraSize > 0);
        Reset();
        return true;
    }
    // The new page is complete before the old ones are freed, so a failure leaves the vector as it
    // was. Storage order is kept, and callers can look up the same index again afterwards.
    StrVecPage* page = CompactedPage(first, size, dataSize, extraSize);
    if (!page) {
        return false;
    }
    FreePages(first);
    first = page;
    lastPage = page;
    InvalidateCache();
    ReportIf(first && (size != first->nStrings));
    return true;
}

char* StrVec::Append(const char* s, int len) {
    if (!NormalizeLen(s, &len)) {
        return nullptr;
    }
    // The index has one slot per string, so after growing it would be too short for the new size.
    // The lookup cache can stay: appending does not change the index at which an existing page
    // starts.
    ForgetSortIndex();
    StrVecPage* last = lastPage;
    char* stored = nullptr;
    if (last && PageAppend(last, s, len, &stored) != kNoSpace) {
        size++;
        return stored;
    }
    i64 need = NeededRoom(s, len, dataSize);
    // An outsized text gets a page cut to its need and does not advance the growth. A 300-byte
    // text without per-string data needs 309 + 32 = 341, rounded to 344, which is above the first
    // regular size of 256; nextPageSize then stays 256.
    size_t pageSize = RoundUp((size_t)(need + kPageHeaderSize), (size_t)8);
    if (pageSize < (size_t)nextPageSize) {
        pageSize = (size_t)nextPageSize;
        nextPageSize = NextPageSize(nextPageSize);
    }
    StrVecPage* page = NewPage(pageSize, dataSize);
    if (!page) {
        return nullptr;
    }
    if (last) {
        ReportIf(!first);
        last->next = page;
    } else {
        ReportIf(first);
        first = page;
    }
    lastPage = page;
    PageAppend(page, s, len, &stored);
    size++;
    return stored;
}

char* StrVec::SetAt(int idx, const char* s, int len) {
    if (ReportIf(idx < 0 || idx >= size) || !NormalizeLen(s, &len)) {
        return nullptr;
    }
    ForgetSortIndex();
    int i = idx;
    StrVecPage* p = PageFor(&i);
    char* stored = nullptr;
    if (PageSetAt(p, i, s, len, &stored) != kNoSpace) {
        return stored;
    }
    // s may point into a page that compaction frees
    char* copy = str::Dup(s, (size_t)len);
    // Reached only with a non-null s, since setting null needs no room. The extra room is at least
    // len + 1, which is what PageSetAt asks for: a text of 5000 bytes asks for 5001, rounded to
    // 6144.
    if (!copy || !Compact(RoundUp(len + 1, kCompactionExtraRound))) {
        str::Free(copy);
        return nullptr;
    }
    i = idx;
    p = PageFor(&i);
    int res = PageSetAt(p, i, copy, len, &stored);
    ReportIf(res == kNoSpace);
    str::Free(copy);
    return stored;
}

char* StrVec::InsertAt(int idx, const char* s, int len) {
    if (ReportIf(idx < 0 || idx > size)) {
        return nullptr;
    }
    if (idx == size) {
        return Append(s, len);
    }
    if (!NormalizeLen(s, &len)) {
        return nullptr;
    }
    ForgetSortIndex();
    int i = idx;
    StrVecPage* p = PageFor(&i);
    // Has to follow PageFor, which fills the cache again; the string counts are about to change.
    InvalidateCache();
    char* stored = nullptr;
    if (PageInsertAt(p, i, s, len, &stored) != kNoSpace) {
        size++;
        return stored;
    }
    // A null s is valid input and stays null, so the test below tells it apart from a copy that
    // failed.
    char* copy = s ? str::Dup(s, (size_t)len) : nullptr;
    if ((s && !copy) || !Compact(RoundUp(len + 1, kCompactionExtraRound))) {
        str::Free(copy);
        return nullptr;
    }
    i = idx;
    p = PageFor(&i);
    InvalidateCache();
    int res = PageInsertAt(p, i, copy, len, &stored);
    str::Free(copy);
    if (ReportIf(res == kNoSpace)) {
        return nullptr;
    }
    size++;
    return stored;
}

using PageRemoveFunc = char* (*)(StrVecPage* p, int i);

char* StrVec::RemoveWith(int idx, PageRemoveFunc removeFromPage) {
    if (ReportIf(idx < 0 || idx >= size)) {
        return nullptr;
    }
    // The sort index lists storage positions, which shift with a removal. idx is therefore a
    // storage position; whoever got it by iterating a sorted vector must translate it first, as
    // Remove does.
    ForgetSortIndex();
    int i = idx;
    StrVecPage* p = PageFor(&i);
    InvalidateCache();
    char* res = removeFromPage(p, i);
    size--;
    return res;
}

char* StrVec::RemoveAt(int idx) {
    return RemoveWith(idx, PageRemoveAt);
}

char* StrVec::RemoveAtFast(int idx) {
    return RemoveWith(idx, PageRemoveAtFast);
}

StrSpan StrVec::AtSpan(int idx) const {
    if (ReportIf(idx < 0 || idx >= size)) {
        return {};
    }
    if (sortIndex) {
        // From here idx is a storage position, which is what PageFor expects.
        idx = sortIndex[idx];
    }
    StrVecPage* p = PageFor(&idx);
    if (!p) {
        return {};
    }
    StrVecEntry* e = EntryAt(p, idx);
    char* s = EntryStr(p, e);
    if (!s) {
        ReportIf(e->len != 0);
        return {};
    }
    return StrSpan(s, (int)e->len);
}

char* StrVec::At(int idx) const {
    return (char*)AtSpan(idx).d;
}

char* StrVec::operator[](int idx) const {
    if (ReportIf(idx < 0)) {
        return nullptr;
    }
    return At(idx);
}

// The address belongs to an entry slot, not to the string: InsertAt and the removals shift slots,
// after which the same address may show the data of another string. Fetch it again after such a
// change.
void* StrVec::AtData(int idx) const {
    if (ReportIf(dataSize == 0) || ReportIf(idx < 0 || idx >= size)) {
        return nullptr;
    }
    if (sortIndex) {
        idx = sortIndex[idx];
    }
    StrVecPage* p = PageFor(&idx);
    return p ? EntryData(EntryAt(p, idx)) : nullptr;
}

static bool SpanEqual(const StrSpan& a, const StrSpan& b, bool ignoreCase) {
    if (a.len != b.len) {
        return false;
    }
    // A null string equals only another null string, so searching for an empty text does not find
    // a null one.
    if (!a.d || !b.d) {
        return !a.d && !b.d;
    }
    if (ignoreCase) {
        return _strnicmp(a.d, b.d, (size_t)a.len) == 0;
    }
    return memcmp(a.d, b.d, (size_t)a.len) == 0;
}

int StrVec::FindWith(const StrSpan& s, int startAt, bool ignoreCase) const {
    Iterator it(this, std::max(startAt, 0));
    for (Iterator e = end(); it != e; ++it) {
        if (SpanEqual(it.Span(), s, ignoreCase)) {
            return it.idx;
        }
    }
    return -1;
}

int StrVec::Find(const StrSpan& s, int startAt) const {
    return FindWith(s, startAt, false);
}

int StrVec::FindI(const StrSpan& s, int startAt) const {
    return FindWith(s, startAt, true);
}

bool StrVec::Contains(const char* s, int len) const {
    return Find(StrSpan(s, len)) != -1;
}

bool StrVec::Remove(const char* s) {
    int idx = Find(StrSpan(s));
    if (idx < 0) {
        return false;
    }
    // Find counts in iteration order, RemoveAt in storage order
    if (sortIndex) {
        idx = sortIndex[idx];
    }
    RemoveAt(idx);
    return true;
}

int StrVec::AppendIfNotExists(const char* s, int len) {
    if (Contains(s, len)) {
        return -1;
    }
    // Growth of size tells success from failure, because Append also returns null for a null s. A
    // successful Append has dropped the sort index, so size - 1 is the position in iteration order
    // too.
    int sizeBefore = size;
    Append(s, len);
    return size > sizeBefore ? size - 1 : -1;
}

void StrVec::Sort(StrLessFunc less) {
    if (size < 2) {
        return;
    }
    if (!less) {
        less = StrLess;
    }
    if (dataSize > 0) {
        // the pages stay; an index gives the order
        char** strs = AllocArray<char*>((size_t)size);
        int* index = AllocArray<int>((size_t)size);
        if (!strs || !index) {
            free(strs);
            free(index);
            logf("StrVec::Sort: out of memory for %d strings\n", size);
            return;
        }
        // Has to happen before the loop below, which would otherwise list the texts in the old
        // sorted order while index[i] = i means storage order. For stored b, a, c the sorted index
        // is 1, 0, 2, so At(0) reads storage position 1.
        ForgetSortIndex();
        int i = 0;
        for (char* s : *this) {
            strs[i] = s;
            index[i] = i;
            i++;
        }
        std::sort(index, index + size, [strs, less](int a, int b) { return less(strs[a], strs[b]); });
        free(strs);
        sortIndex = index;
        return;
    }
    // Without per-string data the entries are exactly 8 bytes and can be sorted directly, once
    // they lie in a single page. Storage order itself becomes the sorted order and no index is
    // needed.
    if (!Compact(0)) {
        return;
    }
    if (ReportIf(!first) || ReportIf(first->next)) {
        return;
    }
    StrVecPage* page = first;
    StrVecEntry* entries = EntryAt(page, 0);
    // The page is captured because std::sort may compare a copy of an entry held outside the page;
    // the offset still leads to the text from the page start. Equal texts may end in any order.
    std::sort(entries, entries + size, [page, less](const StrVecEntry& a, const StrVecEntry& b) {
        return less(EntryStr(page, &a), EntryStr(page, &b));
    });
}

void StrVec::SortNoCase() {
    Sort(StrLessNoCase);
}

void StrVec::SortNatural() {
    Sort(StrLessNatural);
}

int StrVec::Split(const char* s, const char* separator, bool collapse, int max) {
    if (!s) {
        return 0;
    }
    if (max == 0) {
        max = 1;
    }
    size_t sepLen = str::Len(separator);
    int nAdded = 0;
    for (;;) {
        const char* next = sepLen > 0 ? str::Find(s, separator) : nullptr;
        if (!next) {
            // With collapse an empty rest is dropped unless the vector is still empty, so
            // splitting an empty text into an empty vector gives one empty string. An empty
            // separator is not searched for and gives s as one piece.
            if (*s || !collapse || IsEmpty()) {
                Append(s);
                nAdded++;
            }
            return nAdded;
        }
        // Comes before the limit check, so separators in front of the last piece are dropped.
        // "a,,b,c" with collapse and max 2 gives "a" and "b,c".
        if (collapse && next == s) {
            s = next + sepLen;
            continue;
        }
        if (max > 0 && nAdded + 1 >= max) {
            // the last piece the limit allows takes the whole rest
            Append(s);
            return nAdded + 1;
        }
        Append(s, (int)(next - s));
        nAdded++;
        s = next + sepLen;
    }
}

char* StrVec::Join(const char* separator) const {
    size_t sepLen = str::Len(separator);
    size_t hint = 32;
    for (Iterator it = begin(), e = end(); it != e; ++it) {
        hint += sepLen + (size_t)it.Span().len + 1;
    }
    Str res(hint);
    bool isFirst = true;
    for (Iterator it = begin(), e = end(); it != e; ++it) {
        StrSpan sp = it.Span();
        // A null string adds neither text nor separator, while an empty one does: a, null, b
        // joined by a comma is "a,b", but a, empty, b is "a,,b".
        if (!sp.d) {
            continue;
        }
        if (!isFirst) {
            res.Append(separator, sepLen);
        }
        res.Append(sp.d, (size_t)sp.len);
        isFirst = false;
    }
    return res.StealData();
}

char* StrVec::JoinTemp(const char* separator) const {
    char* joined = Join(separator);
    char* res = str::DupTemp(joined);
    str::Free(joined);
    return res;
}

// --- iteration

StrVec::Iterator::Iterator(const StrVec* v, int idx) : v(v), idx(idx) {
    // Without a page the iterator reads through AtSpan by idx. This serves sorted vectors, whose
    // neighbours may lie in different pages, and the end position, which has no entry.
    if (v->sortIndex || idx >= v->size) {
        return;
    }
    int i = idx;
    page = v->PageFor(&i);
    idxInPage = i;
}

void StrVec::Iterator::SkipEmptyPages() {
    while (page && idxInPage >= page->nStrings) {
        page = page->next;
        idxInPage = 0;
    }
}

char* StrVec::Iterator::operator*() const {
    return (char*)Span().d;
}

StrSpan StrVec::Iterator::Span() const {
    // sortIndex is tested again here since a Sort may have created it after this iterator was
    // made.
    if (v->sortIndex || !page) {
        return v->AtSpan(idx);
    }
    StrVecEntry* e = EntryAt(page, idxInPage);
    char* s = EntryStr(page, e);
    return s ? StrSpan(s, (int)e->len) : StrSpan();
}

StrVec::Iterator& StrVec::Iterator::operator++() {
    idx++;
    if (page) {
        idxInPage++;
        SkipEmptyPages();
    }
    return *this;
}

StrVec::Iterator StrVec::Iterator::operator++(int) {
    Iterator res = *this;
    ++(*this);
    return res;
}

StrVec::Iterator& StrVec::Iterator::operator+=(int n) {
    for (int i = 0; i < n && idx < v->size; i++) {
        ++(*this);
    }
    return *this;
}

bool StrVec::Iterator::operator==(const Iterator& other) const {
    // Page and idxInPage are left out on purpose: end() has no page, and an iterator that walked
    // there must still equal it.
    return v == other.v && idx == other.idx;
}

bool StrVec::Iterator::operator!=(const Iterator& other) const {
    return !(*this == other);
}

StrVec::Iterator StrVec::begin() const {
    return Iterator(this, 0);
}

StrVec::Iterator StrVec::end() const {
    return Iterator(this, size);
}
