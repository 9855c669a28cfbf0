// Writes a ZIP archive (deflated or stored entries, UTF-8 names, no ZIP64)
// to any ISequentialStream.
#pragma once

#include "base/Str.h"

#include <objidl.h>

// An ISequentialStream over a file handle it owns (write only).
class FileWriteStream : public ISequentialStream {
  public:
    explicit FileWriteStream(HANDLE file);
    virtual ~FileWriteStream();

    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    IFACEMETHODIMP_(ULONG) AddRef() override;
    IFACEMETHODIMP_(ULONG) Release() override;
    IFACEMETHODIMP Read(void* buf, ULONG cb, ULONG* pcbRead) override;
    IFACEMETHODIMP Write(const void* buf, ULONG cb, ULONG* pcbWritten) override;

  private:
    LONG refCount_ = 1;
    HANDLE file_;
};

class ZipWriter {
  public:
    // takes a reference on the stream
    explicit ZipWriter(ISequentialStream* stream);
    // creates (or truncates) the file at the UTF-8 path
    explicit ZipWriter(const char* path);
    ~ZipWriter();

    // one write to the stream; true only when every byte was written
    bool Write(const void* data, size_t size);
    // adds an entry, deflated when that makes it smaller, else stored; the
    // last-modified MS-DOS time and date
    bool AddFileData(const char* nameUtf8, const void* data, size_t size, WORD dosTime = 0, WORD dosDate = 0);
    // the file's bytes and last-write time; named nameInArchive, else by the
    // last component of an absolute path or the path itself
    bool AddFile(const char* path, const char* nameInArchive = nullptr);
    // the file under the name it has below dir
    bool AddFileFromDir(const char* path, const char* dir);
    // every regular file under dir (and its sub-folders when recurse), each
    // named by its path below dir; stops at the first failure
    bool AddDir(const char* dir, bool recurse);
    // writes the central directory and the end record; call once, last
    bool WriteEndOfCentralDir();

    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

  private:
    ISequentialStream* stream_ = nullptr;
    Str centralDir_;
    u64 bytesWritten_ = 0;
    u64 fileCount_ = 0;
};

// The files of a folder zipped into a memory stream; the caller owns the one
// reference it returns. Null when the folder does not exist or a file could
// not be added.
IStream* CreateZipStreamFromDir(const char* dir, bool recurse);
