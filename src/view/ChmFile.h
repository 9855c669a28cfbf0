// ChmFile: a compiled HTML help file opened with CHMLib: its title and
// creator, home page, code page, the bytes of any object in the archive, the
// table of contents and the resolution of numeric topic ids.
#pragma once

#include "base/ByteSlice.h"
#include "base/FileKinds.h"
#include "engines/EngineBase.h"

struct chmFile;
struct HtmlElement;

// objects larger than this are treated as absent
constexpr size_t kChmMaxObjectSize = 0x8000000;
// entries of "/#WINDOWS" are at least this long (the fields read lie within)
constexpr uint32_t kChmMinWindowEntrySize = 188;
// lists nested deeper than this in a table of contents are not walked
constexpr int kChmMaxTocDepth = 64;

// What the objects of a CHM archive can hold, as its file bounds them: an
// object declared longer is treated as absent before anything is allocated.
struct ChmArchiveBounds {
    // bytes of the uncompressed section in the file
    uint64_t contentLen = 0;
    // bytes the compressed section's blocks in the file decompress to
    uint64_t compressedLen = 0;
};

// called once per entry of a table of contents, in document order
class ChmTocVisitor {
  public:
    virtual ~ChmTocVisitor() = default;
    // title and url are UTF-8; url may be null; levels start at 1
    virtual void Visit(const char* title, const char* url, int level) = 0;
};

class ChmFile {
  public:
    ~ChmFile();

    static bool IsSupportedFileType(Kind kind);

    bool HasData(const char* path);
    // the object's bytes with one zero byte after them, owned by the caller;
    // empty when absent or too large
    ByteSlice GetData(const char* path);
    // text as UTF-8, temporary: as it is when it is valid UTF-8, else
    // converted from the code page (0: the file's)
    char* ToUtf8(const char* text, UINT codepage = 0);
    // "title" and "creatorApp" as UTF-8, caller frees; null otherwise
    char* GetProperty(DocumentProperty prop);
    const char* GetHomePath() const;
    bool ParseToc(ChmTocVisitor* visitor);
    // the archive path of a numeric topic id, caller frees; null if unknown
    char* ResolveTopicID(uint32_t id);

    // only for CreateChmFile
    ChmFile() = default;
    bool Load(const char* path);

  private:
    struct chmFile* chmHandle = nullptr;
    // CHMLib keeps the file it opens locked for reading only, so it reads a
    // private copy of the bytes; removed when the file is closed
    char* copyPath = nullptr;
    ChmArchiveBounds bounds;
    char* title = nullptr;
    char* tocPath = nullptr;
    char* indexPath = nullptr;
    char* homePath = nullptr;
    char* creator = nullptr;
    UINT codepage = 0;

    void ReadWindowsData();
    bool ReadSystemData();
    void FixPathCodepage(char** path, UINT* headerCodepage);
    bool WalkTocList(HtmlElement* list, int level, ChmTocVisitor* visitor);
};

// null when the file is no readable CHM or has no home page
ChmFile* CreateChmFile(const char* path);
// False for archive bytes CHMLib must not open: a directory, chunk or
// content declared past the file, an index that leads back to itself, entries
// past their chunk, compression parameters it would divide by. bounds (may
// be null) gets what the objects can hold.
bool IsChmArchiveSafe(const ByteSlice& file, ChmArchiveBounds* bounds = nullptr);
// true when every byte sequence of the text is well-formed UTF-8: help
// builders write UTF-8 into files whose language and charset say otherwise,
// and code-page text of any length is hardly ever well-formed UTF-8
bool IsValidUtf8Text(const ByteSlice& text);
// An archive path from the file's metadata (the home page) as UTF-8,
// temporary: as it is when it is valid UTF-8, as the archive's directory
// names it, else read in the ANSI code page.
char* ChmPathToUtf8Temp(const char* path);
// the code page of a Windows locale id (1252 for unknown ones)
UINT ChmLcidToCodepage(uint32_t lcid);
