// PropertyList: the metadata of an ebook document as (name, value) pairs in
// a StrVec (name at 2i, value at 2i + 1), names unique, in the order added.
// FindPropertyValue: lookup in a fixed {name, value} table closed by a pair
// with a null name.
#pragma once

#include "base/StrVec.h"

class PropertyList : public StrVec {
  public:
    int Count() const;
    // index 2i of the pair with that name, -1 when absent
    int FindName(const char* name) const;
    // the value (owned by the list), null when absent
    const char* Get(const char* name) const;
    // appends a new name; an existing one is replaced only when replace is set
    void Set(const char* name, const char* val, bool replace);
};

struct PropertyNameValue {
    const char* name;
    const char* value;
};

// the value of the first pair whose name is key (the same pointer or the same text)
const char* FindPropertyValue(const PropertyNameValue* table, const char* key);
