// The LZ77 variant that PalmDoc and Mobipocket databases compress their text
// records with.
#pragma once

#include "base/Str.h"

namespace palmdoc {

// decodes one record, appending to out; back references may reach into the
// text that earlier records appended. False for a corrupt record.
bool Lz77Decompress(const u8* src, size_t srcLen, Str& out);

} // namespace palmdoc
