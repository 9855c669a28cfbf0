/*
 * Expands Huffman-coded text through dictionaries whose entries can be compressed themselves.
 * SetHuffData and at least one AddCdicData call must succeed before Decompress can produce text.
 * Decompress sets the limits for one record and hands it to DecodeBits, which turns codes into
 * entry numbers; DecodeOne then appends an entry's literal text or calls DecodeBits again on its
 * bytes. Both share the stack and the budgets across the whole recursion. Dictionary bytes are not
 * copied, so the CDIC records must stay in memory as long as the decoder is used.
 */
#include "engines/HuffDicDecoder.h"

#include "base/BitReader.h"
#include "base/ByteReader.h"
#include "base/Log.h"

// The two tables follow the header back to back: 24 + 256 * 4 = 1048, and 1048 + 64 * 4 = 1304,
// which is kHuffRecordMinLen. The one length check in SetHuffData therefore covers all table
// reads.
constexpr u32 kHuffLookupTableOffset = 24;
constexpr u32 kHuffCodeRangesOffset = 1048;
// lookup entry: bits 0-4 code length, bit 7 terminal, bits 8-31 max code
constexpr u32 kCodeLenMask = 0x1F;
constexpr u32 kTerminalFlag = 0x80;
// dictionary word: bit 15 literal, bits 0-14 length
constexpr u16 kLiteralFlag = 0x8000;
constexpr u16 kSymLenMask = 0x7FFF;
// literals are shorter than 128 bytes
constexpr u16 kLiteralTooLongMask = 0x7F80;

bool HuffDicDecoder::SetHuffData(const u8* huffData, size_t huffDataLen) {
    if (huffDataLen < kHuffRecordMinLen || memcmp(huffData, "HUFF", 4) != 0) {
        return false;
    }
    ByteReader r(huffData, huffDataLen);
    struct {
        u32 hdrLen;
    } huffHdr = {r.DWordBE(4)};
    // an odd header length is worth a report, yet the tables are where they are
    ReportIf(huffHdr.hdrLen != kHuffHeaderLen);
    if (r.DWordBE(8) != kHuffLookupTableOffset || r.DWordBE(12) != kHuffCodeRangesOffset) {
        return false;
    }
    for (size_t i = 0; i < dimof(cacheTable); i++) {
        cacheTable[i] = r.DWordBE(kHuffLookupTableOffset + i * 4);
    }
    for (size_t i = 0; i < dimof(codeRanges); i++) {
        codeRanges[i] = r.DWordBE(kHuffCodeRangesOffset + i * 4);
    }
    return true;
}

bool HuffDicDecoder::AddCdicData(const u8* cdicData, size_t cdicDataLen) {
    if (dictsCount >= kCdicsMax || cdicDataLen < kCdicHeaderLen || memcmp(cdicData, "CDIC", 4) != 0) {
        return false;
    }
    ByteReader r(cdicData, cdicDataLen);
    u32 hdrLen = r.DWordBE(4);
    u32 codeLen = r.DWordBE(12);
    if (codeLen > kMaxCdicCodeLen) {
        logf("HuffDicDecoder::AddCdicData: code length %u too big\n", (unsigned)codeLen);
        return false;
    }
    if (codeLength == 0) {
        codeLength = codeLen;
    } else if (ReportIf(codeLen != codeLength)) {
        // The smaller length is kept on a mismatch, so that indexes fit the offset tables of both
        // records.
        codeLength = std::min(codeLen, codeLength);
    }
    if (ReportIf(hdrLen != kCdicHeaderLen)) {
        return false;
    }
    // the table of 2^codeLen uint16 offsets must fit
    size_t size = cdicDataLen - kCdicHeaderLen;
    // With codeLen 10 the offsets take 2 << 10 = 2048 bytes, and at least one more byte must
    // follow them.
    if (size <= ((size_t)2 << codeLen)) {
        return false;
    }
    dicts[dictsCount] = cdicData + kCdicHeaderLen;
    dictSize[dictsCount] = (u32)size;
    dictsCount++;
    return true;
}

bool HuffDicDecoder::Decompress(const u8* src, size_t srcSize, Str& out) {
    // a top-level record gets a budget of work and output in proportion to
    // its size, shared by every entry it expands
    stack.Reset();
    // A record of 100 bytes gets 64 * 101 = 6464 expansions and may add 256 + 1600 = 1856 bytes to
    // what out already holds.
    expansionsLeft = kHuffDicExpansionsPerByte * (srcSize + 1);
    outputLimit = out.Size() + kHuffDicOutputAllowance + kHuffDicOutputPerByte * srcSize;
    return DecodeBits(src, srcSize, out);
}

bool HuffDicDecoder::DecodeBits(const u8* src, size_t srcSize, Str& out) {
    BitReader br(src, srcSize);
    u32 consumed = 0;
    for (;;) {
        // The length of the previous code is checked only now, after its text was appended: near
        // the end a code can claim more bits than remain.
        if (br.BitsLeft() < consumed) {
            logf("not enough data\n");
            return false;
        }
        br.SkipBits(consumed);
        if (br.BitsLeft() == 0) {
            return true;
        }
        u32 code = br.Peek(32);
        if (br.BitsLeft() < 8 && code == 0) {
            return true; // padding bits
        }
        // The top 8 bits select the entry. With a terminal entry of n = 3 and max code 7, a code
        // starting with 101 has the value 5 and names entry 7 - 5 = 2. In other entries n is only
        // the length at which the search below starts.
        u32 entry = cacheTable[code >> 24];
        u32 n = entry & kCodeLenMask;
        if (n == 0) {
            logf("corrupted table, zero code len\n");
            return false;
        }
        u32 value;
        u32 maxCode;
        if (entry & kTerminalFlag) {
            value = code >> (32 - n);
            maxCode = entry >> 8;
        } else {
            // Lengthens the code until it reaches the minimum for its length. The test inside
            // stops at n = 33, which would index past codeRanges and shift by a negative count.
            while ((code >> (32 - n)) < codeRanges[(n - 1) * 2]) {
                n++;
                if (n > 32) {
                    logf("code len > 32 bits\n");
                    return false;
                }
            }
            value = code >> (32 - n);
            maxCode = codeRanges[(n - 1) * 2 + 1];
        }
        // A value above maxCode wraps to a huge number, so DecodeOne has to check the range of
        // what it gets.
        if (!DecodeOne(maxCode - value, out)) {
            return false;
        }
        consumed = n;
    }
}

bool HuffDicDecoder::DecodeOne(u32 entryNo, Str& out) {
    if (expansionsLeft == 0) {
        logf("HuffDicDecoder::DecodeOne: expansion budget exhausted\n");
        return false;
    }
    expansionsLeft--;
    // all 32 bits: a narrower cast would let a large entry number alias a
    // small one in dictionary 0
    u32 dictNo = entryNo >> codeLength;
    // With codeLength 10, entry 2053 is index 5 of dictionary 2, as 2053 = 2 * 1024 + 5, and its
    // offset is the uint16 at byte 10.
    if (dictNo >= (u32)dictsCount) {
        logf("invalid dict value\n");
        return false;
    }
    u32 idx = entryNo & ((1u << codeLength) - 1);
    ByteReader dict(dicts[dictNo], dictSize[dictNo]);
    u32 offset = dict.WordBE((size_t)idx * 2);
    if ((size_t)offset + 2 > dict.len) {
        logf("invalid offset\n");
        return false;
    }
    u16 word = dict.WordBE(offset);
    u16 symLen = word & kSymLenMask;
    // The check above ensured offset + 2 <= dict.len, so this subtraction cannot wrap.
    if (symLen > dict.len - offset - 2) {
        logf("invalid symLen\n");
        return false;
    }
    const u8* sym = dict.d + offset + 2;
    if (word & kLiteralFlag) {
        if (symLen & kLiteralTooLongMask) {
            logf("symLen too big\n");
            return false;
        }
        if (out.Size() + symLen > outputLimit) {
            logf("HuffDicDecoder::DecodeOne: output too big\n");
            return false;
        }
        out.Append(sym, symLen);
        return true;
    }
    // the whole entry number names the entry: indexes repeat across dictionaries
    for (u32 open : stack) {
        if (open == entryNo) {
            logf("infinite recursion\n");
            return false;
        }
    }
    if (stack.Size() >= kMaxHuffDicNesting) {
        logf("HuffDicDecoder::DecodeOne: entries nested too deep\n");
        return false;
    }
    stack.Append(entryNo);
    bool ok = DecodeBits(sym, symLen, out);
    // Popped on failure too, so the stack lists just the entries still open; the same entry may
    // appear twice in a row without counting as recursion.
    stack.Pop();
    return ok;
}
