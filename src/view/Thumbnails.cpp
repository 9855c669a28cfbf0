// Thumbnail files: naming, reading, writing (PNG through GDI+) and deleting.
#include "view/Thumbnails.h"

#include "core/AppDataDir.h"
#include "base/ComStream.h"
#include "base/CryptoUtil.h"
#include "base/File.h"
#include "base/ImageDecoding.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"

char* ThumbnailCacheDir() {
    return PathInAppDataDir(kThumbnailCacheDirName);
}

char* GetThumbnailPath(const char* filePath) {
    if (!filePath) {
        return nullptr;
    }
    char* dir = ThumbnailCacheDir();
    if (!dir) {
        return nullptr;
    }
    // a medium read through another drive letter finds the same file
    char* key = str::DupTemp(filePath);
    if (path::IsOnRemovableMedia(key)) {
        key[0] = '?';
    }
    u8 digest[kMD5DigestSize] = {};
    if (!CalcMD5Digest(key, str::Len(key), digest)) {
        logf("GetThumbnailPath: no digest for '%s'\n", filePath);
        return nullptr;
    }
    char name[2 * kMD5DigestSize + 5] = {};
    for (int i = 0; i < (int)kMD5DigestSize; i++) {
        snprintf(name + 2 * i, 3, "%02x", digest[i]);
    }
    str::CopyToBuffer(name + 2 * kMD5DigestSize, 5, ".png");
    return path::JoinTemp(dir, name);
}

RenderedBitmap* LoadThumbnail(FileState* fs) {
    if (fs->thumbnail) {
        return fs->thumbnail;
    }
    char* path = GetThumbnailPath(fs->FilePath);
    if (!path) {
        return nullptr;
    }
    RenderedBitmap* bmp = LoadRenderedBitmap(path);
    if (bmp && bmp->GetSize().IsEmpty()) {
        delete bmp;
        bmp = nullptr;
    }
    fs->thumbnail = bmp;
    return bmp;
}

bool IsThumbnailCurrent(FileState* fs) {
    if (!fs->thumbnail && !LoadThumbnail(fs)) {
        return false;
    }
    char* path = GetThumbnailPath(fs->FilePath);
    if (!path) {
        return true;
    }
    FILETIME thumbTime = file::GetModificationTime(path);
    FILETIME docTime = file::GetModificationTime(fs->FilePath);
    if (FileTimeDiffInSecs(docTime, thumbTime) >= 1) {
        // saved again since: the file stays until a new one replaces it
        delete fs->thumbnail;
        fs->thumbnail = nullptr;
    }
    return fs->thumbnail != nullptr;
}

void SetThumbnail(FileState* fs, RenderedBitmap* bmp) {
    ReportIf(bmp && bmp->GetSize().IsEmpty());
    if (!bmp) {
        return;
    }
    if (!fs || bmp->GetSize().IsEmpty()) {
        delete bmp;
        return;
    }
    delete fs->thumbnail;
    fs->thumbnail = bmp;
    SaveThumbnail(fs);
}

// the PNG file's bytes (the caller frees d), empty on failure
static ByteSlice EncodePng(HBITMAP hbmp) {
    CLSID png = GetEncoderClsid(L"image/png");
    if (png == CLSID{}) {
        return {};
    }
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        return {};
    }
    ByteSlice res;
    Gdiplus::Bitmap bmp(hbmp, nullptr);
    if (bmp.GetLastStatus() == Gdiplus::Ok && bmp.Save(stream, &png, nullptr) == Gdiplus::Ok) {
        LARGE_INTEGER zero{};
        if (SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
            res = GetDataFromStream(stream);
        }
    }
    stream->Release();
    return res;
}

// The file is written under another name and renamed (file::WriteFile), so
// a failed write never leaves a broken thumbnail behind.
bool SaveThumbnail(FileState* fs) {
    if (!fs->thumbnail) {
        return false;
    }
    char* thumbnailPath = GetThumbnailPath(fs->FilePath);
    if (!thumbnailPath) {
        return false;
    }
    if (!dir::CreateForFile(thumbnailPath)) {
        logf("SaveThumbnail: dir::CreateForFile('%s') failed, file path: '%s'\n", thumbnailPath, fs->FilePath);
        ReportIf(true);
    }
    ReportIf(!str::EndsWithI(thumbnailPath, ".png"));
    ByteSlice png = EncodePng(fs->thumbnail->GetBitmap());
    bool ok = png.size > 0 && file::WriteFile(thumbnailPath, png);
    free(png.d);
    if (!ok) {
        logf("SaveThumbnail: writing '%s' failed, file path: '%s'\n", thumbnailPath, fs->FilePath);
    }
    return ok;
}

void DeleteThumbnail(FileState* fs) {
    DeleteThumbnailForFile(fs->FilePath);
    delete fs->thumbnail;
    fs->thumbnail = nullptr;
}

void DeleteThumbnailForFile(const char* filePath) {
    char* path = GetThumbnailPath(filePath);
    if (!path) {
        return;
    }
    bool ok = file::Remove(path);
    logf("DeleteThumbnailForFile: file::Remove('%s') %s\n", path, ok ? "ok" : "failed");
}

bool IsThumbnailCacheDirToDelete(const char* dir) {
    return dir && path::IsAbsolute(dir) && !str::FindChar(dir, '*') && !str::FindChar(dir, '?') &&
           str::EqI(path::GetBaseNameNoFree(dir), kThumbnailCacheDirName);
}

// The folder tree is deleted through the shell, which would take a relative
// path or a wildcard as given: only our own folder, by its full path, goes.
void DeleteAllThumbnails() {
    char* dir = ThumbnailCacheDir();
    if (!IsThumbnailCacheDirToDelete(dir)) {
        logf("DeleteAllThumbnails: refusing to delete '%s'\n", dir ? dir : "(null)");
        return;
    }
    if (dir::Exists(dir) && !dir::RemoveAll(dir)) {
        logf("DeleteAllThumbnails: dir::RemoveAll('%s') failed\n", dir);
    }
}
