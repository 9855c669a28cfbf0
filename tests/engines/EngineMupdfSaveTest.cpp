// Annotations: finding the one under a point, and saving changes - an added
// or removed annotation survives a reopen, and
// a failed save - read-only target, failure part-way - leaves the file
// byte for byte as it was and reports the error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/File.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"

#include "../TestFixtures.h"
#include "AnnotationEdits.h"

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

void AddTextAnnotation(EngineMupdf* e) {
    ASSERT_TRUE(AddAnnotation(e, PDF_ANNOT_TEXT, nullptr));
}

struct ErrorSink {
    int calls = 0;
    std::string text;
};

void OnSaveError(ErrorSink* sink, const char* err) {
    sink->calls++;
    sink->text = err ? err : "";
}

// what the annotation editor does when the user deletes an annotation; the
// caller deletes the object afterwards
void RemoveAnnotation(EngineMupdf* e, Annotation* a) {
    FzPageInfo* pi = e->GetFzPageInfo(a->pageNo, false);
    ASSERT_TRUE(pi);
    fz_context* ctx = e->CtxForCurrentThread();
    bool ok = false;
    fz_var(ok);
    EnterCriticalSection(e->docLock);
    fz_try(ctx) {
        pdf_delete_annot(ctx, pdf_page_from_fz_page(ctx, pi->page), a->pdfannot);
        ok = true;
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    LeaveCriticalSection(e->docLock);
    ASSERT_TRUE(ok);
    e->OnAnnotationChange(a, AnnotationChange::Remove);
}

int CountAnnotations(EngineMupdf* e) {
    SmallArray<Annotation*> annots;
    e->GetAnnotations(annots);
    return annots.Isize();
}

std::vector<int> AnnotationTypes(EngineMupdf* e) {
    SmallArray<Annotation*> annots;
    e->GetAnnotations(annots);
    std::vector<int> res;
    for (Annotation* a : annots) {
        res.push_back(a->type);
    }
    return res;
}

PointF Center(const RectF& r) {
    return PointF(r.x + r.dx / 2, r.y + r.dy / 2);
}

struct LockHolder {
    CRITICAL_SECTION* lock;
    HANDLE held;
    HANDLE release;
};

// holds a lock of the engine on another thread until told to let go
DWORD WINAPI HoldLock(void* p) {
    auto h = (LockHolder*)p;
    EnterCriticalSection(h->lock);
    SetEvent(h->held);
    WaitForSingleObject(h->release, 5000);
    LeaveCriticalSection(h->lock);
    return 0;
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

// Of two saved annotations the square one is deleted: the unsaved flag comes
// back, its comment element goes, and after an incremental save and a reopen
// only the note is left.
TEST(EngineMupdfSave, RemovedAnnotationStaysRemoved) {
    std::string path = CopyFixture("labels-prefix.pdf", "tessary-remove.pdf");
    EngineMupdf* e = OpenPath(path);
    ASSERT_TRUE(e);
    AddTextAnnotation(e);
    fz_rect box{100, 130, 180, 180};
    ASSERT_TRUE(AddAnnotation(e, PDF_ANNOT_SQUARE, &box));
    ErrorSink sink;
    auto onError = MkFnCallback(OnSaveError, &sink);
    ASSERT_TRUE(EngineMupdfSaveUpdated(e, nullptr, onError));
    e->Release();
    std::string before = Bytes(path);

    e = OpenPath(path);
    ASSERT_TRUE(e);
    std::vector<int> both{PDF_ANNOT_TEXT, PDF_ANNOT_SQUARE};
    ASSERT_EQ(both, AnnotationTypes(e));
    EXPECT_FALSE(e->HasUnsavedAnnotations());
    SmallArray<Annotation*> annots;
    e->GetAnnotations(annots);
    Annotation* square = annots[1];
    PointF inSquare = Center(square->rect);
    IPageElement* el = e->GetElementAtPos(1, inSquare);
    ASSERT_NE(el, nullptr);
    EXPECT_STREQ(el->GetValue(), "a note");

    RemoveAnnotation(e, square);
    delete square;
    EXPECT_TRUE(e->HasUnsavedAnnotations());
    EXPECT_EQ(std::vector<int>{PDF_ANNOT_TEXT}, AnnotationTypes(e));
    EXPECT_EQ(e->GetElementAtPos(1, inSquare), nullptr);
    EXPECT_EQ(e->GetAnnotationAtPos(1, inSquare, nullptr), nullptr);

    EXPECT_TRUE(EngineMupdfSaveUpdated(e, nullptr, onError));
    EXPECT_FALSE(e->HasUnsavedAnnotations());
    EXPECT_EQ(0, sink.calls);
    e->Release();
    std::string after = Bytes(path);
    EXPECT_GT(after.size(), before.size());
    EXPECT_EQ(before, after.substr(0, before.size()));

    e = OpenPath(path);
    ASSERT_TRUE(e);
    EXPECT_EQ(std::vector<int>{PDF_ANNOT_TEXT}, AnnotationTypes(e));
    e->Release();
    file::Remove(path.c_str());
}

// Hit testing in page units (origin top left, y down): the innermost of
// nested annotations wins unless the caller prefers another one under the
// point; nothing is found off them or on another page. A thread holding the
// document does not stop the lookup; one holding the page records makes it
// give up after a short wait.
TEST(EngineMupdfAnnots, AnnotationAtPos) {
    EngineMupdf* e = OpenPath(FixturePath("labels-prefix.pdf"));
    ASSERT_TRUE(e);
    fz_rect outerBox{20, 110, 180, 190};
    fz_rect innerBox{40, 130, 80, 170};
    Annotation* outer = AddAnnotation(e, PDF_ANNOT_SQUARE, &outerBox);
    Annotation* inner = AddAnnotation(e, PDF_ANNOT_SQUARE, &innerBox);
    ASSERT_TRUE(outer && inner);

    struct {
        int pageNo;
        PointF pt;
        Annotation* preferred;
        Annotation* expected;
    } cases[] = {
        {1, PointF(60, 150), nullptr, inner},
        {1, PointF(60, 150), outer, outer},
        {1, PointF(150, 180), nullptr, outer},
        {1, PointF(150, 180), inner, outer},
        // the inner one's centre mirrored top to bottom
        {1, PointF(60, 50), nullptr, nullptr},
        {2, PointF(60, 150), nullptr, nullptr},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.expected, e->GetAnnotationAtPos(c.pageNo, c.pt, c.preferred))
            << c.pageNo << " " << c.pt.x << "," << c.pt.y;
    }

    CRITICAL_SECTION* locks[] = {e->docLock, &e->pagesLock};
    for (CRITICAL_SECTION* lock : locks) {
        LockHolder h{lock, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        HANDLE t = CreateThread(nullptr, 0, HoldLock, &h, 0, nullptr);
        ASSERT_TRUE(t);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h.held, 5000));
        DWORD t0 = GetTickCount();
        Annotation* busy = e->GetAnnotationAtPos(1, PointF(60, 150), nullptr);
        DWORD elapsed = GetTickCount() - t0;
        SetEvent(h.release);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        CloseHandle(h.held);
        CloseHandle(h.release);
        // the lookup reads the page's records only: a render holding the
        // document does not keep it from them; one holding the records
        // costs a short wait and no answer
        Annotation* expected = lock == e->docLock ? inner : nullptr;
        EXPECT_EQ(expected, busy) << (lock == e->docLock ? "docLock" : "pagesLock");
        EXPECT_LT(elapsed, 2000u);
    }
    EXPECT_EQ(inner, e->GetAnnotationAtPos(1, PointF(60, 150), nullptr));
    e->Release();
}
