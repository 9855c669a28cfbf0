/*
 * Validates and compares dotted version texts; the comparison takes one number from each text per
 * step until a pair differs, and a text that has run out keeps giving 0, so 1.2 against 1.2.1 ends
 * with 0 - 1 = -1.
 */
#include "base/ProgramVersion.h"
#include "base/StrParse.h"
#include "base/StrUtil.h"

#include <limits.h>

namespace ProgramVersion {

u32 NextComponent(const char** cursor) {
    u32 n = 0;
    const char* next = str::Parse(*cursor, "%u%?.", (int*)&n);
    if (!next) {
        *cursor += str::Len(*cursor);
        return 0;
    }
    *cursor = next;
    return n;
}

} // namespace ProgramVersion

bool IsValidProgramVersion(const char* s) {
    if (!s || !str::IsDigit(*s)) {
        return false;
    }
    for (; *s; s++) {
        if (str::IsDigit(*s)) {
            continue;
        }
        if (*s == '.' && str::IsDigit(s[1])) {
            continue;
        }
        // Only a line end that closes the text is accepted here: "1.2\n" passes, "1..2" and
        // "1.2\nx" do not.
        return str::Eq(s, "\n") || str::Eq(s, "\r\n");
    }
    return true;
}

int CompareProgramVersion(const char* a, const char* b) {
    a = a ? a : "";
    b = b ? b : "";
    while (*a || *b) {
        u32 na = ProgramVersion::NextComponent(&a);
        u32 nb = ProgramVersion::NextComponent(&b);
        if (na != nb) {
            // the difference, kept within int so its sign is always right
            i64 diff = (i64)na - (i64)nb;
            return (int)std::clamp(diff, (i64)INT_MIN, (i64)INT_MAX);
        }
    }
    return 0;
}
