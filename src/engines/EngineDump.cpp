/*
 * Turns any loaded engine into diagnostics: an XML description printed to standard output, or its
 * pages written out as image or text files. The XML is streamed as the engine is walked, in the
 * order properties, outline, pages and, in a full dump, thumbnail, so each helper has to close the
 * tags it opens before the next one runs. Text from the document goes through XmlEscape, whose
 * null for empty text is also what makes callers leave an attribute out. The file output shares
 * none of that: it checks the path pattern first, since the pattern is later used as a format
 * string, and then handles one page at a time.
 */
#include "engines/EngineDump.h"

#include <math.h>

#include "base/File.h"
#include "base/GdiBitmap.h"
#include "base/ImageDecoding.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/TgaCodec.h"

// the thumbnail of a full dump fits in a square of this many pixels
constexpr float kDumpThumbnailSize = 128.f;

// Null for empty input lets callers test and print in one step, so an attribute with no value is
// left out and not written as an empty one. The result may be the argument itself or temporary
// memory, so it must never be freed.
const char* XmlEscape(const char* s) {
    if (str::IsEmpty(s)) {
        return nullptr;
    }
    if (!str::FindChar(s, '<') && !str::FindChar(s, '&') && !str::FindChar(s, '"')) {
        return s;
    }
    // The ampersand has to go first: the later replacements insert ampersands of their own, which
    // would be escaped again. With this order a<b&c becomes a&lt;b&amp;c; with the ampersand last
    // it would contain &amp;lt;.
    char* r = str::ReplaceTemp(s, "&", "&amp;");
    r = str::ReplaceTemp(r, "\"", "&quot;");
    r = str::ReplaceTemp(r, "<", "&lt;");
    return str::ReplaceTemp(r, ">", "&gt;");
}

// Grows the rectangle to whole pixels so that it still covers all of r. The far edge is rounded,
// not the size: x 10.4 with width 5.2 ends at 15.6, giving 10 to 16.
static Rect RoundOut(RectF r) {
    return Rect::FromXY((int)floorf(r.x), (int)floorf(r.y), (int)ceilf(r.x + r.dx), (int)ceilf(r.y + r.dy));
}

// Tries the forms from the most to the least specific: a name wins without looking at the page,
// then the page number must exist in engine, then the rectangle decides between Point and Rect.
// Callers put a prefix directly before the result, so Point becomes TargetPoint or LinkedPoint.
char* DestToAttr(EngineBase* engine, IPageDestination* dest) {
    if (const char* name = XmlEscape(dest->GetName())) {
        return str::Format("Name=\"%s\"", name);
    }
    int pageNo = dest->pageNo;
    if (pageNo < 1 || pageNo > engine->PageCount()) {
        return nullptr;
    }
    RectF rect = dest->GetRect();
    // A rectangle without area marks a position, so only its top left corner is transformed. This
    // test comes before the one for kInvalidCoord, so a zero width gives a Point even when the
    // height is unset.
    if (rect.dx == 0 || rect.dy == 0) {
        PointF pt = engine->TransformPoint(rect.TL(), pageNo, 1.f, 0);
        return str::Format("Point=\"%.0f %.0f\"", pt.x, pt.y);
    }
    if (rect.dx != kInvalidCoord && rect.dy != kInvalidCoord) {
        Rect r = RoundOut(engine->Transform(rect, pageNo, 1.f, 0));
        return str::Format("Rect=\"%d %d %d %d\"", r.x, r.y, r.dx, r.dy);
    }
    // Reached when the width or height is unset. Without a y either, there is no position to
    // report.
    if (rect.y == kInvalidCoord) {
        return nullptr;
    }
    // only y is given: the x stays the letter
    PointF pt = engine->TransformPoint(rect.TL(), pageNo, 1.f, 0);
    return str::Format("Point=\"x %.0f\"", pt.y);
}

static void PrintTabs(int n) {
    for (int i = 0; i < n; i++) {
        putchar('\t');
    }
}

// counter: the items written before, over the whole tree
static void DumpTocItems(EngineBase* engine, TocItem* item, int depth, int& counter) {
    // Siblings are walked by the loop and only children recurse, so a long flat outline uses no
    // extra stack.
    for (; item; item = item->next) {
        PrintTabs(depth);
        printf("<Item");
        if (const char* title = XmlEscape(item->title)) {
            printf(" Title=\"%s\"", title);
        }
        if (item->pageNo != 0) {
            printf(" Page=\"%d\"", item->pageNo);
        }
        // Ids are expected to number the items from 1 in the order they are printed, parents
        // before children, and only a deviation is written. For ids 1, 2, 7, 4 just the third item
        // gets an Id. The increment sits in the condition, so it must run exactly once per item.
        if (item->id != ++counter) {
            printf(" Id=\"%d\"", item->id);
        }
        if (IPageDestination* dest = item->GetPageDestination()) {
            if (const char* target = XmlEscape(dest->GetValue())) {
                printf(" Target=\"%s\"", target);
            }
            // The item and its destination each carry a page number; the second is printed only
            // where they disagree.
            if (dest->pageNo != item->pageNo) {
                printf(" TargetPage=\"%d\"", dest->pageNo);
            }
            if (char* attr = DestToAttr(engine, dest)) {
                printf(" Target%s", attr);
                str::Free(attr);
            }
        }
        // An item without children closes its own tag here, so Expanded is only ever written for
        // items that have some.
        if (!item->child) {
            printf(" />\n");
            continue;
        }
        if (item->IsExpanded()) {
            printf(" Expanded=\"yes\"");
        }
        printf(">\n");
        // the engines bound an outline's depth
        DumpTocItems(engine, item->child, depth + 1, counter);
        PrintTabs(depth);
        printf("</Item>\n");
    }
}

static void DumpToc(EngineBase* engine) {
    TocTree* tree = engine->GetToc();
    if (!tree) {
        return;
    }
    TocItem* root = tree->root;
    // A tree without a root still prints an empty element if the engine claims an outline. The
    // opposite mismatch, a root although HasToc denies one, is marked below with Expected="no".
    if (!root) {
        if (engine->HasToc()) {
            printf("\t<TocTree />\n");
        }
        return;
    }
    printf("\t<TocTree%s>\n", engine->HasToc() ? "" : " Expected=\"no\"");
    int counter = 0;
    // The root is only a container and is not printed. Its children start at depth 2, one tab
    // deeper than the TocTree tag.
    DumpTocItems(engine, root->child, 2, counter);
    printf("\t</TocTree>\n");
}

// The opening tag stays unfinished while attributes are added, so everything up to the closing
// "/>" must print attributes only. Permissions appear only when denied.
static void DumpProperties(EngineBase* engine, bool full) {
    printf("\t<Properties\n");
    if (const char* path = XmlEscape(engine->FilePath())) {
        printf("\t\tFilePath=\"%s\"\n", path);
    }
    struct {
        DocumentProperty prop;
        const char* attr;
    } props[] = {{kPropTitle, "Title"},
                 {kPropSubject, "Subject"},
                 {kPropAuthor, "Author"},
                 {kPropCopyright, "Copyright"},
                 {kPropCreationDate, "CreationDate"},
                 {kPropModificationDate, "ModDate"},
                 {kPropCreatorApp, "Creator"},
                 {kPropPdfProducer, "PdfProducer"},
                 {kPropPdfVersion, "PdfVersion"},
                 {kPropPdfFileStructure, "PdfFileStructure"},
                 {kPropUnsupportedFeatures, "UnsupportedFeatures"}};
    for (auto& p : props) {
        const char* v = XmlEscape(engine->GetProperty(p.prop));
        if (v) {
            printf("\t\t%s=\"%s\"\n", p.attr, v);
        }
    }
    if (!engine->AllowsPrinting()) {
        printf("\t\tPrintingAllowed=\"no\"\n");
    }
    if (!engine->AllowsCopyingText()) {
        printf("\t\tCopyingTextAllowed=\"no\"\n");
    }
    if (engine->IsImageCollection()) {
        printf("\t\tImageFileDPI=\"%g\"\n", engine->GetFileDPI());
    }
    printf("\t/>\n");
    if (!full) {
        return;
    }
    const char* fonts = engine->GetProperty(kPropFontList);
    if (!str::IsEmpty(fonts)) {
        // The indentation is inserted before escaping, which leaves tabs and newlines alone, so
        // each font lands on its own indented line.
        printf("\t<FontList>\n\t\t%s\n\t</FontList>\n", XmlEscape(str::ReplaceTemp(fonts, "\n", "\n\t\t")));
    }
}

static void DumpPageElements(EngineBase* engine, int pageNo) {
    SmallArray<IPageElement*> els = engine->GetElements(pageNo);
    if (els.IsEmpty()) {
        return;
    }
    printf("\t\t<PageElements>\n");
    for (IPageElement* el : els) {
        RectF r = el->rect;
        printf("\t\t\t<Element Type=\"%s\"\n\t\t\t\tRect=\"%.0f %.0f %.0f %.0f\"\n",
               el->GetKind() ? el->GetKind() : "unknown", r.x, r.y, r.dx, r.dy);
        if (IPageDestination* dest = el->AsLink()) {
            printf("\t\t\t\tLinkType=\"%s\"\n", dest->GetKind());
            if (const char* v = XmlEscape(dest->GetValue())) {
                printf("\t\t\t\tLinkTarget=\"%s\"\n", v);
            }
            if (dest->pageNo != 0) {
                printf("\t\t\t\tLinkedPage=\"%d\"\n", dest->pageNo);
            }
            if (char* attr = DestToAttr(engine, dest)) {
                printf("\t\t\t\tLinked%s\n", attr);
                str::Free(attr);
            }
        }
        if (const char* label = XmlEscape(el->GetValue())) {
            printf("\t\t\t\tLabel=\"%s\"\n", label);
        }
        printf("\t\t\t/>\n");
    }
    printf("\t\t</PageElements>\n");
}

// As with the properties, the Page tag stays open for attributes until the lone ">"; text and
// elements may only follow after it.
static void DumpPage(EngineBase* engine, int pageNo, bool full) {
    engine->BenchLoadPage(pageNo);
    printf("\t<Page Number=\"%d\"\n", pageNo);
    if (engine->HasPageLabels()) {
        if (const char* label = XmlEscape(engine->GetPageLabel(pageNo))) {
            printf("\t\tLabel=\"%s\"\n", label);
        }
    }
    Rect mb = RoundOut(engine->PageMediabox(pageNo));
    printf("\t\tMediaBox=\"%d %d %d %d\"\n", mb.x, mb.y, mb.dx, mb.dy);
    Rect cb = RoundOut(engine->PageContentBox(pageNo, RenderTarget::View));
    // Both boxes are compared after rounding to whole units, so a difference that rounding hides
    // does not produce a ContentBox.
    if (cb != mb) {
        printf("\t\tContentBox=\"%d %d %d %d\"\n", cb.x, cb.y, cb.dx, cb.dy);
    }
    if (!engine->HasClipOptimizations(pageNo)) {
        printf("\t\tHasClipOptimizations=\"no\"\n");
    }
    printf("\t>\n");
    if (full) {
        PageText pt = engine->ExtractPageText(pageNo);
        if (pt.len > 0) {
            const char* text = XmlEscape(ToUtf8Temp(pt.text, (size_t)pt.len));
            printf("\t\t<TextContent>\n%s\t\t</TextContent>\n", text ? text : "");
        }
        // Freed outside the length test, so a page without text is released as well.
        pt.Free();
    }
    DumpPageElements(engine, pageNo);
    printf("\t</Page>\n");
}

// page 1 fitted into a small square, as the bytes of a TGA file in hex
static void DumpThumbnail(EngineBase* engine) {
    RectF page = engine->Transform(engine->PageMediabox(1), 1, 1.f, 0);
    if (page.IsEmpty()) {
        printf("\t<Thumbnail />\n");
        return;
    }
    // The smaller ratio makes the longer side fit. The small deduction keeps float error from
    // pushing that side just above 128, which RoundOut would turn into 129. A page of 612 by 792
    // gets a zoom of about 0.1606 and a thumbnail of 99 by 128.
    float zoom = std::min(kDumpThumbnailSize / page.dy, kDumpThumbnailSize / page.dx) - 0.001f;
    Rect thumb = RoundOut(RectF(0, 0, page.dx * zoom, page.dy * zoom));
    // Maps the rounded pixel rectangle back to page coordinates, so that the render covers exactly
    // the whole pixels of thumb and not the slightly smaller page.
    RectF pageRect = engine->Transform(RectF::FromRect(thumb), 1, zoom, 0, true);
    RenderPageArgs args(1, zoom, 0, &pageRect, RenderTarget::View);
    RenderedBitmap* bmp = engine->RenderPage(args);
    if (!bmp) {
        printf("\t<Thumbnail />\n");
        return;
    }
    ByteSlice tga = SerializeBitmapAsTga(bmp->GetBitmap());
    // A failed serialization or conversion leaves hex null and gives the same empty element as a
    // failed render; the releases below accept null.
    char* hex = tga.d ? str::BytesToHex(tga.d, tga.size) : nullptr;
    if (hex) {
        printf("\t<Thumbnail>\n\t\t%s\n\t</Thumbnail>\n", hex);
    } else {
        printf("\t<Thumbnail />\n");
    }
    str::Free(hex);
    free(tga.d);
    delete bmp;
}

// The byte order mark must be the first output, ahead of the XML declaration, so nothing may print
// to standard output before this call.
void DumpEngine(EngineBase* engine, bool full) {
    printf("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<EngineDump>\n");
    DumpProperties(engine, full);
    DumpToc(engine);
    for (int i = 1; i <= engine->PageCount(); i++) {
        DumpPage(engine, i, full);
    }
    if (full) {
        DumpThumbnail(engine);
    }
    printf("</EngineDump>\n");
}

// one "%d" (with an optional width "0N"), every other '%' doubled
static bool IsValidRenderPattern(const char* s) {
    int placeholders = 0;
    for (; *s; s++) {
        if (*s != '%') {
            continue;
        }
        if (s[1] == '%') {
            s++;
        } else if (s[1] == 'd') {
            placeholders++;
            // Each s++ or s += 3 stops on the last character of the sequence and the loop steps
            // past it. For "%04d" that is the 'd'. A '%' at the end of the string matches no
            // branch and is rejected, and the checks never read beyond the terminator.
            s++;
        } else if (s[1] == '0' && s[2] >= '1' && s[2] <= '9' && s[3] == 'd') {
            placeholders++;
            s += 3;
        } else {
            return false;
        }
    }
    return placeholders <= 1;
}

static bool SaveBitmapAsPng(HBITMAP hbmp, const char* path) {
    CLSID png = GetEncoderClsid(L"image/png");
    // An empty class id is taken to mean that no PNG encoder was found.
    if (png == CLSID{}) {
        return false;
    }
    Gdiplus::Bitmap bmp(hbmp, nullptr);
    return bmp.GetLastStatus() == Gdiplus::Ok && bmp.Save(ToWStrTemp(path), &png, nullptr) == Gdiplus::Ok;
}

// the file kind by the name's end: PNG, BMP, else TGA
static bool SaveRenderedPage(RenderedBitmap* bmp, const char* path) {
    if (str::EndsWithI(path, ".png")) {
        return SaveBitmapAsPng(bmp->GetBitmap(), path);
    }
    ByteSlice d = str::EndsWithI(path, ".bmp") ? CreateBmpFileData(bmp->GetBitmap())
                                                : SerializeBitmapAsTga(bmp->GetBitmap());
    // Without encoded data no file is written and the result is false.
    bool ok = d.d && file::WriteFile(path, d);
    free(d.d);
    return ok;
}

// Collects the text of all pages before writing. In silent mode the extraction still runs, but
// nothing is written and the result is true.
static bool WriteDocumentText(EngineBase* engine, const char* pattern, bool silent) {
    Str text;
    for (int i = 1; i <= engine->PageCount(); i++) {
        PageText pt = engine->ExtractPageText(i);
        if (pt.len > 0) {
            text.Append(str::ReplaceTemp(ToUtf8Temp(pt.text, (size_t)pt.len), "\n", "\r\n"));
        }
        pt.Free();
    }
    if (silent) {
        return true;
    }
    Str out;
    out.Append("\xEF\xBB\xBF");
    out.Append(text);
    // Formatting with 0 fills the placeholder and also turns doubled percent signs into single
    // ones: "out-%d.txt" becomes "out-0.txt".
    return file::WriteFile(str::FormatTemp(pattern, 0), ByteSlice((const u8*)out.Get(), out.Size()));
}

// A page that fails to render or save does not stop the rest; it only makes the final result
// false. In silent mode pages are still rendered, so render failures count, but no file is written
// and no page error is printed.
bool RenderDocumentToFiles(EngineBase* engine, const char* path, float zoom, bool silent) {
    if (ReportIf(!path)) {
        return false;
    }
    if (!IsValidRenderPattern(path)) {
        // The message goes in as an argument because it contains "%d" itself, which fprintf would
        // otherwise take as a conversion.
        fprintf(stderr, "%s", "Error: Render path may contain '%d' only once, other '%' signs must be doubled!\n");
        return false;
    }
    // Must come after the pattern check, since the text path formats the same pattern. Zoom has no
    // effect on text.
    if (str::EndsWithI(path, ".txt")) {
        return WriteDocumentText(engine, path, silent);
    }
    bool ok = true;
    for (int i = 1; i <= engine->PageCount(); i++) {
        RenderPageArgs args(i, zoom, 0);
        RenderedBitmap* bmp = engine->RenderPage(args);
        if (!bmp) {
            ok = false;
            if (!silent) {
                fprintf(stderr, "Error: Failed to render page %d for %s!\n", i,
                        engine->FilePath() ? engine->FilePath() : "");
            }
            continue;
        }
        if (!silent) {
            const char* pagePath = str::FormatTemp(path, i);
            if (!SaveRenderedPage(bmp, pagePath)) {
                ok = false;
                fprintf(stderr, "Error: Failed to write %s!\n", pagePath);
            }
        }
        delete bmp;
    }
    return ok;
}
