// HuffDicDecoder: the Mobipocket HUFF/CDIC text compression. A HUFF record
// holds the Huffman code tables; up to kCdicsMax CDIC records hold the
// dictionaries of entries that codes expand to. An entry is literal text or
// itself compressed, so expansion nests.
#pragma once

#include "base/SmallArray.h"
#include "base/Str.h"

constexpr size_t kHuffHeaderLen = 24;
constexpr size_t kHuffRecordMinLen = 1304;
constexpr size_t kCdicHeaderLen = 16;
constexpr int kCdicsMax = 32;

// Bounds on hostile tables, beyond what the format itself limits:
// the widest entry index (2^n offsets must fit in a dictionary record, and
// shifts by the code length must stay below 32 bits)
constexpr u32 kMaxCdicCodeLen = 30;
// compressed entries nested inside each other
constexpr size_t kMaxHuffDicNesting = 64;
// entries expanded per byte of a compressed record: real books need a few;
// nested expansion could otherwise take exponential time
constexpr size_t kHuffDicExpansionsPerByte = 64;
// text produced per byte of a compressed record (real books: about 3),
// plus a fixed allowance for tiny records
constexpr size_t kHuffDicOutputPerByte = 16;
constexpr size_t kHuffDicOutputAllowance = 256;

class HuffDicDecoder {
  public:
    u32 cacheTable[256] = {};
    u32 codeRanges[64] = {}; // (min code, max code) for code lengths 1 .. 32
    int dictsCount = 0;
    const u8* dicts[kCdicsMax] = {};
    u32 dictSize[kCdicsMax] = {};
    u32 codeLength = 0;
    // entry numbers being expanded: an entry met again would never end
    SmallArray<u32> stack;

    bool SetHuffData(const u8* huffData, size_t huffDataLen);
    bool AddCdicData(const u8* cdicData, size_t cdicDataLen);
    // decodes one compressed text record, appending to out
    bool Decompress(const u8* src, size_t srcSize, Str& out);

  private:
    size_t expansionsLeft = 0;
    size_t outputLimit = 0;

    bool DecodeBits(const u8* src, size_t srcSize, Str& out);
    bool DecodeOne(u32 entryNo, Str& out);
};
