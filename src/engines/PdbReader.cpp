/*
 * Parses the header and record table of a Palm database once and then hands out records as views
 * into the file's bytes. The factory functions all end in CreateFromData, which gives the buffer
 * to a new reader and runs Parse; when that fails, deleting the reader also frees the buffer.
 * GetRecord relies on the ascending offsets that Parse has checked and stored in recInfos.
 */
#include "engines/PdbReader.h"

#include "base/ByteOrderDecoder.h"
#include "base/ComStream.h"
#include "base/File.h"

struct PdbTypeName {
    const char* typeCreator;
    PdbDocType type;
};

static const PdbTypeName kPdbTypes[] = {
    {"BOOKMOBI", PdbDocType::Mobipocket},
    {"TEXtREAd", PdbDocType::PalmDoc},
    {"TEXtTlDc", PdbDocType::TealDoc},
    {"DataPlkr", PdbDocType::Plucker},
};

// Compares exactly 8 bytes, case included, so typeCreator needs 8 readable bytes but no
// terminating zero.
PdbDocType GetPdbDocType(const char* typeCreator) {
    for (const PdbTypeName& t : kPdbTypes) {
        if (memcmp(typeCreator, t.typeCreator, 8) == 0) {
            return t.type;
        }
    }
    return PdbDocType::Unknown;
}

PdbReader::~PdbReader() {
    free(data.d);
}

bool PdbReader::Parse() {
    ReportIfCond(recInfos.Size() > 0, "recInfos.size() > 0", true);
    ByteOrderDecoder dec(data.d, data.size, ByteOrderDecoder::BigEndian);
    dec.Bytes(name, sizeof(name));
    // The name may fill all 32 bytes, so the last one is given up for the terminator.
    name[sizeof(name) - 1] = 0;
    attributes = dec.UInt16();
    version = dec.UInt16();
    createTime = dec.UInt32();
    modifyTime = dec.UInt32();
    backupTime = dec.UInt32();
    modificationNumber = dec.UInt32();
    appInfoID = dec.UInt32();
    sortInfoID = dec.UInt32();
    dec.Bytes(typeCreator, 8);
    typeCreator[8] = 0;
    idSeed = dec.UInt32();
    nextRecordList = dec.UInt32();
    numRecords = dec.UInt16();
    if (!dec.ok || numRecords == 0) {
        return false;
    }
    // records start after the table and lie inside the file, in order
    size_t minOffset = kPdbHeaderLen + kPdbRecordEntryLen * numRecords;
    u32 prevOffset = 0;
    for (int i = 0; i < numRecords; i++) {
        PdbRecordInfo info;
        info.offset = dec.UInt32();
        info.flags = dec.UInt8();
        dec.Bytes(info.uniqueId, sizeof(info.uniqueId));
        // Equal offsets pass and give an empty record, as does a last offset equal to the file
        // size.
        if (!dec.ok || info.offset < minOffset || info.offset > data.size || info.offset < prevOffset) {
            return false;
        }
        prevOffset = info.offset;
        recInfos.Append(info);
    }
    return dec.ok;
}

PdbReader* PdbReader::CreateFromData(ByteSlice d) {
    if (!d.d) {
        return nullptr;
    }
    PdbReader* reader = new PdbReader();
    reader->data = d;
    if (!reader->Parse()) {
        delete reader;
        return nullptr;
    }
    return reader;
}

PdbReader* PdbReader::CreateFromFile(const char* path) {
    return CreateFromData(ReadFileWithAllocator(path, nullptr));
}

PdbReader* PdbReader::CreateFromStream(IStream* stream) {
    return CreateFromData(GetDataFromStream(stream));
}

const char* PdbReader::GetDbType() const {
    return typeCreator;
}

size_t PdbReader::GetRecordCount() const {
    return recInfos.Size();
}

ByteSlice PdbReader::GetRecord(size_t recNo) const {
    size_t nRecs = recInfos.Size();
    if (ReportIf(recNo >= nRecs)) {
        return {};
    }
    size_t off = recInfos[recNo].offset;
    // The table holds no lengths, so a record ends where the next begins and the last one at the
    // end of the file: offsets 94 and 200 in a file of 500 bytes give 106 and 300 bytes.
    size_t end = recNo + 1 < nRecs ? recInfos[recNo + 1].offset : data.size;
    if (end < off) {
        return {};
    }
    return ByteSlice(data.d + off, end - off);
}
