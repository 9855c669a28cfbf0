// The program's thin layer over the Windows file API: whole-file reads and
// writes, existence and size tests, copying and deleting, the zone mark of
// downloaded files (file::), and folders (dir::). Paths are UTF-8; failures
// are results (false, -1, null, an empty slice), logged where noted.
#pragma once

#include "base/Allocator.h"
#include "base/ByteSlice.h"

// Whole-file reads are refused from this size on: sizes travel as int in
// the readers that use them.
constexpr i64 kMaxReadFileSize = 0x80000000LL;
// whole files in memory are followed by this many zero bytes
constexpr size_t kFileZeroPadding = 3;

// The file's bytes followed by 3 zero bytes, from the allocator (null: the C
// heap), freed by the caller. Empty {null, 0} when the file is missing,
// empty, 2 GB or larger, or cannot be read in full.
ByteSlice ReadFileWithAllocator(const char* path, Allocator* allocator);

// CloseHandle unless the handle is null or INVALID_HANDLE_VALUE; clears it
void SafeCloseHandle(HANDLE* h);
bool FileTimeEq(const FILETIME& a, const FILETIME& b);

namespace file {

ByteSlice ReadFile(const char* path);
// Replaces the file with data. The data goes to a new file in the same
// folder first, which then replaces the old one, so a failed write leaves
// the old file as it was.
bool WriteFile(const char* path, const ByteSlice& data);
// tests: a write of a new file fails after this many bytes, as on a full
// disk (-1: never)
extern i64 gWriteFailsAfterBytesForTesting;
// the steps of a write that replaces a file
enum class WriteStep { None, TempMade, Written, Flushed, Replaced };
// tests: every replacing write fails at this step as on a full disk, after
// the step was passed this many more times
extern WriteStep gWriteFailsAtForTesting;
extern int gWriteStepPassesForTesting;
// true, with ERROR_DISK_FULL as the last error, when the tests make step fail
bool FailsForTesting(WriteStep step);
// a name beside path, unique in the process, for a file that is written in
// full before it replaces path
char* ReplacementPathTemp(const char* path);
// reads up to n bytes from the start into buf (zero-filled first); the count
// read, 0 when the file cannot be opened, -1 when reading fails
int ReadN(const char* path, u8* buf, size_t n);
// the file's first n bytes equal s (missing bytes count as zero)
bool StartsWithN(const char* path, const char* s, size_t n);
bool StartsWith(const char* path, const char* s);

FILE* OpenReadOnlyStdio(const char* path);
HANDLE OpenReadOnly(const char* path);
// an existing file, not a folder
bool Exists(const char* path);
// -1 for an invalid handle or a failure
i64 GetSizeFromHandle(HANDLE h);
i64 GetSize(const char* path);
// the last-write time; zero when the file cannot be opened
FILETIME GetModificationTime(const char* path);
bool SetModificationTime(const char* path, FILETIME lastModTime);
DWORD GetAttributes(const char* path);
bool SetAttributes(const char* path, DWORD attrs);

// a missing file counts as removed; other failures are logged
bool Remove(const char* path);
bool Copy(const char* dst, const char* src, bool failIfExists);
bool DeleteToRecycleBin(const char* path);

// the zone Windows gives a downloaded file (3 = internet); -1 without a mark
int GetZoneId(const char* path);
bool SetZoneId(const char* path, int zoneId);
bool DeleteZoneIdentifier(const char* path);

} // namespace file

namespace dir {

bool Exists(const char* path);
bool ExistsW(const WCHAR* path);
// an existing folder counts as created
bool Create(const char* path);
// creates the missing parents first
bool CreateAll(const char* path);
bool CreateForFile(const char* filePath);
// a file can be created in the folder; leaves nothing behind
bool IsWritable(const char* path);
// deletes the folder with everything in it (not to the recycle bin)
bool RemoveAll(const char* path);

} // namespace dir
