// Annotations made through the window of a real Tessary.exe, saved into the
// PDF and read back from the file: where each lands, and what the
// annotation settings give it (author, icon, free-text defaults).
#include <gtest/gtest.h>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <string>
#include <vector>

#include "../base/TempFolder.h"
#include "../view/PdfMaker.h"
#include "TableCases.h"
#include "UiTestUtil.h"
#include "ViewerProcess.h"
#include "ui/commands/Commands.h"

namespace {

// what a saved annotation holds, as MuPDF reads it from the file
struct SavedAnnot {
    // The PDF_ANNOT_ number; -1 matches none of the types the test looks up.
    int type = -1;
    std::string author;
    // Tells a missing author entry from an empty one, since author is "" in both cases.
    bool hasAuthor = false;
    std::string contents;
    std::string icon;
    fz_point lineA{}, lineB{};
    std::string daFont;
    float daSize = 0;
    // How many entries of daColor are in use: 1 for gray, 3 for RGB, 4 for CMYK, hence the array
    // of four.
    int daColors = 0;
    float daColor[4] = {};
    long long modified = 0;
};

// Reads the annotations of the first page only, in the order MuPDF lists them. An error while
// opening or reading gives an empty vector rather than an exception, so callers have to check the
// count. Strings are copied, so the result outlives the MuPDF context.
std::vector<SavedAnnot> ReadSavedAnnots(const std::string& path) {
    std::vector<SavedAnnot> res;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    pdf_document* doc = nullptr;
    pdf_page* page = nullptr;
    // fz_try is built on setjmp: without fz_var the values assigned inside the block could be lost
    // after an error, and fz_always would drop the wrong pointers.
    fz_var(doc);
    fz_var(page);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, path.c_str());
        page = pdf_load_page(ctx, doc, 0);
        for (pdf_annot* a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) {
            SavedAnnot s;
            s.type = (int)pdf_annot_type(ctx, a);
            // Looked up in the dictionary itself, because pdf_annot_author also gives an empty
            // string when the entry is missing.
            pdf_obj* t = pdf_dict_get(ctx, pdf_annot_obj(ctx, a), PDF_NAME(T));
            s.hasAuthor = t != nullptr;
            s.author = pdf_annot_has_author(ctx, a) ? pdf_annot_author(ctx, a) : "";
            s.contents = pdf_annot_contents(ctx, a);
            s.icon = pdf_annot_has_icon_name(ctx, a) ? pdf_annot_icon_name(ctx, a) : "";
            s.modified = (long long)pdf_annot_modification_date(ctx, a);
            // MuPDF throws when asked for the line ends of another type, and that would discard
            // the whole list.
            if (s.type == PDF_ANNOT_LINE) {
                pdf_annot_line(ctx, a, &s.lineA, &s.lineB);
            }
            if (s.type == PDF_ANNOT_FREE_TEXT) {
                const char* font = nullptr;
                pdf_annot_default_appearance(ctx, a, &font, &s.daSize, &s.daColors, s.daColor);
                s.daFont = font ? font : "";
            }
            res.push_back(s);
        }
    }
    // Runs after success and error alike. The page goes before its document, and both drops accept
    // null when opening failed.
    fz_always(ctx) {
        fz_drop_page(ctx, (fz_page*)page);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        // A list cut short by an error is not passed on as if it were complete.
        res.clear();
    }
    fz_drop_context(ctx);
    return res;
}

// The first annotation of the type, or null. The pointer goes into the vector, so it is valid only
// while that vector lives unchanged.
const SavedAnnot* OfType(const std::vector<SavedAnnot>& annots, int type) {
    for (const SavedAnnot& a : annots) {
        if (a.type == type) {
            return &a;
        }
    }
    return nullptr;
}

// the file's size without opening it: a reader's handle would make the
// viewer's save fail to replace the file
long long FileSizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) {
        return -1;
    }
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 5
    // give 4294967301.
    return ((long long)d.nFileSizeHigh << 32) | d.nFileSizeLow;
}

// The author expected when the setting is blank: USER, then USERNAME, then "user". A variable that
// is unset or empty returns 0 and moves on to the next.
std::string LoginName() {
    char login[256] = {};
    if (!GetEnvironmentVariableA("USER", login, sizeof(login)) &&
        !GetEnvironmentVariableA("USERNAME", login, sizeof(login))) {
        return "user";
    }
    return login;
}

} // namespace

TEST(AnnotationSettingsProcess, AnnotationsMadeInTheWindowCarryTheirSettingsIntoTheSavedFile) {
    struct Case {
        const char* name;
        const char* settings;
        bool hasAuthor;
        std::string author;
        const char* icon;
    };
    std::vector<Case> cases = {
        {"no author, icon written as two words", "\tDefaultAuthor = (none)\n\tTextIconType = new paragraph\n", false, "",
         "NewParagraph"},
        {"blank author, unknown icon", "\tDefaultAuthor =  \n\tTextIconType = bogus\n", true, LoginName(), "Note"},
        {"named author, icon in other case", "\tDefaultAuthor = Jane Roe\n\tTextIconType = KEY\n", true, "Jane Roe",
         "Key"},
    };
    for (const Case& c : cases) RunTableCase(c.name, 180000, [&] {
        std::string doc = TempPdfPath("tessary-annot-settings.pdf");
        ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"page one"}, {"page two"}}));
        TempFolder data;
        ASSERT_TRUE(WriteSettingsFile(data.dir, std::string("Annotations [\n") + c.settings + "]\n"));
        // Saved dates hold whole seconds, so a few seconds of slack keep rounding from failing the
        // later check.
        long long before = (long long)time(nullptr) - 5;
        {
            ViewerProcess viewer(doc, data.dir);
            ASSERT_TRUE(viewer.started);
            HWND frame = viewer.WaitForPaintedFrame();
            ASSERT_NE(nullptr, frame);
            RECT rc;
            GetClientRect(frame, &rc);
            // A client area 1000 wide gives x = 400, left of the middle, so the line has room to
            // run to the right.
            int x = rc.right / 2 - 100;
            // each at a point of the first page, then saved into the file
            PostMessageW(frame, WM_COMMAND, CmdCreateAnnotLine, MAKELPARAM(x, 200));
            // Posted messages keep their order in the window's queue, so all three annotations are
            // handled before the save.
            PostMessageW(frame, WM_COMMAND, CmdCreateAnnotText, MAKELPARAM(x, 300));
            PostMessageW(frame, WM_COMMAND, CmdCreateAnnotFreeText, MAKELPARAM(x, 400));
            // Taken before the save is posted; taken later, it could already be the new size and
            // the wait below would never end in success.
            long long unsaved = FileSizeOf(doc);
            PostMessageW(frame, WM_COMMAND, CmdSaveAnnotations, 0);
            // the save replaces the file whole
            EXPECT_TRUE(PumpUntil([&] { return FileSizeOf(doc) != unsaved; }));
            // Posted only after the wait for the save, so closing does not overtake it.
            PostMessageW(frame, WM_CLOSE, 0, 0);
            DWORD code = 0;
            EXPECT_TRUE(viewer.WaitForExit(&code));
        }
        std::vector<SavedAnnot> annots = ReadSavedAnnots(doc);
        // Deleted before the checks, since a failed ASSERT returns at once and would leave the
        // file behind.
        DeleteFileA(doc.c_str());
        // Also catches a failed read, which gives an empty vector.
        ASSERT_EQ(3u, annots.size());
        for (const SavedAnnot& a : annots) {
            EXPECT_EQ(c.hasAuthor, a.hasAuthor) << a.type;
            EXPECT_EQ(c.author, a.author) << a.type;
            EXPECT_GE(a.modified, before) << a.type;
        }
        const SavedAnnot* line = OfType(annots, PDF_ANNOT_LINE);
        ASSERT_NE(nullptr, line);
        // from the point, 100 across and 50 down in page units
        EXPECT_FLOAT_EQ(100.f, line->lineB.x - line->lineA.x);
        // MuPDF's page coordinates grow downwards, so 50 down is +50.
        EXPECT_FLOAT_EQ(50.f, line->lineB.y - line->lineA.y);
        const SavedAnnot* text = OfType(annots, PDF_ANNOT_TEXT);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(c.icon, text->icon);
        const SavedAnnot* freeText = OfType(annots, PDF_ANNOT_FREE_TEXT);
        ASSERT_NE(nullptr, freeText);
        EXPECT_EQ("This is a text...", freeText->contents);
        EXPECT_EQ("Helv", freeText->daFont);
        EXPECT_FLOAT_EQ(12.f, freeText->daSize);
        // Has to be RGB before the three components are summed below; a sum of zero then means
        // black.
        ASSERT_EQ(3, freeText->daColors);
        EXPECT_EQ(0.f, freeText->daColor[0] + freeText->daColor[1] + freeText->daColor[2]);
    });
}
