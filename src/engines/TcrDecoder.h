// TCR: a Psion text compression. The header "!!8-Bit!!", a dictionary of 256
// entries (a length byte, then that many bytes), then one byte per
// dictionary entry it stands for.
#pragma once

#include "base/BaseUtil.h"

#define TCR_HEADER "!!8-Bit!!"

// expanded text is refused beyond this size (one byte expands up to 255 times)
constexpr size_t kMaxTcrTextSize = 128 * 1024 * 1024;

// the expanded text (temporary allocator, zero-terminated, length in
// *lenOut when given); a copy of the data when the dictionary is cut
// short; null when memory runs out or the text would exceed kMaxTcrTextSize
char* DecodeTcr(const char* data, size_t len, size_t* lenOut = nullptr);
