// PdbReader: a Palm database (PDB) file in memory: its 78-byte header and a
// table of records, each record a slice of the file. Text databases
// (Mobipocket, PalmDoc, TealDoc, Plucker) are read through it.
#pragma once

#include <objidl.h>

#include "base/ByteSlice.h"
#include "base/SmallArray.h"

// bytes before the record table
constexpr size_t kPdbHeaderLen = 78;
// bytes of one record-table entry
constexpr size_t kPdbRecordEntryLen = 8;

enum class PdbDocType {
    Unknown = 0,
    Mobipocket = 1,
    PalmDoc = 2,
    TealDoc = 3,
    Plucker = 4,
};

struct PdbRecordInfo {
    u32 offset = 0;
    u8 flags = 0;
    u8 uniqueId[3] = {};
};

// the document type of the 8 bytes of type and creator
PdbDocType GetPdbDocType(const char* typeCreator);

class PdbReader {
  public:
    // the file; owned and freed with the reader
    ByteSlice data;
    SmallArray<PdbRecordInfo> recInfos;

    char name[32] = {};
    u16 attributes = 0;
    u16 version = 0;
    u32 createTime = 0;
    u32 modifyTime = 0;
    u32 backupTime = 0;
    u32 modificationNumber = 0;
    u32 appInfoID = 0;
    u32 sortInfoID = 0;
    char typeCreator[9] = {};
    u32 idSeed = 0;
    u32 nextRecordList = 0;
    u16 numRecords = 0;

    PdbReader() = default;
    ~PdbReader();
    PdbReader(const PdbReader&) = delete;
    PdbReader& operator=(const PdbReader&) = delete;

    // takes ownership of the data (freed when parsing fails); null when the
    // data is no valid database
    static PdbReader* CreateFromData(ByteSlice data);
    static PdbReader* CreateFromFile(const char* path);
    static PdbReader* CreateFromStream(IStream* stream);

    // the 8 bytes of type and creator, zero-terminated
    const char* GetDbType() const;
    size_t GetRecordCount() const;
    // a slice of the file's data, empty for a record beyond the table
    ByteSlice GetRecord(size_t recNo) const;

  private:
    bool Parse();
};
