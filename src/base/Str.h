// Growable zero-terminated text builders: Str for 8-bit (UTF-8) text and
// WStr for UTF-16. Up to 31 chars live inline in the object; longer text
// moves to a block from the builder's allocator (null: the C heap).
#pragma once

#include "base/Allocator.h"
#include "base/ByteSlice.h"
#include "base/StrSpan.h"
#include "base/StrUtil.h"

// inline buffer of both builders, terminator included
constexpr size_t kStrInlineBufSize = 32;

class Str {
  public:
    Allocator* allocator = nullptr;
    char* els = nullptr;
    u32 len = 0;
    // in a heap block: the chars it holds without the terminator;
    // inline: the capacity hint for the first heap block
    u32 cap = 0;
    char buf[kStrInlineBufSize];
    u32 nReallocs = 0;

    explicit Str(size_t capHint = 0, Allocator* a = nullptr);
    Str(const char* s);
    // the copy always lives on the C heap
    Str(const Str& other);
    Str& operator=(const Str& other);
    ~Str();

    void Reset();
    char* EnsureCap(size_t n);
    char* MakeSpaceAt(size_t idx, size_t count);
    bool InsertAt(size_t idx, char c);
    bool AppendChar(char c);
    bool Append(const char* s, size_t n = str::kLenToZero);
    bool Append(const StrSpan& d);
    bool Append(const Str& s);
    bool Append(const void* data, size_t n);
    bool Append(const ByteSlice& d);
    bool AppendFmt(const char* fmt, ...) PRINTF_LIKE(2, 3);
    bool Set(const char* s);

    char* At(size_t idx) const;
    char* At(int idx) const;
    char& operator[](int idx) const;
    char& operator[](unsigned idx) const;
    char RemoveAt(size_t idx, size_t count = 1);
    char RemoveLast();
    char* Last() const;
    char LastChar() const;

    size_t Size() const {
        return len;
    }
    bool IsEmpty() const {
        return len == 0;
    }
    char* Get() const {
        return els;
    }
    char* CStr() const {
        return els;
    }
    char* Data() const {
        return els;
    }

    bool Contains(const char* s, size_t n = 0) const;
    // lent: valid until the builder changes
    ByteSlice AsByteSlice() const;
    // the caller owns the result; the builder is left empty and usable
    char* StealData(Allocator* a = nullptr);
    ByteSlice StealAsByteSlice();

  private:
    bool IsInline() const;
    void ForgetText();
};

class WStr {
  public:
    Allocator* allocator = nullptr;
    WCHAR* els = nullptr;
    u32 len = 0;
    u32 cap = 0;
    WCHAR buf[kStrInlineBufSize];

    explicit WStr(size_t capHint = 0, Allocator* a = nullptr);
    WStr(const WCHAR* s);
    WStr(const WStr& other);
    WStr& operator=(const WStr& other);
    ~WStr();

    void Reset();
    WCHAR* EnsureCap(size_t n);
    WCHAR* MakeSpaceAt(size_t idx, size_t count);
    bool InsertAt(size_t idx, const WCHAR& c);
    bool AppendChar(WCHAR c);
    bool Append(const WCHAR* s, size_t n = str::kLenToZero);
    bool Append(const WStr& s);
    bool Set(const WCHAR* s);

    WCHAR* At(size_t idx) const;
    WCHAR* At(int idx) const;
    WCHAR& operator[](int idx) const;
    WCHAR& operator[](unsigned idx) const;
    WCHAR RemoveAt(size_t idx, size_t count = 1);
    WCHAR RemoveLast();
    WCHAR* Last() const;
    WCHAR LastChar() const;

    size_t Size() const {
        return len;
    }
    bool IsEmpty() const {
        return len == 0;
    }
    WCHAR* Get() const {
        return els;
    }
    WCHAR* CStr() const {
        return els;
    }
    WCHAR* Data() const {
        return els;
    }

    int Find(WCHAR c, size_t start = 0) const;
    bool Contains(WCHAR c) const;
    // removes the first c; its index, or -1 when absent
    int Remove(WCHAR c);
    // every occurrence of find replaced; false (unchanged) when there is none
    bool Replace(const WCHAR* find, const WCHAR* replacement);
    WCHAR* StealData();

  private:
    bool IsInline() const;
    void ForgetText();
};
