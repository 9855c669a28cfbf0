// Program version texts such as "3.5.2": validation and comparison.
#pragma once

#include "base/BaseUtil.h"

namespace ProgramVersion {

// the number at the cursor and an optional '.' after it; the cursor moves
// past them. Nothing parses: 0, and the cursor moves to the end.
u32 NextComponent(const char** cursor);

} // namespace ProgramVersion

// digits and dots, starting with a digit, every dot followed by a digit,
// optionally ending in one "\n" or "\r\n"
bool IsValidProgramVersion(const char* s);
// < 0, 0 or > 0 as a is older, the same or newer; missing components count
// as 0, so 1.2 equals 1.2.0
int CompareProgramVersion(const char* a, const char* b);
