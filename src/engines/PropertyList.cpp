/*
 * Finds names by linear search. Get and Set both go through FindName, which looks at even
 * positions only, so a value that equals a name is not taken for one.
 */
#include "engines/PropertyList.h"

int PropertyList::Count() const {
    int n = Size();
    ReportIf(n < 0 || (n % 2) != 0);
    return n / 2;
}

int PropertyList::FindName(const char* name) const {
    int n = Count() * 2;
    for (int i = 0; i < n; i += 2) {
        if (str::Eq(At(i), name)) {
            return i;
        }
    }
    return -1;
}

const char* PropertyList::Get(const char* name) const {
    int idx = FindName(name);
    return idx < 0 ? nullptr : At(idx + 1);
}

void PropertyList::Set(const char* name, const char* val, bool replace) {
    if (ReportIf(!name || !val)) {
        return;
    }
    int idx = FindName(name);
    if (idx < 0) {
        // Name and value are appended together, since Count reports a list of odd length.
        Append(name);
        Append(val);
        return;
    }
    if (replace) {
        SetAt(idx + 1, val);
    }
}

const char* FindPropertyValue(const PropertyNameValue* table, const char* key) {
    for (const PropertyNameValue* p = table; p->name; p++) {
        if (p->name == key || str::Eq(p->name, key)) {
            return p->value;
        }
    }
    return nullptr;
}
