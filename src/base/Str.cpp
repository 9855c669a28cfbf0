/*
 * Keeps growable zero-terminated text for char and WCHAR in one set of templates that the member
 * functions forward to. Text starts in the inline buf and moves to a block from the object's
 * allocator once it outgrows that; els points at whichever is in use. Appends and inserts go
 * through MakeSpaceAt, which gets room from EnsureCap, writes the terminator and opens a gap for
 * the caller to fill. A failure to grow travels back up that path as null or false. Resetting or
 * stealing returns the builder to its empty inline state.
 */
#include "base/Str.h"

// Str and WStr share their logic: these templates work on either builder
// (T is char or WCHAR).

// a text never reaches 2^32 - 1 chars: len and cap are 32-bit
constexpr size_t kMaxStrLen = UINT32_MAX - 1;

template <typename S>
static bool IsInlineT(const S* s) {
    return !s->els || s->els == s->buf;
}

template <typename S>
static void InitT(S* s, size_t capHint) {
    s->els = s->buf;
    s->len = 0;
    s->cap = (u32)(capHint + 1);
    memset(s->buf, 0, sizeof(s->buf));
}

// The allocator stays, but cap becomes 0, so a constructor's capacity hint no longer applies.
template <typename S>
static void ResetT(S* s) {
    if (!IsInlineT(s)) {
        Allocator::Free(s->allocator, s->els);
    }
    s->els = s->buf;
    s->len = 0;
    s->cap = 0;
    memset(s->buf, 0, sizeof(s->buf));
}

// Makes room for n chars plus the terminator. A first heap block takes the larger of n and the
// hint, later ones double or take n if that is more: without a hint, 40 chars give cap 40 and a
// block of 41, and one more char gives cap 80. Growing may move the text, so pointers into it go
// stale.
template <typename S, typename T>
static T* EnsureCapT(S* s, size_t n) {
    bool isInline = IsInlineT(s);
    if (isInline && n + 1 <= kStrInlineBufSize) {
        s->els = s->buf;
        return s->els;
    }
    if (!isInline && s->cap >= n) {
        return s->els;
    }
    size_t newCap;
    if (isInline) {
        newCap = std::max(n, (size_t)s->cap);
        // The hint is spent on this attempt: if allocation fails, the next try asks only for n.
        s->cap = 0;
    } else {
        newCap = std::max(2 * (size_t)s->cap, n);
    }
    // doubling may pass the limit that the needed size respects
    if (n > kMaxStrLen) {
        return nullptr;
    }
    newCap = std::min(newCap, kMaxStrLen);

    // WStr has no nReallocs, so the counter is compiled in for Str alone.
    if constexpr (requires { s->nReallocs; }) {
        s->nReallocs++;
    }
    size_t cbNew = (newCap + 1) * sizeof(T);
    T* block;
    if (isInline) {
        block = (T*)Allocator::Alloc(s->allocator, cbNew);
        if (block) {
            memcpy(block, s->buf, (s->len + 1) * sizeof(T));
        }
    } else {
        block = (T*)Allocator::Realloc(s->allocator, s->els, cbNew);
    }
    if (!block) {
        ReportAllocFailure();
        return nullptr;
    }
    s->els = block;
    s->cap = (u32)newCap;
    return block;
}

// Returns the gap's address; the caller must fill it, as len already includes it. With len 5, idx
// 2 and count 3, els[8] becomes the terminator, chars 2 to 4 move to 5 to 7 and els + 2 is
// returned.
template <typename S, typename T>
static T* MakeSpaceAtT(S* s, size_t idx, size_t count) {
    size_t newLen = std::max((size_t)s->len, idx) + count;
    if (!s->EnsureCap(newLen)) {
        return nullptr;
    }
    s->els[newLen] = 0;
    if (idx < s->len) {
        memmove(s->els + idx + count, s->els + idx, (s->len - idx) * sizeof(T));
    }
    s->len = (u32)newLen;
    return s->els + idx;
}

// Null or empty input counts as success and changes nothing. An n other than kLenToZero is copied
// as given, so zero chars inside the text survive.
template <typename S, typename T>
static bool AppendT(S* s, const T* src, size_t n) {
    if (!src || n == 0) {
        return true;
    }
    if (n == str::kLenToZero) {
        n = str::Len(src);
    }
    T* dst = s->MakeSpaceAt(s->len, n);
    if (!dst) {
        return false;
    }
    memcpy(dst, src, n * sizeof(T));
    return true;
}

// Needs idx + count <= len, because tail is an unsigned difference. Removing 2 chars at 1 from
// "abcdef" leaves "adef", zeroes slots 4 and 5 and returns 'b', the first char removed.
template <typename S, typename T>
static T RemoveAtT(S* s, size_t idx, size_t count) {
    T removed = s->els[idx];
    size_t tail = s->len - idx - count;
    memmove(s->els + idx, s->els + idx + count, tail * sizeof(T));
    size_t newLen = s->len - count;
    memset(s->els + newLen, 0, count * sizeof(T));
    s->len = (u32)newLen;
    return removed;
}

template <typename S, typename T>
static T RemoveLastT(S* s) {
    if (s->len == 0) {
        return 0;
    }
    T c = s->els[s->len - 1];
    s->len--;
    s->els[s->len] = 0;
    return c;
}

// leaves the builder empty without freeing its heap block (ownership moved)
template <typename S>
static void ForgetTextT(S* s) {
    s->els = s->buf;
    s->len = 0;
    s->cap = 0;
    memset(s->buf, 0, sizeof(s->buf));
}

// --- Str

Str::Str(size_t capHint, Allocator* a) {
    allocator = a;
    InitT(this, capHint);
}

Str::Str(const char* s) {
    InitT(this, 0);
    Append(s);
}

Str::Str(const Str& other) {
    InitT(this, 0);
    Append(other.els, other.len);
}

// Reset frees the old text before the copy, hence the test for self-assignment. This object's
// allocator is kept, not taken from other.
Str& Str::operator=(const Str& other) {
    if (this == &other) {
        return *this;
    }
    Reset();
    Append(other.els, other.len);
    return *this;
}

Str::~Str() {
    if (!IsInline()) {
        Allocator::Free(allocator, els);
    }
}

bool Str::IsInline() const {
    return IsInlineT(this);
}

void Str::ForgetText() {
    ForgetTextT(this);
}

void Str::Reset() {
    ResetT(this);
}

char* Str::EnsureCap(size_t n) {
    return EnsureCapT<Str, char>(this, n);
}

char* Str::MakeSpaceAt(size_t idx, size_t count) {
    return MakeSpaceAtT<Str, char>(this, idx, count);
}

bool Str::InsertAt(size_t idx, char c) {
    char* p = MakeSpaceAt(idx, 1);
    if (!p) {
        return false;
    }
    *p = c;
    return true;
}

bool Str::AppendChar(char c) {
    return InsertAt(len, c);
}

bool Str::Append(const char* s, size_t n) {
    return AppendT(this, s, n);
}

bool Str::Append(const StrSpan& d) {
    size_t n = d.len < 0 ? str::kLenToZero : (size_t)d.len;
    return Append(d.d, n);
}

bool Str::Append(const Str& s) {
    return Append(s.els, s.len);
}

bool Str::Append(const void* data, size_t n) {
    return Append((const char*)data, n);
}

bool Str::Append(const ByteSlice& d) {
    if (!d.d) {
        return true;
    }
    return Append(d.d, d.size);
}

bool Str::AppendFmt(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* s = str::FormatV(fmt, args);
    va_end(args);
    if (!s) {
        return false;
    }
    bool ok = Append(s);
    str::Free(s);
    return ok;
}

// The old text goes before s is read, so s must not point into this builder.
bool Str::Set(const char* s) {
    Reset();
    return Append(s);
}

char* Str::At(size_t idx) const {
    if (ReportIf(idx >= (u32)len)) {
        // the terminator: a harmless place to read
        return els + len;
    }
    return els + idx;
}

// A negative idx becomes a huge size_t, so the other overload's range check catches it too and
// yields the terminator's address.
char* Str::At(int idx) const {
    ReportIf(idx < 0);
    return At((size_t)idx);
}

char& Str::operator[](int idx) const {
    return *At(idx);
}

char& Str::operator[](unsigned idx) const {
    return *At((size_t)idx);
}

char Str::RemoveAt(size_t idx, size_t count) {
    return RemoveAtT<Str, char>(this, idx, count);
}

char Str::RemoveLast() {
    return RemoveLastT<Str, char>(this);
}

char* Str::Last() const {
    if (ReportIf(0 == len)) {
        return els;
    }
    return els + len - 1;
}

char Str::LastChar() const {
    return len == 0 ? 0 : els[len - 1];
}

bool Str::Contains(const char* s, size_t n) const {
    if (str::IsEmpty(s)) {
        return false;
    }
    if (n == 0) {
        n = str::Len(s);
    }
    for (u32 i = 0; i < len; i++) {
        if (els[i] == s[0] && str::EqN(els + i, s, n)) {
            return true;
        }
    }
    return false;
}

ByteSlice Str::AsByteSlice() const {
    return ByteSlice((u8*)els, len);
}

// With an allocator given, the result is a copy made from it and the builder's own block is freed.
// Without one, a heap block is handed over and still belongs to the builder's allocator, while
// inline text is copied because buf is part of the object.
char* Str::StealData(Allocator* a) {
    char* res;
    if (a) {
        res = str::Dup(a, els, len);
        Reset();
        return res;
    }
    if (IsInline()) {
        res = str::Dup(allocator, buf, len);
    } else {
        res = els;
    }
    // Reset would free the block just handed over; ForgetText only drops the pointer to it.
    ForgetText();
    return res;
}

ByteSlice Str::StealAsByteSlice() {
    // Read first, because StealData sets len to 0.
    size_t n = len;
    char* d = StealData();
    return ByteSlice((u8*)d, n);
}

// --- WStr

WStr::WStr(size_t capHint, Allocator* a) {
    allocator = a;
    InitT(this, capHint);
}

WStr::WStr(const WCHAR* s) {
    InitT(this, 0);
    Append(s);
}

WStr::WStr(const WStr& other) {
    InitT(this, 0);
    Append(other.els, other.len);
}

WStr& WStr::operator=(const WStr& other) {
    if (this == &other) {
        return *this;
    }
    Reset();
    Append(other.els, other.len);
    return *this;
}

WStr::~WStr() {
    if (!IsInline()) {
        Allocator::Free(allocator, els);
    }
}

bool WStr::IsInline() const {
    return IsInlineT(this);
}

void WStr::ForgetText() {
    ForgetTextT(this);
}

void WStr::Reset() {
    ResetT(this);
}

WCHAR* WStr::EnsureCap(size_t n) {
    return EnsureCapT<WStr, WCHAR>(this, n);
}

WCHAR* WStr::MakeSpaceAt(size_t idx, size_t count) {
    return MakeSpaceAtT<WStr, WCHAR>(this, idx, count);
}

bool WStr::InsertAt(size_t idx, const WCHAR& c) {
    WCHAR* p = MakeSpaceAt(idx, 1);
    if (!p) {
        return false;
    }
    *p = c;
    return true;
}

bool WStr::AppendChar(WCHAR c) {
    return InsertAt(len, c);
}

bool WStr::Append(const WCHAR* s, size_t n) {
    return AppendT(this, s, n);
}

bool WStr::Append(const WStr& s) {
    return Append(s.els, s.len);
}

bool WStr::Set(const WCHAR* s) {
    Reset();
    return Append(s);
}

WCHAR* WStr::At(size_t idx) const {
    if (ReportIf(idx >= len)) {
        return els + len;
    }
    return els + idx;
}

WCHAR* WStr::At(int idx) const {
    ReportIf(idx < 0);
    return At((size_t)idx);
}

WCHAR& WStr::operator[](int idx) const {
    return *At(idx);
}

WCHAR& WStr::operator[](unsigned idx) const {
    return *At((size_t)idx);
}

WCHAR WStr::RemoveAt(size_t idx, size_t count) {
    return RemoveAtT<WStr, WCHAR>(this, idx, count);
}

WCHAR WStr::RemoveLast() {
    return RemoveLastT<WStr, WCHAR>(this);
}

WCHAR* WStr::Last() const {
    if (ReportIf(0 == len)) {
        return els;
    }
    return els + len - 1;
}

WCHAR WStr::LastChar() const {
    return len == 0 ? 0 : els[len - 1];
}

// A start at or past len finds nothing and gives -1.
int WStr::Find(WCHAR c, size_t start) const {
    for (size_t i = start; i < len; i++) {
        if (els[i] == c) {
            return (int)i;
        }
    }
    return -1;
}

bool WStr::Contains(WCHAR c) const {
    return Find(c) != -1;
}

int WStr::Remove(WCHAR c) {
    int idx = Find(c);
    if (idx >= 0) {
        RemoveAt((size_t)idx, 1);
    }
    return idx;
}

bool WStr::Replace(const WCHAR* find, const WCHAR* replacement) {
    if (!str::Find(els, find)) {
        return false;
    }
    WCHAR* replaced = str::Replace(els, find, replacement);
    if (!replaced) {
        return false;
    }
    // replaced is a separate string, so it outlives the text it was built from.
    Reset();
    Append(replaced);
    str::Free(replaced);
    return true;
}

// Heap text changes hands without a copy and must be freed through this builder's allocator;
// inline text is duplicated from it.
WCHAR* WStr::StealData() {
    WCHAR* res;
    if (IsInline()) {
        res = str::Dup(allocator, buf, len);
    } else {
        res = els;
    }
    ForgetText();
    return res;
}
