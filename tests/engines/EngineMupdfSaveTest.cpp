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

#include "../FileFaults.h"
#include "../TableCases.h"
#include "../TestFixtures.h"
#include "../view/PdfMaker.h"
#include "../view/PdfReadBack.h"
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

// a path in the temporary folder with nothing there, not even read-only
std::string TempPdf(const char* name) {
    std::string path = TempPdfPath(name);
    SetFileAttributesW(ToWStrTemp(path.c_str()), FILE_ATTRIBUTE_NORMAL);
    file::Remove(path.c_str());
    return path;
}

ByteSlice AsSlice(const std::string& s) {
    return ByteSlice((const u8*)s.data(), s.size());
}

// the same pages written by MuPDF with a cross-reference stream
std::string WithXrefStream(const std::string& pdf) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    std::string res;
    fz_buffer* in = nullptr;
    fz_buffer* out = nullptr;
    fz_stream* stm = nullptr;
    pdf_document* doc = nullptr;
    fz_output* o = nullptr;
    fz_var(in);
    fz_var(out);
    fz_var(stm);
    fz_var(doc);
    fz_var(o);
    fz_try(ctx) {
        in = fz_new_buffer_from_copied_data(ctx, (const u8*)pdf.data(), pdf.size());
        stm = fz_open_buffer(ctx, in);
        doc = pdf_open_document_with_stream(ctx, stm);
        out = fz_new_buffer(ctx, pdf.size());
        o = fz_new_output_with_buffer(ctx, out);
        pdf_write_options opts{};
        opts.do_use_objstms = 1;
        pdf_write_document(ctx, doc, o, &opts);
        fz_close_output(ctx, o);
        res.assign((const char*)out->data, out->len);
    }
    fz_always(ctx) {
        fz_drop_output(ctx, o);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, out);
        fz_drop_buffer(ctx, in);
    }
    fz_catch(ctx) {
        res.clear();
    }
    fz_drop_context(ctx);
    EXPECT_NE(std::string::npos, res.find("/XRef")) << "no cross-reference stream";
    return res;
}

// pages of text; repaired: its startxref points nowhere, so MuPDF repairs it
// on opening and can only write it whole
std::string FaultTableDoc(bool repaired, bool xrefStream, int pages) {
    std::vector<PdfPageLines> lines;
    for (int i = 0; i < pages; i++) {
        lines.push_back({"Words on a page", "and more words"});
    }
    std::string pdf = MakeTextPdf(lines);
    if (xrefStream) {
        pdf = WithXrefStream(pdf);
    }
    if (repaired) {
        size_t at = pdf.rfind("startxref\n");
        pdf = pdf.substr(0, at) + "startxref\n9\n%%EOF\n";
    }
    return pdf;
}

struct LockHolder {
    CRITICAL_SECTION* lock;
    HANDLE held;
    HANDLE release;
};

// how long a lock is held at most: a lookup that waited for the holder
// returns only after it, however busy the machine
constexpr DWORD kLockHeldMs = 120000;

// holds a lock of the engine on another thread until told to let go
DWORD WINAPI HoldLock(void* p) {
    auto h = (LockHolder*)p;
    EnterCriticalSection(h->lock);
    SetEvent(h->held);
    WaitForSingleObject(h->release, kLockHeldMs);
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

// A save that fails - at any step, for any cause, twice over - leaves the
// target as it was, nothing beside it, and the document able to save: the
// next save writes a file MuPDF opens without repair, with every page and
// every annotation made, and so does one more with the document still open.
// Each case then reopens the file and does the same once more, so a failure
// after a successful save is covered too.
TEST(EngineMupdfSave, FailedSaveLeavesTheNextSaveWhole) {
    enum class Mode { Incremental, IncrementalXrefStream, Whole, NewFile };
    struct Mode_ {
        Mode mode;
        const char* name;
    } modes[] = {
        {Mode::Incremental, "incremental"},
        {Mode::IncrementalXrefStream, "incremental, xref stream"},
        {Mode::Whole, "whole (repaired file)"},
        {Mode::NewFile, "to a new file"},
    };
    constexpr int kPages = 5;
    for (const Mode_& m : modes) {
        for (const WriteFault& f : kWriteFaults) {
            RunTableCase(std::string(m.name) + " / " + f.name, 60000, [&] {
                std::string path = TempPdf("tessary-save-fault.pdf");
                std::string doc =
                    FaultTableDoc(m.mode == Mode::Whole, m.mode == Mode::IncrementalXrefStream, kPages);
                ASSERT_TRUE(file::WriteFile(path.c_str(), AsSlice(doc)));
                int annots = 0;
                for (int round = 1; round <= 2; round++) {
                    SCOPED_TRACE(round);
                    std::string target = m.mode == Mode::NewFile ? path + str::FormatTemp("-copy%d.pdf", round) : path;
                    if (target != path) {
                        ASSERT_TRUE(file::WriteFile(target.c_str(), AsSlice("chosen to be written over")));
                    }
                    EngineMupdf* e = OpenPath(path);
                    ASSERT_TRUE(e);
                    EXPECT_EQ(round == 2 || m.mode != Mode::Whole, !e->pdfdoc->repair_attempted);
                    AddTextAnnotation(e);
                    annots++;
                    std::string before = Bytes(target);
                    ErrorSink sink;
                    auto onError = MkFnCallback(OnSaveError, &sink);

                    // failed twice over
                    for (int attempt = 1; attempt <= 2; attempt++) {
                        if (f.step == file::WriteStep::Written) {
                            // fails at the end of the write, where the
                            // update's cross-reference section is written
                            gSaveFailAfterBytesForTesting = SizeOfNextSave(e) - 1;
                        } else if (f.hold == FileHoldKind::None) {
                            file::gWriteFailsAtForTesting = f.step;
                        }
                        HeldFile hold(target, f.hold);
                        EXPECT_FALSE(EngineMupdfSaveUpdated(e, target.c_str(), onError));
                        gSaveFailAfterBytesForTesting = -1;
                        file::gWriteFailsAtForTesting = file::WriteStep::None;
                        hold.Release();
                        EXPECT_EQ(attempt, sink.calls);
                        EXPECT_FALSE(sink.text.empty());
                        EXPECT_EQ(before, Bytes(target));
                        EXPECT_TRUE(e->HasUnsavedAnnotations());
                        EXPECT_EQ(0, CountFilesBeside(target)) << "a temporary file is left";
                    }

                    EXPECT_TRUE(EngineMupdfSaveUpdated(e, target.c_str(), onError));
                    EXPECT_TRUE(ExpectOpensWhole(target, kPages, annots));
                    // saved again with the document still open, as a tab
                    // that was not shown at the save keeps it
                    AddTextAnnotation(e);
                    annots++;
                    EXPECT_TRUE(EngineMupdfSaveUpdated(e, target.c_str(), onError));
                    EXPECT_EQ(2, sink.calls);
                    e->Release();
                    if (target != path) {
                        file::Remove(path.c_str());
                        path = target;
                    }
                    EXPECT_TRUE(ExpectOpensWhole(path, kPages, annots));
                    e = OpenPath(path);
                    ASSERT_TRUE(e);
                    EXPECT_EQ(kPages, e->PageCount());
                    EXPECT_EQ(annots, CountAnnotations(e));
                    e->Release();
                }
                file::Remove(path.c_str());
            });
        }
    }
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
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h.held, kLockHeldMs));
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
        EXPECT_LT(elapsed, kLockHeldMs / 2) << "the lookup waited for the lock's holder";
    }
    EXPECT_EQ(inner, e->GetAnnotationAtPos(1, PointF(60, 150), nullptr));
    e->Release();
}
