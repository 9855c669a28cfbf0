// Thumbnail files: names, a PNG round trip, staleness after the document
// is saved again, deleting one and deleting them all.
#include <gtest/gtest.h>

#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

#include "../base/TempFolder.h"
#include "BitmapFileProbes.h"
#include "core/AppDataDir.h"
#include "base/File.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "view/Thumbnails.h"

namespace {

RenderedBitmap* SolidBitmap(Size size, COLORREF c) {
    HDC screen = GetDC(nullptr);
    HBITMAP hbmp = CreateCompatibleBitmap(screen, size.dx, size.dy);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(dc, hbmp);
    HBRUSH brush = CreateSolidBrush(c);
    RECT r{0, 0, size.dx, size.dy};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    SelectObject(dc, prev);
    DeleteDC(dc);
    return new RenderedBitmap(hbmp, size);
}

class ThumbnailTest : public testing::Test {
  protected:
    TempFolder folder;
    ULONG_PTR gdiplusToken = 0;
    FileState* fs = nullptr;
    std::string docPath;

    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
        ASSERT_TRUE(SetAppDataDir(folder.Utf8().c_str()));
        folder.MakeFile(L"doc.pdf");
        docPath = folder.Utf8(L"doc.pdf");
        SetModTime(docPath.c_str(), -60);
        fs = NewFileState(docPath.c_str());
    }
    void TearDown() override {
        delete fs->thumbnail;
        fs->thumbnail = nullptr;
        DeleteFileState(fs);
        Gdiplus::GdiplusShutdown(gdiplusToken);
    }
};

} // namespace

TEST_F(ThumbnailTest, FileNameIsTheDigestOfThePathInLowerCaseHex) {
    std::string dir = std::string(GetAppDataDirTemp()) + "\\" + kThumbnailCacheDirName;
    EXPECT_EQ(dir, ThumbnailCacheDir());
    // the digest of the path's bytes, without the terminating zero
    EXPECT_STREQ((dir + "\\9423e781531779aa308c328017dd841c.png").c_str(), GetThumbnailPath("C:\\docs\\a.pdf"));
    // a drive that is not there now (a removed stick) counts as removable:
    // under any letter the same file, that of "?:\docs\a.pdf"
    EXPECT_STREQ((dir + "\\e9e8a013de94d35a21254e95706ed5de.png").c_str(), GetThumbnailPath("Q:\\docs\\a.pdf"));
    EXPECT_STREQ(GetThumbnailPath("Q:\\docs\\a.pdf"), GetThumbnailPath("R:\\docs\\a.pdf"));
    EXPECT_STRNE(GetThumbnailPath("C:\\a.pdf"), GetThumbnailPath("C:\\A.pdf"));
    EXPECT_EQ(nullptr, GetThumbnailPath(nullptr));
}

TEST_F(ThumbnailTest, SavedPngReadsBackUntilTheDocumentIsSavedAgain) {
    SetThumbnail(fs, SolidBitmap(Size(40, 30), RGB(200, 10, 20)));
    std::string thumbPath = GetThumbnailPath(docPath.c_str());
    ASSERT_TRUE(file::Exists(thumbPath.c_str()));
    EXPECT_TRUE(file::StartsWith(thumbPath.c_str(), "\x89PNG"));

    FileState* other = NewFileState(docPath.c_str());
    RenderedBitmap* loaded = LoadThumbnail(other);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(Size(40, 30), loaded->GetSize());
    EXPECT_EQ(RGB(200, 10, 20), PixelOf(loaded, 20, 15));
    EXPECT_TRUE(IsThumbnailCurrent(other));

    // a document saved after its thumbnail was written: not current, the
    // bitmap goes, the file stays for the next one to replace
    SetModTime(docPath.c_str(), +5);
    EXPECT_FALSE(IsThumbnailCurrent(other));
    EXPECT_EQ(nullptr, other->thumbnail);
    EXPECT_TRUE(file::Exists(thumbPath.c_str()));
    DeleteFileState(other);

    // an empty file in the cache counts as no thumbnail
    file::WriteFile(thumbPath.c_str(), ByteSlice());
    delete fs->thumbnail;
    fs->thumbnail = nullptr;
    EXPECT_EQ(nullptr, LoadThumbnail(fs));
    EXPECT_FALSE(IsThumbnailCurrent(fs));
}

TEST_F(ThumbnailTest, DeletingRemovesTheFileEvenWhenItIsOutdated) {
    SetThumbnail(fs, SolidBitmap(Size(10, 10), RGB(0, 0, 255)));
    std::string thumbPath = GetThumbnailPath(docPath.c_str());
    ASSERT_TRUE(file::Exists(thumbPath.c_str()));
    SetModTime(docPath.c_str(), +5);
    DeleteThumbnail(fs);
    EXPECT_FALSE(file::Exists(thumbPath.c_str()));
    EXPECT_EQ(nullptr, fs->thumbnail);
}

TEST_F(ThumbnailTest, AFailedWriteIsReportedAndLeavesNoFile) {
    std::string thumbPath = GetThumbnailPath(docPath.c_str());
    // a folder where the file should go: the final rename cannot replace it
    ASSERT_TRUE(dir::CreateAll(thumbPath.c_str()));
    fs->thumbnail = SolidBitmap(Size(10, 10), RGB(0, 255, 0));
    EXPECT_FALSE(SaveThumbnail(fs));
    EXPECT_TRUE(dir::Exists(thumbPath.c_str()));
    WIN32_FIND_DATAW fd;
    std::wstring pattern = ToWStrTemp((std::string(ThumbnailCacheDir()) + "\\*.*").c_str());
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    int entries = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            entries += (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..")) ? 1 : 0;
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    EXPECT_EQ(1, entries) << "only the blocking folder";
}

TEST_F(ThumbnailTest, DeleteAllRemovesOnlyOurOwnFolder) {
    SetThumbnail(fs, SolidBitmap(Size(10, 10), RGB(0, 0, 255)));
    std::string cacheDir = ThumbnailCacheDir();
    ASSERT_TRUE(dir::Exists(cacheDir.c_str()));
    DeleteAllThumbnails();
    EXPECT_FALSE(dir::Exists(cacheDir.c_str()));
    // the next save makes the folder again
    EXPECT_TRUE(SaveThumbnail(fs));
    EXPECT_TRUE(dir::Exists(cacheDir.c_str()));


    // only an absolute path of our own folder is handed to the shell
    struct {
        const char* dir;
        bool ok;
    } cases[] = {
        {"C:\\data\\rodavozedavozev", true},
        {"rodavozedavozev", false},
        {"..\\rodavozedavozev", false},
        {"C:\\data\\*", false},
        {"C:\\data\\?odavozedavozev", false},
        {"C:\\data\\other", false},
        {"C:\\", false},
        {nullptr, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.ok, IsThumbnailCacheDirToDelete(c.dir)) << (c.dir ? c.dir : "(null)");
    }
}
