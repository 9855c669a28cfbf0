// EngineMupdf: the list of fonts a PDF uses, for the properties window:
// "Name (Type; Encoding; embedded)", one per line, in natural order.
#include "engines/EngineMupdf.h"

#include "base/Log.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"

// a subset font's name starts with six letters and "+"
constexpr int kSubsetTagLen = 7;
// font names in this code page are common in Chinese documents
constexpr UINT kCodePageGbk = 936;

namespace {

// One collector serves all the pages of a GetFontList call, so what pages share is collected once.
// The object pointers are borrowed: no reference is kept or dropped here.
struct FontCollector {
    fz_context* ctx;
    SmallArray<pdf_obj*> fonts;
    // marked resource dictionaries, unmarked when done
    SmallArray<pdf_obj*> marked;
};

// The marks stay set on return. Across pages they tell which dictionaries were visited, and they
// end the recursion when a form's resources lead back to themselves; GetFontList must clear them.
void CollectFonts(FontCollector& c, pdf_obj* resources) {
    if (!resources || pdf_mark_obj(c.ctx, resources)) {
        return;
    }
    c.marked.Append(resources);
    pdf_obj* fonts = pdf_dict_get(c.ctx, resources, PDF_NAME(Font));
    for (int i = 0; i < pdf_dict_len(c.ctx, fonts); i++) {
        // Resolved first because Contains compares pointers, and two references to one font are
        // different objects until then.
        pdf_obj* font = pdf_resolve_indirect(c.ctx, pdf_dict_get_val(c.ctx, fonts, i));
        if (font && !c.fonts.Contains(font)) {
            c.fonts.Append(font);
        }
    }
    pdf_obj* xobjs = pdf_dict_get(c.ctx, resources, PDF_NAME(XObject));
    for (int i = 0; i < pdf_dict_len(c.ctx, xobjs); i++) {
        // A form XObject can bring its own resources; an image has none, and the call then returns
        // at once.
        CollectFonts(c, pdf_dict_get(c.ctx, pdf_dict_get_val(c.ctx, xobjs, i), PDF_NAME(Resources)));
    }
}

void CollectPageFonts(FontCollector& c, fz_page* page) {
    pdf_page* ppage = pdf_page_from_fz_page(c.ctx, page);
    if (!ppage) {
        return;
    }
    CollectFonts(c, pdf_page_resources(c.ctx, ppage));
    // Annotation appearances have resources of their own, so a font used only there is not found
    // through the page's.
    for (pdf_annot* a = pdf_first_annot(c.ctx, ppage); a; a = pdf_next_annot(c.ctx, a)) {
        pdf_obj* ap = pdf_annot_ap(c.ctx, a);
        if (ap) {
            CollectFonts(c, pdf_xobject_resources(c.ctx, ap));
        }
    }
}

const char* FontName(fz_context* ctx, pdf_obj* font, pdf_obj* desc) {
    const char* name = pdf_to_name(ctx, pdf_dict_get(ctx, desc, PDF_NAME(BaseFont)));
    if (str::IsEmpty(name)) {
        name = pdf_to_name(ctx, pdf_dict_get(ctx, desc, PDF_NAME(Name)));
    }
    // A descendant font without a name takes its parent's. The second call has desc equal to font,
    // so it cannot recurse again.
    if (str::IsEmpty(name) && desc != font) {
        return FontName(ctx, font, font);
    }
    if (str::IsEmpty(name)) {
        return str::FormatTemp("<#%d>", pdf_to_num(ctx, desc));
    }
    return name;
}

const char* FontType(fz_context* ctx, pdf_obj* font, pdf_obj* desc) {
    const char* type = pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)));
    // A composite font's own Subtype is Type0, which does not tell the glyph format, so the
    // descendant's decides.
    if (desc != font) {
        const char* sub = pdf_to_name(ctx, pdf_dict_get(ctx, desc, PDF_NAME(Subtype)));
        if (str::Eq(sub, "CIDFontType0")) {
            return "Type1 (CID)";
        }
        if (str::Eq(sub, "CIDFontType2")) {
            return "TrueType (CID)";
        }
    }
    return type;
}

// Encoding may also be a dictionary, for which pdf_to_name gives an empty string and FontLine
// leaves the part out. A name not listed here, such as Identity-H, is shown unchanged.
const char* FontEncoding(fz_context* ctx, pdf_obj* font) {
    const char* enc = pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(Encoding)));
    if (str::Eq(enc, "WinAnsiEncoding")) {
        return "Ansi";
    }
    if (str::Eq(enc, "MacRomanEncoding")) {
        return "Roman";
    }
    if (str::Eq(enc, "MacExpertEncoding")) {
        return "Expert";
    }
    return enc;
}

// "Name (Type; Encoding; embedded)" with the empty parts left out
void FontLine(fz_context* ctx, pdf_obj* font, Str& line) {
    pdf_obj* desc = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
    // A simple font has no descendants and describes itself; FontName and FontType tell the two
    // cases apart by comparing desc with font.
    if (!desc) {
        desc = font;
    }
    const char* name = FontName(ctx, font, desc);
    const char* type = FontType(ctx, font, desc);
    const char* encoding = FontEncoding(ctx, font);
    ReportIf(!name || !type || !encoding);
    pdf_obj* fd = pdf_dict_get(ctx, desc, PDF_NAME(FontDescriptor));
    bool embedded = pdf_dict_get(ctx, fd, PDF_NAME(FontFile)) || pdf_dict_get(ctx, fd, PDF_NAME(FontFile2)) ||
                    pdf_dict_get(ctx, fd, PDF_NAME(FontFile3));
    // Type3 glyphs are content streams in CharProcs, not a font file, so the descriptor keys above
    // say nothing about them.
    if (str::Eq(type, "Type3")) {
        embedded = pdf_dict_get(ctx, desc, PDF_NAME(CharProcs)) != nullptr;
    }
    // "ABCDEF+Arial" is 12 long with "+" at index 6, so "Arial" is left. The length test keeps a
    // bare "ABCDEF+" from becoming empty.
    if (embedded && str::Len(name) > kSubsetTagLen && name[kSubsetTagLen - 1] == '+') {
        name += kSubsetTagLen;
    }
    const char* utf8 = (u8)name[0] > 0x7f ? CodePageToUtf8Temp(name, kCodePageGbk) : nullptr;
    line.Append(utf8 ? utf8 : name);
    if (str::IsEmpty(type) && str::IsEmpty(encoding) && !embedded) {
        return;
    }
    Str details;
    if (!str::IsEmpty(type)) {
        details.AppendFmt("%s; ", type);
    }
    if (!str::IsEmpty(encoding)) {
        details.AppendFmt("%s; ", encoding);
    }
    if (embedded) {
        details.Append("embedded; ");
    }
    // Each part ends in "; ", so "TrueType; embedded; " loses its last two characters. The early
    // return above ensures there is at least one part to cut from.
    details.RemoveAt(details.Size() - 2, 2);
    line.AppendFmt(" (%s)", details.Get());
}

// an unreadable font gives an empty line
void FontLineSafe(fz_context* ctx, pdf_obj* font, Str& line) {
    fz_try(ctx) {
        FontLine(ctx, font, line);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        // FontLine may have written the name before it failed; GetFontList skips the line once it
        // is empty.
        line.Reset();
    }
}

} // namespace

char* EngineMupdf::GetFontList() {
    fz_context* fctx = CtxForCurrentThread();
    if (!pdfdoc || !fctx) {
        return nullptr;
    }
    FontCollector c;
    c.ctx = fctx;
    for (int pageNo = 1; pageNo <= pageCount; pageNo++) {
        // the fonts are read from the page's resources; its contents are not
        // run (a page whose contents never end would keep the caller for ever)
        FzPageInfo* pi = GetFzPageInfo(pageNo, true);
        if (!pi) {
            continue;
        }
        EnterEngineLock(docLock);
        // The lock is held for one page at a time, so other threads can get at the document in
        // between. A page that fails keeps the fonts found before the error, and the loop goes on.
        fz_try(fctx) {
            CollectPageFonts(c, pi->page);
        }
        fz_catch(fctx) {
            fz_report_error(fctx);
        }
        LeaveCriticalSection(docLock);
    }
    StrVec lines;
    EnterEngineLock(docLock);
    // The marks live in the document's objects, not in the collector: left set, they would make
    // the next call take these dictionaries for visited and miss their fonts.
    for (pdf_obj* res : c.marked) {
        pdf_unmark_obj(fctx, res);
    }
    for (pdf_obj* font : c.fonts) {
        Str line;
        FontLineSafe(fctx, font, line);
        // Different fonts can give the same line, such as two subsets of Arial once their tags are
        // removed.
        if (!line.IsEmpty() && !lines.Contains(line.Get())) {
            lines.Append(line.Get());
        }
    }
    LeaveCriticalSection(docLock);
    if (lines.IsEmpty()) {
        return nullptr;
    }
    lines.SortNatural();
    return lines.JoinTemp("\n");
}
