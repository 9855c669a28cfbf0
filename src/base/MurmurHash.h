// MurmurHash2 (the published 32-bit form) and the case-folding variants used
// to hash strings. The program's hashes use the seed 0x1505: hashes kept
// anywhere depend on it.
#pragma once

#include "base/BaseUtil.h"

constexpr u32 kMurmurHashSeed = 0x1505;

u32 MurmurHash2(const void* data, size_t len, u32 seed);
// with the program's seed
u32 MurmurHash2(const void* data, size_t len);
// of s with A-Z lower-cased; null hashes like the empty text
u32 MurmurHashStrI(const char* s);
// of one byte per WCHAR: A-Z lower-cased, other values below 128 kept,
// the rest replaced by 128
u32 MurmurHashWStrI(const WCHAR* s);
