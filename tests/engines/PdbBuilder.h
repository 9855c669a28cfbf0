// Builds Palm database files, Mobipocket headers and HuffDic tables in
// memory for the engine tests, and records what they report.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/ByteSlice.h"
#include "engines/EbookTocVisitor.h"

inline void PutBE16(std::string& s, size_t off, uint32_t v) {
    if (s.size() < off + 2) {
        s.resize(off + 2);
    }
    s[off] = (char)(v >> 8);
    s[off + 1] = (char)v;
}

inline void PutBE32(std::string& s, size_t off, uint32_t v) {
    PutBE16(s, off, v >> 16);
    PutBE16(s, off + 2, v & 0xFFFF);
}

inline std::string BE32(uint32_t v) {
    std::string s;
    PutBE32(s, 0, v);
    return s;
}

inline std::string BE16(uint32_t v) {
    std::string s;
    PutBE16(s, 0, v);
    return s;
}

// a database of the given type and creator holding the records in order
inline std::string BuildPdb(const char* typeCreator, const std::vector<std::string>& records) {
    std::string pdb(78, '\0');
    memcpy(&pdb[0], "test database", 13);
    memcpy(&pdb[60], typeCreator, 8);
    PutBE16(pdb, 76, (uint32_t)records.size());
    size_t offset = 78 + 8 * records.size();
    for (size_t i = 0; i < records.size(); i++) {
        pdb += BE32((uint32_t)offset) + std::string(4, '\0');
        offset += records[i].size();
    }
    for (const std::string& r : records) {
        pdb += r;
    }
    return pdb;
}

// record 0 of a text database: the PalmDoc header alone
inline std::string PalmDocHeader(uint32_t compression, uint32_t textLength, uint32_t textRecords) {
    std::string h(16, '\0');
    PutBE16(h, 0, compression);
    PutBE32(h, 4, textLength);
    PutBE16(h, 8, textRecords);
    PutBE16(h, 10, 4096);
    return h;
}

struct MobiHeaderFields {
    uint32_t compression = 2;
    uint32_t textLength = 0;
    uint32_t textRecords = 1;
    uint32_t encoding = 65001;
    uint32_t firstImageRec = 0;
    uint32_t huffRec = 0;
    uint32_t huffRecCount = 0;
    uint32_t drmOffset = 0xFFFFFFFF;
    uint16_t extraFlags = 0;
    std::string exth; // the EXTH block, when set
};

// record 0 of a Mobipocket book: PalmDoc header, a 232-byte MOBI header, EXTH
inline std::string MobiRecord0(const MobiHeaderFields& f) {
    std::string r = PalmDocHeader(f.compression, f.textLength, f.textRecords);
    std::string mh(232, '\0');
    memcpy(&mh[0], "MOBI", 4);
    PutBE32(mh, 4, 232);
    PutBE32(mh, 8, 2);
    PutBE32(mh, 12, f.encoding);
    PutBE32(mh, 92, f.firstImageRec);
    PutBE32(mh, 96, f.huffRec);
    PutBE32(mh, 100, f.huffRecCount);
    PutBE32(mh, 112, f.exth.empty() ? 0 : 0x40);
    PutBE32(mh, 152, f.drmOffset);
    PutBE16(mh, 226, f.extraFlags);
    return r + mh + f.exth;
}

inline std::string ExthRecord(uint32_t type, const std::string& data) {
    return BE32(type) + BE32((uint32_t)data.size() + 8) + data;
}

inline std::string ExthBlock(const std::vector<std::string>& records) {
    std::string body;
    for (const std::string& r : records) {
        body += r;
    }
    return "EXTH" + BE32(12 + (uint32_t)body.size()) + BE32((uint32_t)records.size()) + body;
}

// A HUFF record whose codes are all 8 bits long: byte b stands for entry 255 - b.
inline std::string HuffRecord() {
    std::string r(1304, '\0');
    memcpy(&r[0], "HUFF", 4);
    PutBE32(r, 4, 24);
    PutBE32(r, 8, 24);
    PutBE32(r, 12, 1048);
    for (uint32_t i = 0; i < 256; i++) {
        PutBE32(r, 24 + i * 4, (255u << 8) | 0x80 | 8);
    }
    return r;
}

// the byte that encodes entry n with HuffRecord's codes
inline char HuffCode(int entry) {
    return (char)(255 - entry);
}

struct DictEntry {
    bool literal;
    std::string bytes;
};

// A CDIC record of 2^codeLen entries; entries beyond the given ones repeat
// the first.
inline std::string CdicRecord(uint32_t codeLen, const std::vector<DictEntry>& entries) {
    std::string r = "CDIC" + BE32(16) + BE32((uint32_t)entries.size()) + BE32(codeLen);
    size_t nOffsets = (size_t)1 << codeLen;
    std::string offsets(2 * nOffsets, '\0');
    std::string words;
    for (size_t i = 0; i < entries.size() && i < nOffsets; i++) {
        PutBE16(offsets, 2 * i, (uint32_t)(offsets.size() + words.size()));
        const DictEntry& e = entries[i];
        words += BE16((uint32_t)e.bytes.size() | (e.literal ? 0x8000 : 0)) + e.bytes;
    }
    for (size_t i = entries.size(); i < nOffsets; i++) {
        PutBE16(offsets, 2 * i, (uint32_t)offsets.size());
    }
    return r + offsets + words;
}

// a heap copy of the bytes, as the readers take ownership of file data
inline ByteSlice HeapCopy(const std::string& s) {
    u8* d = (u8*)malloc(s.size() + 3);
    memcpy(d, s.data(), s.size());
    memset(d + s.size(), 0, 3);
    return ByteSlice(d, s.size());
}

// table-of-contents entries as "name|url|level"
struct TocRecorder : EbookTocVisitor {
    std::vector<std::string> entries;
    void Visit(const char* name, const char* url, int level) override {
        entries.push_back(std::string(name) + "|" + url + "|" + std::to_string(level));
    }
};
