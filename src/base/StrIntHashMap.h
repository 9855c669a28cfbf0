// StrIntHashMap: zero-terminated strings to ints, a chained hash table whose
// nodes and key copies all live in the pool allocator the map itself is, so
// destroying the map releases everything at once. Keys hash with MurmurHash2.
// One thread at a time.
#pragma once

#include "base/PoolAllocator.h"

class StrIntHashMap : public PoolAllocator {
  public:
    struct Node {
        char* key; // the map's own copy, in the pool
        i64 value; // the int, sign-extended
        Node* next;
    };

    struct Table {
        Node** buckets; // nEntries chain heads, on the C heap
        Node* freeList; // nodes of removed keys, reused first
        size_t nEntries; // a power of two
        size_t nUsed;
        size_t nResizes;
        size_t nCollisions; // insertions into a non-empty bucket
    };

    Table* h = nullptr;

    explicit StrIntHashMap(size_t nEntriesHint = 0);
    ~StrIntHashMap() override;

    // false when the key is present: then existingValue and storedKey (when
    // given) receive what is stored and nothing changes. Else adds it and
    // sets storedKey to the map's copy. A null key is never stored.
    bool Insert(const char* key, int value, int* existingValue = nullptr, const char** storedKey = nullptr);
    bool Get(const char* key, int* value) const;
    bool Remove(const char* key, int* value = nullptr);
    size_t Count() const;

  private:
    Node** FindLink(const char* key) const;
    void Grow();
};
