// File kinds: what a file is, found from its name, its first bytes, and for
// ZIP files from the entries. A kind is the address of one of the constant
// strings below and is compared by pointer, never by text; null is unknown.
#pragma once

#include "base/ByteSlice.h"

extern const char kindFilePDF[];
extern const char kindFilePS[];
extern const char kindFileXPS[];
extern const char kindFileDjVu[];
extern const char kindFileChm[];
extern const char kindFilePng[];
extern const char kindFileJpeg[];
extern const char kindFileGif[];
extern const char kindFileTiff[];
extern const char kindFileBmp[];
extern const char kindFileTga[];
extern const char kindFileJxr[];
extern const char kindFileHdp[];
extern const char kindFileWdp[];
extern const char kindFileWebp[];
extern const char kindFileJp2[];
extern const char kindFileCbz[];
extern const char kindFileCbr[];
extern const char kindFileCb7[];
extern const char kindFileCbt[];
extern const char kindFileZip[];
extern const char kindFileRar[];
extern const char kindFile7Z[];
extern const char kindFileTar[];
extern const char kindFileFb2[];
extern const char kindFileFb2z[];
extern const char kindFileEpub[];
extern const char kindFileMobi[];
extern const char kindFilePalmDoc[];
extern const char kindFileHTML[];
extern const char kindFileTxt[];
extern const char kindFileSvg[];
extern const char kindFileHeic[];
extern const char kindFileAvif[];
extern const char kindDirectory[];

using Kind = const char*;

// by the last extension of the path (case and blanks ignored)
Kind GetKindByFileExt(const char* path);
// the first extension that names the kind (".jpg" for fileJpeg), or null
const char* GetExtForKind(Kind kind);

// by signatures; data.d must be followed by a zero byte
Kind GuessFileTypeFromContent(const ByteSlice& data);
// by the file's first bytes, and for ZIP files by their entries
Kind GuessFileTypeFromFile(const char* path);
// by the extension, "directory" for folders, PDF for "file:123" paths
Kind GuessFileTypeFromName(const char* path);
// by content when sniff is set and that finds a kind, else by name
Kind GuessFileType(const char* path, bool sniff);

// the extension of an image kind (".png"), or null for other kinds
const char* GetImageExtForKind(Kind kind);
const char* GetImageExtFromData(const ByteSlice& data);
bool IsWebp(const ByteSlice& data);

// index of kind in kinds, -1 when absent
int FindKindInArray(const Kind* kinds, int count, Kind kind);
