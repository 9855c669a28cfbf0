// Saving a PDF's annotation changes: the annotation survives a reopen, and
// a failed save - read-only target, failure part-way - leaves the file
// byte for byte as it was and reports the error.
#include <gtest/gtest.h>

#include <string>

#include "base/File.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"

#include "../TestFixtures.h"

namespace {

// a fresh copy of a fixture in the temporary folder
std::string CopyFixture(const char* name, const char* copyName) {
    WCHAR dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::string path = std::string(ToUtf8Temp(dir)) + copyName;
    SetFileAttributesW(ToWStrTemp(path.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(file::Copy(path.c_str(), FixturePath(name).c_str(), false));
    return path;
}

std::string Bytes(const std::string& path) {
    ByteSlice d = file::ReadFile(path.c_str());
    std::string res((char*)d.d, d.size);
    free(d.d);
    return res;
}

EngineMupdf* OpenPath(const std::string& path) {
    auto e = new EngineMupdf();
    if (!e->Load(path.c_str(), nullptr)) {
        e->Release();
        return nullptr;
    }
    return e;
}

// what the annotation objects do when the user adds a note on page 1
void AddTextAnnotation(EngineMupdf* e) {
    FzPageInfo* pi = e->GetFzPageInfo(1, false);
    ASSERT_TRUE(pi);
    fz_context* ctx = e->CtxForCurrentThread();
    pdf_annot* annot = nullptr;
    EnterCriticalSection(e->docLock);
    fz_try(ctx) {
        annot = pdf_create_annot(ctx, pdf_page_from_fz_page(ctx, pi->page), PDF_ANNOT_TEXT);
        pdf_set_annot_contents(ctx, annot, "a note");
        pdf_update_annot(ctx, annot);
    }
    fz_catch(ctx) {
        annot = nullptr;
    }
    LeaveCriticalSection(e->docLock);
    ASSERT_TRUE(annot);
    Annotation* a = MakeAnnotationFromPdfAnnot(e, annot, 1);
    ASSERT_TRUE(a);
    e->OnAnnotationChange(a, AnnotationChange::Add);
    pdf_drop_annot(ctx, annot);
}

struct ErrorSink {
    int calls = 0;
    std::string text;
};

void OnSaveError(ErrorSink* sink, const char* err) {
    sink->calls++;
    sink->text = err ? err : "";
}

int CountAnnotations(EngineMupdf* e) {
    SmallArray<Annotation*> annots;
    e->GetAnnotations(annots);
    return annots.Isize();
}

} // namespace

TEST(EngineMupdfSave, SavedAnnotationSurvivesReopen) {
    std::string path = CopyFixture("labels-prefix.pdf", "tessary-save.pdf");
    std::string before = Bytes(path);
    EngineMupdf* e = OpenPath(path);
    ASSERT_TRUE(e);
    EXPECT_EQ(0, CountAnnotations(e));
    ErrorSink sink;
    auto onError = MkFnCallback(OnSaveError, &sink);
    // nothing changed: nothing written
    EXPECT_FALSE(EngineMupdfSaveUpdated(e, nullptr, onError));
    EXPECT_EQ(before, Bytes(path));

    AddTextAnnotation(e);
    EXPECT_TRUE(e->HasUnsavedAnnotations());
    ASSERT_EQ(1, CountAnnotations(e));
    EXPECT_TRUE(EngineMupdfSaveUpdated(e, "", onError));
    EXPECT_FALSE(e->HasUnsavedAnnotations());
    EXPECT_EQ(0, sink.calls);
    e->Release();

    // saved incrementally: the old file is the start of the new one
    std::string after = Bytes(path);
    EXPECT_EQ(before, after.substr(0, before.size()));
    e = OpenPath(path);
    ASSERT_TRUE(e);
    EXPECT_EQ(1, CountAnnotations(e));
    e->Release();
    file::Remove(path.c_str());
}

TEST(EngineMupdfSave, FailedSaveKeepsTheOriginal) {
    std::string path = CopyFixture("labels-prefix.pdf", "tessary-save-fail.pdf");
    std::string ro = CopyFixture("labels-prefix.pdf", "tessary-save-ro.pdf");
    std::string before = Bytes(path);
    EngineMupdf* e = OpenPath(path);
    ASSERT_TRUE(e);
    AddTextAnnotation(e);
    ErrorSink sink;
    auto onError = MkFnCallback(OnSaveError, &sink);

    SetFileAttributesW(ToWStrTemp(ro.c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(EngineMupdfSaveUpdated(e, ro.c_str(), onError));
    EXPECT_EQ(1, sink.calls);
    EXPECT_FALSE(sink.text.empty());
    EXPECT_EQ(before, Bytes(ro));
    SetFileAttributesW(ToWStrTemp(ro.c_str()), FILE_ATTRIBUTE_NORMAL);

    // over its own file, failing part-way through the write
    gSaveFailAfterBytesForTesting = 100;
    EXPECT_FALSE(EngineMupdfSaveUpdated(e, nullptr, onError));
    gSaveFailAfterBytesForTesting = -1;
    EXPECT_EQ(2, sink.calls);
    EXPECT_EQ(before, Bytes(path));
    EXPECT_TRUE(e->HasUnsavedAnnotations());
    // no half-written file is left beside it
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(ToWStrTemp((path + ".saving-*").c_str()), &fd);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
    }

    // the document is still whole: a later save works
    EXPECT_TRUE(EngineMupdfSaveUpdated(e, nullptr, onError));
    e->Release();
    file::Remove(path.c_str());
    file::Remove(ro.c_str());
}
