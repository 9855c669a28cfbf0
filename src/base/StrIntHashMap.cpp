/*
 * Maps strings to ints through node chains hanging off a bucket array. Insert, Get and Remove find
 * a key with FindLink, which picks the chain by masking the key's hash. Removed nodes go to a free
 * list that Insert uses before taking pool memory, and Insert calls Grow to relink the nodes into
 * a larger array once chains get long on average.
 */
#include "base/StrIntHashMap.h"
#include "base/MemUtil.h"
#include "base/MurmurHash.h"
#include "base/StrUtil.h"

// a larger hint is taken as this: the bucket array is allocated up front
constexpr size_t kMaxBucketsHint = (size_t)1 << 24;

static u32 HashKey(const char* key) {
    return MurmurHash2(key, str::Len(key));
}

StrIntHashMap::StrIntHashMap(size_t nEntriesHint) {
    h = (Table*)Allocator::AllocZero(this, sizeof(Table));
    h->nEntries = RoundToPowerOf2(std::min(nEntriesHint, kMaxBucketsHint));
    h->buckets = AllocArray<Node*>(h->nEntries);
}

StrIntHashMap::~StrIntHashMap() {
    // h lives in the pool and is still readable here, since the base class destructor runs after
    // this body.
    free(h->buckets);
}

// the link that points at key's node (or the end of its chain)
StrIntHashMap::Node** StrIntHashMap::FindLink(const char* key) const {
    // The mask picks a valid bucket because nEntries is a power of two. Returning the link instead
    // of the node lets Remove unlink the head of a chain and a later node the same way.
    Node** link = &h->buckets[HashKey(key) & (h->nEntries - 1)];
    while (*link && !str::Eq((*link)->key, key)) {
        link = &(*link)->next;
    }
    return link;
}

bool StrIntHashMap::Insert(const char* key, int value, int* existingValue, const char** storedKey) {
    if (!key) {
        return false;
    }
    Node** link = FindLink(key);
    if (*link) {
        if (existingValue) {
            *existingValue = (int)(*link)->value;
        }
        if (storedKey) {
            *storedKey = (*link)->key;
        }
        return false;
    }
    Node* node = h->freeList;
    if (node) {
        h->freeList = node->next;
    } else {
        node = (Node*)Allocator::AllocZero(this, sizeof(Node));
    }
    Node** bucket = &h->buckets[HashKey(key) & (h->nEntries - 1)];
    if (*bucket) {
        h->nCollisions++;
    }
    node->next = *bucket;
    *bucket = node;
    h->nUsed++;
    // Copied even for a reused node, so repeated inserting and removing makes the pool grow.
    node->key = str::Dup(this, key);
    node->value = value;
    if (storedKey) {
        *storedKey = node->key;
    }
    // The limit is 1.5 keys per bucket: with 16 buckets the 24th key doubles them to 32. Grow
    // relinks nodes without moving key copies, so storedKey stays valid.
    if (h->nUsed >= (h->nEntries * 3) / 2) {
        Grow();
    }
    return true;
}

// doubles the buckets; each chain comes out reversed
void StrIntHashMap::Grow() {
    size_t newSize = RoundToPowerOf2(h->nEntries + 1);
    if (ReportIf(newSize <= h->nEntries)) {
        return;
    }
    Node** buckets = AllocArray<Node*>(newSize);
    if (!buckets) {
        return; // chains just get longer
    }
    for (size_t i = 0; i < h->nEntries; i++) {
        Node* node = h->buckets[i];
        while (node) {
            // Read first, because relinking overwrites node->next.
            Node* next = node->next;
            Node** bucket = &buckets[HashKey(node->key) & (newSize - 1)];
            node->next = *bucket;
            *bucket = node;
            node = next;
        }
    }
    free(h->buckets);
    h->buckets = buckets;
    h->nEntries = newSize;
    h->nResizes++;
    ReportIf(h->nUsed >= (h->nEntries * 3) / 2);
}

// On a miss, value is left as it was.
bool StrIntHashMap::Get(const char* key, int* value) const {
    if (!key) {
        return false;
    }
    Node* node = *FindLink(key);
    if (!node) {
        return false;
    }
    if (value) {
        *value = (int)node->value;
    }
    return true;
}

bool StrIntHashMap::Remove(const char* key, int* value) {
    if (!key) {
        return false;
    }
    Node** link = FindLink(key);
    Node* node = *link;
    if (!node) {
        return false;
    }
    *link = node->next;
    // its key copy stays in the pool until the map goes
    node->next = h->freeList;
    h->freeList = node;
    if (!ReportIf(0 == h->nUsed)) {
        h->nUsed--;
    }
    // The node is already on the free list, but its value stays intact until Insert reuses it.
    if (value) {
        *value = (int)node->value;
    }
    return true;
}

size_t StrIntHashMap::Count() const {
    return h->nUsed;
}
