#include "engines/EngineDump.h"

#include <math.h>

#include "base/File.h"
#include "base/GdiBitmap.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"

const char* XmlEscape(const char* s) {
    if (str::IsEmpty(s)) {
        return nullptr;
    }
    if (!str::FindChar(s, '<') && !str::FindChar(s, '&') && !str::FindChar(s, '"')) {
        return s;
    }
    char* r = str::ReplaceTemp(s, "&", "&amp;");
    r = str::ReplaceTemp(r, "\"", "&quot;");
    r = str::ReplaceTemp(r, "<", "&lt;");
    return str::ReplaceTemp(r, ">", "&gt;");
}

static Rect RoundOut(RectF r) {
    return Rect::FromXY((int)floorf(r.x), (int)floorf(r.y), (int)ceilf(r.x + r.dx), (int)ceilf(r.y + r.dy));
}

static void DumpPage(EngineBase* engine, int pageNo, bool full) {
    engine->BenchLoadPage(pageNo);
    printf("\t<Page Number=\"%d\"\n", pageNo);
    Rect mb = RoundOut(engine->PageMediabox(pageNo));
    printf("\t\tMediaBox=\"%d %d %d %d\"\n", mb.x, mb.y, mb.dx, mb.dy);
    Rect cb = RoundOut(engine->PageContentBox(pageNo));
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
        pt.Free();
    }
    SmallArray<IPageElement*> els = engine->GetElements(pageNo);
    if (!els.IsEmpty()) {
        printf("\t\t<PageElements>\n");
        for (IPageElement* el : els) {
            RectF r = el->rect;
            printf("\t\t\t<Element Type=\"%s\"\n\t\t\t\tRect=\"%.0f %.0f %.0f %.0f\"\n",
                   el->GetKind() ? el->GetKind() : "unknown", r.x, r.y, r.dx, r.dy);
            if (IPageDestination* dest = el->AsLink()) {
                printf("\t\t\t\tLinkType=\"%s\"\n", dest->GetKind());
                const char* v = XmlEscape(dest->GetValue());
                if (v) {
                    printf("\t\t\t\tLinkTarget=\"%s\"\n", v);
                }
                if (dest->pageNo != 0) {
                    printf("\t\t\t\tLinkedPage=\"%d\"\n", dest->pageNo);
                }
            }
            const char* label = XmlEscape(el->GetValue());
            if (label) {
                printf("\t\t\t\tLabel=\"%s\"\n", label);
            }
            printf("\t\t\t/>\n");
        }
        printf("\t\t</PageElements>\n");
    }
    printf("\t</Page>\n");
}

void DumpEngine(EngineBase* engine, bool full) {
    printf("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<EngineDump>\n");
    printf("\t<Properties\n");
    const char* path = XmlEscape(engine->FilePath());
    printf("\t\tFilePath=\"%s\"\n", path ? path : "");
    struct {
        DocumentProperty prop;
        const char* attr;
    } props[] = {{kPropTitle, "Title"},          {kPropSubject, "Subject"},
                 {kPropAuthor, "Author"},        {kPropCopyright, "Copyright"},
                 {kPropCreationDate, "CreationDate"}, {kPropModificationDate, "ModDate"},
                 {kPropCreatorApp, "Creator"},   {kPropPdfProducer, "PdfProducer"},
                 {kPropPdfVersion, "PdfVersion"}, {kPropPdfFileStructure, "PdfFileStructure"},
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
    printf("\t/>\n");
    for (int i = 1; i <= engine->PageCount(); i++) {
        DumpPage(engine, i, full);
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

bool RenderDocumentToFiles(EngineBase* engine, const char* pattern, float zoom, int rotation, bool silent) {
    if (ReportIf(!pattern)) {
        return false;
    }
    if (!IsValidRenderPattern(pattern)) {
        fprintf(stderr, "%s", "Error: Render path may contain '%d' only once, other '%' signs must be doubled!\n");
        return false;
    }
    bool ok = true;
    if (str::EndsWithI(pattern, ".txt")) {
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
        return file::WriteFile(str::FormatTemp(pattern, 0), ByteSlice((const u8*)out.Get(), out.Size()));
    }
    for (int i = 1; i <= engine->PageCount(); i++) {
        RenderPageArgs args(i, zoom, rotation);
        RenderedBitmap* bmp = engine->RenderPage(args);
        if (!bmp) {
            ok = false;
            if (!silent) {
                fprintf(stderr, "Error: Failed to render page %d for %s!\n", i, engine->FilePath());
            }
            continue;
        }
        if (!silent) {
            ByteSlice d = CreateBmpFileData(bmp->GetBitmap());
            ok &= d.d && file::WriteFile(str::FormatTemp(pattern, i), d);
            free(d.d);
        }
        delete bmp;
    }
    return ok;
}
