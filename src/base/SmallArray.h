// SmallArray: the growable array of plain-data elements. Up to 15 elements
// live inside the object; one zeroed element always follows the last, so an
// array of pointers or chars is also null-terminated. Elements are copied,
// moved and cleared bytewise: no constructors or destructors run for them.
#pragma once

#include <type_traits>

#include "base/Allocator.h"

// elements stored inline, besides the zeroed slot that follows them
constexpr size_t kSmallArrayInlineCap = 15;
// storage (elements plus the zeroed slot) stays below 2^31 - 1 elements
constexpr size_t kSmallArrayMaxSlots = 2147483647;

template <typename T>
class SmallArray {
    static_assert(std::is_trivially_copyable_v<T>, "SmallArray elements are plain data");

  public:
    Allocator* allocator = nullptr; // null: the C heap
    size_t len = 0;
    size_t cap = kSmallArrayInlineCap; // elements the storage holds besides the zeroed slot
    size_t capacityHint = 0;           // the smallest capacity to grow to
    T* els = buf;
    T buf[kSmallArrayInlineCap + 1];

    explicit SmallArray(size_t capHint = 0, Allocator* a = nullptr) {
        allocator = a;
        capacityHint = capHint;
        ZeroSlots(buf, dimof(buf));
    }

    // the copy lives on the C heap
    SmallArray(const SmallArray& other) {
        ZeroSlots(buf, dimof(buf));
        CopyElementsFrom(other);
    }

    // keeps this array's allocator and hint
    SmallArray& operator=(const SmallArray& other) {
        if (this != &other) {
            Reset();
            CopyElementsFrom(other);
        }
        return *this;
    }

    ~SmallArray() {
        FreeEls();
    }

    void FreeEls() {
        if (els != buf) {
            Allocator::Free(allocator, els);
            els = nullptr;
        }
    }

    void Reset() {
        FreeEls();
        len = 0;
        cap = kSmallArrayInlineCap;
        els = buf;
        ZeroSlots(buf, dimof(buf));
    }

    // grows to max(2 * cap, n, capacityHint) elements plus the zeroed slot
    bool EnsureCap(size_t n) {
        size_t newCap = std::max(2 * cap, std::max(n, capacityHint));
        if (n >= kSmallArrayMaxSlots || newCap >= kSmallArrayMaxSlots) {
            return false;
        }
        size_t cbNew = (newCap + 1) * sizeof(T);
        T* newEls;
        if (els == buf) {
            size_t cbUsed = len * sizeof(T);
            newEls = (T*)Allocator::MemDup(allocator, buf, cbUsed, cbNew - cbUsed);
        } else {
            newEls = (T*)Allocator::Realloc(allocator, els, cbNew);
        }
        if (!newEls) {
            ReportAllocFailure();
            return false;
        }
        els = newEls;
        ZeroSlots(els + len, newCap + 1 - len);
        cap = newCap;
        return true;
    }

    bool Reserve(size_t n) {
        if (cap >= n) {
            return true;
        }
        return EnsureCap(n);
    }

    // opens a gap of count elements at idx (idx <= len) and returns its
    // address; the caller fills the gap. Null when growing fails.
    T* MakeSpaceAt(size_t idx, size_t count) {
        if (idx >= kSmallArrayMaxSlots || count >= kSmallArrayMaxSlots) {
            return nullptr;
        }
        size_t newLen = std::max(len, idx) + count;
        if (cap < newLen && !EnsureCap(newLen)) {
            return nullptr;
        }
        if (idx < len) {
            memmove(els + idx + count, els + idx, (len - idx) * sizeof(T));
        }
        len = newLen;
        return els + idx;
    }

    bool Append(const T& el) {
        T* dst = MakeSpaceAt(len, 1);
        if (!dst) {
            return false;
        }
        *dst = el;
        return true;
    }

    bool Append(const T* src, size_t count) {
        if (count == 0) {
            return true;
        }
        T* dst = MakeSpaceAt(len, count);
        if (!dst) {
            return false;
        }
        memcpy((void*)dst, src, count * sizeof(T));
        return true;
    }

    bool InsertAt(size_t idx, const T& el) {
        if (ReportIf(idx > len)) {
            return false;
        }
        T* dst = MakeSpaceAt(idx, 1);
        if (!dst) {
            return false;
        }
        *dst = el;
        return true;
    }

    // removes count elements at idx keeping order; out-of-range requests
    // are reported and change nothing
    void RemoveAt(size_t idx, size_t count = 1) {
        if (ReportIf(idx > len || count > len - idx)) {
            return;
        }
        size_t tail = len - idx - count;
        memmove(els + idx, els + idx + count, tail * sizeof(T));
        len -= count;
        ZeroSlots(els + len, count);
    }

    // moves the last element into idx's place: order is not kept
    void RemoveAtFast(size_t idx) {
        if (ReportIf(idx >= len)) {
            return;
        }
        size_t last = len - 1;
        if (idx < last) {
            memcpy((void*)(els + idx), els + last, sizeof(T));
        }
        ZeroSlots(els + last, 1);
        len = last;
    }

    // a zeroed element when idx is out of range
    T PopAt(size_t idx) {
        T res;
        if (ReportIf(idx >= len)) {
            ZeroSlots(&res, 1);
            return res;
        }
        res = els[idx];
        RemoveAt(idx);
        return res;
    }

    T Pop() {
        return PopAt(len - 1);
    }

    void Reverse() {
        for (size_t i = 0, j = len; i + 1 < j; i++, j--) {
            std::swap(els[i], els[j - 1]);
        }
    }

    // After a failed check the address of a zeroed scratch element: never
    // memory outside the array, and writes to it change nothing here.
    T* at(size_t idx) const {
        if (ReportIf(idx >= len)) {
            return ScratchSlot();
        }
        return els + idx;
    }

    T* at(int idx) const {
        if (ReportIf(idx < 0)) {
            return ScratchSlot();
        }
        if (ReportIf((size_t)idx >= len)) {
            return ScratchSlot();
        }
        return els + idx;
    }

    T* Last() const {
        if (ReportIf(0 == len)) {
            return ScratchSlot();
        }
        return els + len - 1;
    }

    T& operator[](size_t idx) const {
        return *at(idx);
    }
    T& operator[](int idx) const {
        return *at(idx);
    }
    T& operator[](u32 idx) const {
        return *at((size_t)idx);
    }

    size_t Size() const {
        return len;
    }
    int Isize() const {
        return (int)len;
    }
    bool IsEmpty() const {
        return len == 0;
    }

    // index of the first element bytewise equal to el, or -1
    int Find(const T& el) const {
        for (size_t i = 0; i < len; i++) {
            if (memcmp(els + i, &el, sizeof(T)) == 0) {
                return (int)i;
            }
        }
        return -1;
    }

    bool Contains(const T& el) const {
        return Find(el) != -1;
    }

    // removes the first element equal to el; its former index, or -1
    int Remove(const T& el) {
        int idx = Find(el);
        if (idx >= 0) {
            RemoveAt((size_t)idx);
        }
        return idx;
    }

    T* begin() const {
        return els;
    }
    T* end() const {
        return els + len;
    }

  private:
    static void ZeroSlots(T* p, size_t n) {
        memset((void*)p, 0, n * sizeof(T));
    }

    static T* ScratchSlot() {
        static thread_local T scratch;
        ZeroSlots(&scratch, 1);
        return &scratch;
    }

    void CopyElementsFrom(const SmallArray& other) {
        if (other.len > cap && !EnsureCap(other.len)) {
            return;
        }
        memcpy((void*)els, other.els, other.len * sizeof(T));
        len = other.len;
    }
};

// Deletes what an array of owning pointers points to (null elements are
// skipped), then empties the array so it can be reused.
template <typename T>
void DeleteSmallArrayMembers(SmallArray<T*>& arr) {
    for (T* el : arr) {
        delete el;
    }
    arr.len = 0;
    memset((void*)arr.els, 0, arr.cap * sizeof(T*));
}
