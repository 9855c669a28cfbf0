// Annotation objects on the MuPDF engine: kinds, creation with the settings'
// defaults, changes, deletion, and what survives a save and a reopen.
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "PdfMaker.h"
#include "core/GlobalPrefs.h"
#include "base/File.h"
#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"
#include "view/Annotations.h"

namespace {

// The save takes an error callback, but the test judges a save by its return value, so the message
// is dropped here.
void IgnoreSaveError(void*, const char*) {
}

AnnotCreateArgs Args(AnnotationType type) {
    AnnotCreateArgs args;
    args.type = type;
    return args;
}

// Each test starts with preferences parsed from empty text and an engine on a new two-page PDF.
// The fixture releases whatever engine the member holds at the end, so a test that reopens a
// document must release the old engine itself and store the new one in the member.
class AnnotationTest : public testing::Test {
  protected:
    std::string path = TempPdfPath("tessary-annots.pdf");
    std::string savedPath = TempPdfPath("tessary-annots-saved.pdf");
    EngineMupdf* engine = nullptr;

    void SetUp() override {
        // The tests write annotation defaults through this pointer, so it must be set before a
        // test body runs.
        gGlobalPrefs = ParseGlobalPrefs("");
        ASSERT_TRUE(WriteTextPdf(path.c_str(), {{"First page"}, {"Second page"}}));
        engine = Open(path);
        ASSERT_NE(nullptr, engine);
    }
    void TearDown() override {
        // Null when Open failed, in SetUp or on a reopen: gtest runs TearDown after a fatal
        // failure too.
        if (engine) {
            engine->Release();
        }
        // The flag is global and outlives the fixture: left on, it would make creations in later
        // tests fail.
        gFailAnnotationCreateForTesting = false;
        DeleteGlobalPrefs(gGlobalPrefs);
        gGlobalPrefs = nullptr;
        // The files go after the engine is released, since Windows can refuse to delete a file
        // that is still open.
        file::Remove(path.c_str());
        file::Remove(savedPath.c_str());
    }
    // The caller owns the returned engine and ends it with Release. A failed load releases the
    // engine here and gives null.
    static EngineMupdf* Open(const std::string& p) {
        auto e = new EngineMupdf();
        if (!e->Load(p.c_str(), nullptr)) {
            e->Release();
            return nullptr;
        }
        return e;
    }
    // The arguments come by value so that a temporary from Args can be passed on by address. Page
    // numbers start at 1.
    Annotation* Create(AnnotCreateArgs args, PointF pos = PointF(10, 20), int pageNo = 1) {
        return EngineMupdfCreateAnnotation(engine, pageNo, pos, &args);
    }
    // Counts over the whole document from the engine's own lists, where MupdfCount asks MuPDF
    // about a single page.
    int Count() {
        SmallArray<Annotation*> all;
        engine->GetAnnotations(all);
        return all.Isize();
    }
    // as MuPDF's page has them, whatever the engine's lists say
    int MupdfCount(int pageNo) {
        fz_context* ctx = engine->CtxForCurrentThread();
        FzPageInfo* pi = engine->GetFzPageInfo(pageNo, true);
        int n = 0;
        // MuPDF's document must not be used by two threads at once, so the walk along the page's
        // linked annotations holds the lock.
        EnterCriticalSection(engine->docLock);
        pdf_page* page = pdf_page_from_fz_page(ctx, pi->page);
        for (pdf_annot* a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) {
            n++;
        }
        LeaveCriticalSection(engine->docLock);
        return n;
    }
    // Gives the first match in the engine's order, or null. The tests use it after a reopen, when
    // the pointers from creation belong to the earlier engine.
    Annotation* FindOfType(AnnotationType type) {
        SmallArray<Annotation*> all;
        engine->GetAnnotations(all);
        for (Annotation* a : all) {
            if (a->type == type) {
                return a;
            }
        }
        return nullptr;
    }
};

} // namespace

// Type -1 is a valid "Unknown" and is not reported, while 28, one past the last name, gives null
// and exactly one report.
TEST(AnnotationKinds, NamesPropertiesAndCreationCommands) {
    ReportWatch reports;
    EXPECT_STREQ("Unknown", AnnotationTypeName(-1));
    EXPECT_STREQ("Text", AnnotationTypeName(0));
    EXPECT_STREQ("Free Text", AnnotationTypeName(2));
    EXPECT_STREQ("File Attachment", AnnotationTypeName(17));
    EXPECT_STREQ("Projection", AnnotationTypeName(27));
    EXPECT_EQ(0, reports.Count());
    EXPECT_EQ(nullptr, AnnotationTypeName(28));
    EXPECT_EQ(1, reports.Count());

    // The first and last ids lie just outside the range of creation commands. Inside it the type
    // is the id less 337: 345 gives 8, a highlight, and 354 gives 17, a file attachment.
    struct {
        int cmdId;
        AnnotationType type;
    } cmds[] = {{336, -1}, {337, PDF_ANNOT_TEXT}, {345, PDF_ANNOT_HIGHLIGHT}, {354, PDF_ANNOT_FILE_ATTACHMENT},
                {355, -1}};
    for (auto& c : cmds) {
        EXPECT_EQ(c.type, CmdIdToAnnotationType(c.cmdId)) << c.cmdId;
    }
    EXPECT_TRUE(IsMoveableAnnotation(PDF_ANNOT_TEXT));
    EXPECT_FALSE(IsResizeableAnnotation(PDF_ANNOT_TEXT));
    EXPECT_TRUE(IsResizeableAnnotation(PDF_ANNOT_LINE));
    EXPECT_FALSE(IsMoveableAnnotation(PDF_ANNOT_HIGHLIGHT));
    EXPECT_TRUE(HasInteriorColor(PDF_ANNOT_SQUARE));
    EXPECT_FALSE(HasInteriorColor(PDF_ANNOT_TEXT));
    EXPECT_TRUE(HasBorder(PDF_ANNOT_INK));
    EXPECT_TRUE(HasColor(PDF_ANNOT_STRIKE_OUT));
    EXPECT_FALSE(HasColor(PDF_ANNOT_LINK));
}

TEST_F(AnnotationTest, CreateChangeDeleteAndUndoSurviveASaveAndReopen) {
    // The setting is written in words, and the icon name expected below is the PDF form:
    // capitalised, without the space.
    str::ReplaceWithCopy(&gGlobalPrefs->Annotations.TextIconType, "new paragraph");
    str::ReplaceWithCopy(&gGlobalPrefs->Annotations.DefaultAuthor, "Jane Roe");

    AnnotCreateArgs textArgs = Args(PDF_ANNOT_TEXT);
    textArgs.color.Parse("#ff0000");
    Annotation* text = Create(textArgs);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("NewParagraph", text->IconName());
    EXPECT_STREQ("Jane Roe", text->Author());
    // The colour is expected with alpha in the top byte, so "#ff0000" reads back as opaque red.
    EXPECT_EQ(0xFFFF0000u, text->GetColor());
    // the bounds include the icon's appearance, a little larger than its rectangle
    EXPECT_NEAR(10.f, text->GetRect().x, 2.f);
    EXPECT_NEAR(20.f, text->GetRect().y, 2.f);

    Annotation* line = Create(Args(PDF_ANNOT_LINE));
    ASSERT_NE(nullptr, line);
    fz_context* ctx = engine->CtxForCurrentThread();
    fz_point a{};
    fz_point b{};
    EnterCriticalSection(engine->docLock);
    pdf_annot_line(ctx, line->pdfannot, &a, &b);
    LeaveCriticalSection(engine->docLock);
    // A new line starts at the given position and ends 100 to the right and 50 further in y: (10,
    // 20) leads to (110, 70).
    EXPECT_FLOAT_EQ(10.f, a.x);
    EXPECT_FLOAT_EQ(20.f, a.y);
    EXPECT_FLOAT_EQ(110.f, b.x);
    EXPECT_FLOAT_EQ(70.f, b.y);

    AnnotCreateArgs squareArgs = Args(PDF_ANNOT_SQUARE);
    squareArgs.interiorColor.Parse("#00ff00");
    Annotation* square = Create(squareArgs, PointF(100, 100));
    ASSERT_NE(nullptr, square);
    EXPECT_EQ(0xFF00FF00u, square->InteriorColor());

    AnnotCreateArgs freeArgs = Args(PDF_ANNOT_FREE_TEXT);
    freeArgs.content = "hello";
    freeArgs.textSize = 20;
    freeArgs.opacity = 50;
    Annotation* freeText = Create(freeArgs, PointF(200, 200));
    ASSERT_NE(nullptr, freeText);
    EXPECT_STREQ("hello", Contents(freeText));
    EXPECT_EQ(20, freeText->DefaultAppearanceTextSize());
    EXPECT_STREQ("Helv", freeText->DefaultAppearanceFontName());
    // Opacity is given in percent but read back on a scale to 255: 50 * 255 / 100 is 127.5, cut to
    // 127.
    EXPECT_EQ(127, Opacity(freeText));

    Annotation* highlight = Create(Args(PDF_ANNOT_HIGHLIGHT), PointF(50, 50), 2);
    ASSERT_NE(nullptr, highlight);
    SmallArray<RectF> rects;
    // More rectangles than the highlight keeps: the call still succeeds, and the quad count stops
    // at kMaxQuadPointRects.
    for (int i = 0; i < 600; i++) {
        rects.Append(RectF(50, 50 + (float)i, 100, 1));
    }
    EXPECT_TRUE(SetQuadPointsAsRect(highlight, rects));
    EnterCriticalSection(engine->docLock);
    EXPECT_EQ(kMaxQuadPointRects, pdf_annot_quad_point_count(ctx, highlight->pdfannot));
    LeaveCriticalSection(engine->docLock);
    // Four annotations are on page 1 and the highlight is on page 2, so the two counts differ by
    // one.
    EXPECT_EQ(5, Count());
    EXPECT_EQ(4, MupdfCount(1));

    // the same colour again changes nothing and marks nothing modified
    engine->modifiedAnnotations = false;
    EXPECT_FALSE(text->SetColor(0xFFFF0000));
    EXPECT_FALSE(engine->modifiedAnnotations);
    EXPECT_TRUE(SetContents(square, "a note"));
    EXPECT_FALSE(SetContents(square, "a note"));
    EXPECT_TRUE(engine->modifiedAnnotations);
    {
        ReportWatch reports;
        // An opacity above the range is reported once and held at 255, and the call still counts
        // as a change.
        EXPECT_TRUE(SetOpacity(text, 300));
        EXPECT_EQ(1, reports.Count());
        EXPECT_EQ(255, Opacity(text));
    }
    // a change taken back
    EXPECT_TRUE(square->SetInteriorColor(0xFF0000FF));
    // Green differs from the blue just set, so this is a change again, and the saved file must
    // hold green.
    EXPECT_TRUE(square->SetInteriorColor(0xFF00FF00));

    // Deleting takes the annotation out of the document and clears its pdfannot, but the object
    // itself stays: later changes return false, and the test frees it.
    EXPECT_TRUE(DeleteAnnotation(line));
    EXPECT_EQ(nullptr, line->pdfannot);
    EXPECT_FALSE(SetContents(line, "gone"));
    EXPECT_EQ(4, Count());
    delete line;

    auto onError = MkFnCallback(IgnoreSaveError, (void*)nullptr);
    ASSERT_TRUE(EngineMupdfSaveUpdated(engine, savedPath.c_str(), onError));
    // From here the annotations are looked up by type in the saved file, so the values checked
    // come from disk and not from the engine that made them.
    engine->Release();
    engine = Open(savedPath);
    ASSERT_NE(nullptr, engine);

    EXPECT_EQ(4, Count());
    EXPECT_EQ(nullptr, FindOfType(PDF_ANNOT_LINE));
    Annotation* t = FindOfType(PDF_ANNOT_TEXT);
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ("NewParagraph", t->IconName());
    EXPECT_STREQ("Jane Roe", t->Author());
    EXPECT_EQ(0xFFFF0000u, t->GetColor());
    EXPECT_EQ(255, Opacity(t));
    Annotation* s = FindOfType(PDF_ANNOT_SQUARE);
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("a note", Contents(s));
    EXPECT_EQ(0xFF00FF00u, s->InteriorColor());
    Annotation* f = FindOfType(PDF_ANNOT_FREE_TEXT);
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ("hello", Contents(f));
    Annotation* h = FindOfType(PDF_ANNOT_HIGHLIGHT);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(2, h->PageNo());
}

TEST_F(AnnotationTest, AuthorComesFromTheSettingOrTheLoginName) {
    // The expected name follows USER, then USERNAME, then the fixed "user". The call returns 0 for
    // a variable that is unset or empty, which leads on to the next choice.
    char login[256] = {};
    if (!GetEnvironmentVariableA("USER", login, sizeof(login)) &&
        !GetEnvironmentVariableA("USERNAME", login, sizeof(login))) {
        strcpy(login, "user");
    }
    struct {
        const char* setting;
        const char* author;
    } cases[] = {{"(none)", nullptr}, {"", login}, {"  ", login}, {"Someone", "Someone"}};
    for (auto& c : cases) {
        str::ReplaceWithCopy(&gGlobalPrefs->Annotations.DefaultAuthor, c.setting);
        Annotation* annot = Create(Args(PDF_ANNOT_TEXT));
        ASSERT_NE(nullptr, annot);
        // EXPECT_STREQ takes null as a value, so "(none)" must give no author at all, not an empty
        // one. A blank setting counts as unset and gives the login name.
        EXPECT_STREQ(c.author, annot->Author()) << "setting '" << c.setting << "'";
    }
}

TEST_F(AnnotationTest, AFailedCreationLeavesNothingAndAFailedChangeStillMarksTheDocument) {
    // an error after MuPDF made the annotation takes it off the page again
    gFailAnnotationCreateForTesting = true;
    EXPECT_EQ(nullptr, Create(Args(PDF_ANNOT_SQUARE)));
    gFailAnnotationCreateForTesting = false;
    // Both views are checked, since an annotation could stay on MuPDF's page without being in the
    // engine's list.
    EXPECT_EQ(0, MupdfCount(1));
    EXPECT_EQ(0, Count());
    EXPECT_FALSE(engine->HasUnsavedAnnotations());

    Annotation* square = Create(Args(PDF_ANNOT_SQUARE));
    ASSERT_NE(nullptr, square);
    // Cleared so that the mark seen below can come only from the refused SetQuadding.
    engine->modifiedAnnotations = false;
    // squares have no quadding: MuPDF refuses, and the document counts as
    // changed all the same (MuPDF may have written part of it)
    EXPECT_FALSE(SetQuadding(square, 1));
    EXPECT_TRUE(engine->modifiedAnnotations);
    // Cleared again, so that the successful border change has to set the mark itself.
    engine->modifiedAnnotations = false;
    EXPECT_TRUE(SetBorderWidth(square, 3));
    EXPECT_EQ(3, BorderWidth(square));
    EXPECT_TRUE(engine->modifiedAnnotations);
}
