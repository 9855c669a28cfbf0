// EngineImageDir: every image file of one folder (not its sub-folders) is a
// page, in natural name order, labelled with its file name.
#include "engines/EngineImages.h"

#include "base/DirIter.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/Path.h"
#include "base/ScopedCritSec.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"

// Opens a folder as a document: its image files are listed once, at load, and a file is read again
// when its page must be decoded or measured. The sorted name list is the shared state: page n is
// entry n - 1 for decoding, labels, contents and saving alike, so it must not change after
// LoadImageDir. Caching and rendering come from the base class, which calls LoadBitmapForPage and
// LoadMediabox when it lacks a page's bitmap or box.
class EngineImageDir : public EngineImages {
  public:
    StrVec pageFileNames;
    TocTree* tocTree = nullptr; // made on the first GetToc

    EngineImageDir() {
        kind = kindEngineImageDir;
        defaultExt = str::Dup("");
        hasPageLabels = true;
    }
    ~EngineImageDir() override {
        delete tocTree;
    }

    EngineBase* Clone() override {
        // The folder is listed again, so the copy shows what is there now, which may differ from
        // this engine's pages.
        return FilePath() ? CreateEngineImageDirFromDir(FilePath()) : nullptr;
    }
    ByteSlice GetFileData() override {
        return {};
    }
    bool SaveFileAs(const char* dir) override;
    char* GetProperty(DocumentProperty) override {
        return nullptr;
    }
    TocTree* GetToc() override;
    char* GetPageLabel(int pageNo) const override;
    int GetPageByLabel(const char* label) const override;
    Gdiplus::Bitmap* LoadBitmapForPage(int pageNo, bool* ownsBmp) override;
    RectF LoadMediabox(int pageNo) override;

    bool LoadImageDir(const char* dir);
};

bool EngineImageDir::LoadImageDir(const char* dir) {
    SetFilePath(dir);
    DirTraverse walk{dir, true, false, false};
    for (const DirIterEntry* e : walk) {
        if (IsEngineImageSupportedFileType(GuessFileTypeFromName(e->filePath))) {
            pageFileNames.Append(e->filePath);
        }
    }
    if (pageFileNames.IsEmpty()) {
        return false;
    }
    // Must come before GetPage(1): the order fixed here decides which file is page 1.
    pageFileNames.SortNatural();
    SetPageCount(pageFileNames.Size());
    // A first page that does not decode is no failure: fileDPI keeps the base's 96 and the folder
    // still opens.
    if (ImagePage* page = GetPage(1)) {
        EnterCriticalSection(&bitmapLock);
        fileDPI = BelievableImageDpi(page->bmp->GetHorizontalResolution());
        LeaveCriticalSection(&bitmapLock);
        // Given back after bitmapLock is left, since DropPage takes lock, which must not be taken
        // under bitmapLock.
        DropPage(page, false);
    }
    return true;
}

// Leaves the caller's ownsBmp at true, so the page cache deletes the bitmap.
Gdiplus::Bitmap* EngineImageDir::LoadBitmapForPage(int pageNo, bool*) {
    ByteSlice data = file::ReadFile(pageFileNames.At(pageNo - 1));
    if (!data.d) {
        return nullptr;
    }
    Gdiplus::Bitmap* bmp = BitmapFromData(data);
    free(data.d);
    return bmp;
}

RectF EngineImageDir::LoadMediabox(int pageNo) {
    ByteSlice data = file::ReadFile(pageFileNames.At(pageNo - 1));
    Size size = BitmapSizeFromData(data);
    free(data.d);
    return RectF(0, 0, (float)size.dx, (float)size.dy);
}

char* EngineImageDir::GetPageLabel(int pageNo) const {
    if (pageNo < 1 || pageNo > pageCount) {
        return EngineBase::GetPageLabel(pageNo);
    }
    // For "scan01.png" the extension starts at 6, so the label is the first six characters,
    // "scan01"; a name without an extension is its own label.
    const char* name = path::GetBaseNameNoFree(pageFileNames.At(pageNo - 1));
    const char* ext = path::GetExtTemp(name);
    // "a.png.png" is labelled "a"
    const char* pos = *ext ? strstr(name, ext) : nullptr;
    return str::DupTemp(name, pos ? (size_t)(pos - name) : str::Len(name));
}

int EngineImageDir::GetPageByLabel(const char* label) const {
    size_t n = str::Len(label);
    for (int i = 0; i < pageFileNames.Size(); i++) {
        const char* name = path::GetBaseNameNoFree(pageFileNames.At(i));
        if (!str::StartsWith(name, label)) {
            continue;
        }
        const char* rest = name + n;
        // Both "scan01" and "scan01.png" find scan01.png; "scan0" leaves "1.png" and the search
        // goes on. Of a.jpg and a.png, the label "a" gives the earlier page.
        if (!*rest || str::Eq(rest, path::GetExtTemp(name))) {
            return i + 1;
        }
    }
    return EngineBase::GetPageByLabel(label);
}

TocTree* EngineImageDir::GetToc() {
    ScopedCritSec scope(&lock);
    if (!tocTree) {
        StrVec labels;
        for (int i = 1; i <= pageCount; i++) {
            labels.Append(GetPageLabel(i));
        }
        tocTree = NewFlatPageToc(labels);
    }
    return tocTree;
}

bool EngineImageDir::SaveFileAs(const char* dir) {
    // Asked before CreateAll, after which the folder exists either way.
    bool madeDir = !dir::Exists(dir);
    if (!dir::CreateAll(dir)) {
        return false;
    }
    int copied = 0;
    for (; copied < pageFileNames.Size(); copied++) {
        const char* src = pageFileNames.At(copied);
        if (!file::Copy(path::JoinTemp(dir, path::GetBaseNameNoFree(src)), src, true)) {
            break;
        }
    }
    if (copied == pageFileNames.Size()) {
        return true;
    }
    // The pages copied so far go again: left there, they would make the
    // next save into this folder refuse their names.
    DWORD err = GetLastError();
    // Stops before the file whose copy failed: a file of that name may have been there before.
    for (int i = 0; i < copied; i++) {
        DeleteFileW(ToWStrTemp(path::JoinTemp(dir, path::GetBaseNameNoFree(pageFileNames.At(i)))));
    }
    if (madeDir) {
        RemoveDirectoryW(ToWStrTemp(dir));
    }
    // The deletions above may change the last error; the caller gets that of the failed copy.
    SetLastError(err);
    return false;
}

bool IsEngineImageDirSupportedFile(const char* path) {
    return dir::Exists(path);
}

EngineBase* CreateEngineImageDirFromDir(const char* dir) {
    ReportIfCond(!dir::Exists(dir), "!dir::Exists(fileName)", true);
    auto engine = new EngineImageDir();
    if (!engine->LoadImageDir(dir)) {
        engine->Release();
        return nullptr;
    }
    return engine;
}
