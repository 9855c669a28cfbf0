// Creating a PDF annotation: MuPDF makes it under the document lock, our
// defaults (author, placement, free-text look) are applied, and the engine
// learns of it. A creation that fails half-way leaves nothing behind.
#include "view/Annotations.h"

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "engines/EngineMupdf.h"
#include "view/ViewSettings.h"

bool gFailAnnotationCreateForTesting = false;

// a new line annotation runs this far from where it was asked for
constexpr float kNewLineDx = 100;
constexpr float kNewLineDy = 50;
constexpr float kDefaultFreeTextSize = 12;
constexpr const char* kFreeTextFont = "Helv";
// the longest login name asked of the environment
constexpr DWORD kMaxUserNameLen = 256;

static const char* gTextIconNames[] = {
    "Comment", "Help", "Insert", "Key", "NewParagraph", "Note", "Paragraph",
};

// The author of new annotations: the setting, "(none)" for no author, the
// login name when the setting is blank. Temporary string or null.
static char* NewAnnotationAuthorTemp() {
    const char* setting = ViewSettings()->Annotations.DefaultAuthor;
    if (str::Eq(setting, kNoAuthor)) {
        return nullptr;
    }
    if (!str::IsWhitespaceOnly(setting)) {
        return str::DupTemp(setting);
    }
    for (const WCHAR* var : {L"USER", L"USERNAME"}) {
        WCHAR buf[kMaxUserNameLen] = {};
        DWORD n = GetEnvironmentVariableW(var, buf, kMaxUserNameLen);
        if (n > 0 && n < kMaxUserNameLen) {
            return ToUtf8Temp(buf);
        }
    }
    return str::DupTemp("user");
}

// the icon the settings ask for a new Text annotation, "Note" by default
static const char* NewTextIconName() {
    const char* setting = ViewSettings()->Annotations.TextIconType;
    char* name = str::DupTemp(setting ? setting : "");
    str::RemoveCharsInPlace(name, " ");
    for (const char* icon : gTextIconNames) {
        if (str::EqIIgnoreWhitespace(name, icon)) {
            return icon;
        }
    }
    return "Note";
}

static bool IsPlacedAtPos(AnnotationType type) {
    switch (type) {
        case PDF_ANNOT_TEXT:
        case PDF_ANNOT_FREE_TEXT:
        case PDF_ANNOT_SQUARE:
        case PDF_ANNOT_CIRCLE:
        case PDF_ANNOT_STAMP:
        case PDF_ANNOT_CARET:
            return true;
    }
    return false;
}

// Where a new annotation of dx by dy goes when asked for at pos: moved
// back inside the page so that a click near the right or bottom edge does
// not put it (partly) off the page; one larger than the page starts at its
// top left.
static PointF PlaceInsidePage(PointF pos, float dx, float dy, fz_rect page) {
    auto fit = [](float v, float size, float lo, float hi) { return std::max(lo, std::min(v, hi - size)); };
    return PointF(fit(pos.x, dx, page.x0, page.x1), fit(pos.y, dy, page.y0, page.y1));
}

static bool IsTextMarkup(AnnotationType type) {
    return type == PDF_ANNOT_HIGHLIGHT || type == PDF_ANNOT_UNDERLINE || type == PDF_ANNOT_SQUIGGLY ||
           type == PDF_ANNOT_STRIKE_OUT;
}

static void SetFreeTextLook(fz_context* ctx, pdf_annot* annot, AnnotCreateArgs* args) {
    if (args->borderWidth >= 0) {
        pdf_set_annot_border_width(ctx, annot, (float)args->borderWidth);
    }
    const char* text = str::IsEmpty(args->content) ? kDefaultFreeTextContents : args->content;
    pdf_set_annot_contents(ctx, annot, text);
    float textColor[3] = {0, 0, 0};
    if (args->color.parsedOk) {
        ColorToFloatRGB(args->color.argb, textColor);
    }
    float size = args->textSize > 0 ? (float)args->textSize : kDefaultFreeTextSize;
    pdf_set_annot_default_appearance(ctx, annot, kFreeTextFont, size, 3, textColor);
    if (args->bgColor.parsedOk) {
        float bg[3];
        ColorToFloatRGB(args->bgColor.argb, bg);
        pdf_set_annot_color(ctx, annot, 3, bg);
    }
    if (args->opacity < 100) {
        pdf_set_annot_opacity(ctx, annot, (float)args->opacity / 100.f);
    }
}

// docLock held, inside fz_try
static void SetUpNewAnnotation(fz_context* ctx, pdf_annot* annot, PointF pos, AnnotCreateArgs* args,
                               const char* author) {
    AnnotationType type = args->type;
    pdf_set_annot_modification_date(ctx, annot, (int64_t)time(nullptr));
    if (author && pdf_annot_has_author(ctx, annot)) {
        pdf_set_annot_author(ctx, annot, author);
    }
    if (IsPlacedAtPos(type)) {
        fz_rect r = pdf_annot_rect(ctx, annot);
        fz_rect page = pdf_bound_page(ctx, pdf_annot_page(ctx, annot), FZ_CROP_BOX);
        PointF at = PlaceInsidePage(pos, r.x1 - r.x0, r.y1 - r.y0, page);
        pdf_set_annot_rect(ctx, annot, fz_make_rect(at.x, at.y, at.x + (r.x1 - r.x0), at.y + (r.y1 - r.y0)));
    } else if (IsTextMarkup(type)) {
        if (!str::IsEmpty(args->content)) {
            pdf_set_annot_contents(ctx, annot, args->content);
        }
    } else if (type == PDF_ANNOT_LINE) {
        pdf_set_annot_line(ctx, annot, fz_make_point(pos.x, pos.y),
                           fz_make_point(pos.x + kNewLineDx, pos.y + kNewLineDy));
    }
    if (type == PDF_ANNOT_FREE_TEXT) {
        SetFreeTextLook(ctx, annot, args);
    }
    if (args->interiorColor.parsedOk && HasInteriorColor(type)) {
        float ic[3];
        ColorToFloatRGB(args->interiorColor.argb, ic);
        pdf_set_annot_interior_color(ctx, annot, 3, ic);
    }
    if (gFailAnnotationCreateForTesting) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "annotation creation failed for testing");
    }
    pdf_update_annot(ctx, annot);
}

Annotation* EngineMupdfCreateAnnotation(EngineBase* engineBase, int pageNo, PointF pos, AnnotCreateArgs* args) {
    if (ReportIf(!engineBase || engineBase->kind != kindEngineMupdf || !args)) {
        return nullptr;
    }
    auto engine = (EngineMupdf*)engineBase;
    fz_context* ctx = engine->CtxForCurrentThread();
    FzPageInfo* pi = engine->pdfdoc ? engine->GetFzPageInfo(pageNo, false) : nullptr;
    if (!ctx || !pi || !pi->page) {
        logf("EngineMupdfCreateAnnotation: no PDF page %d\n", pageNo);
        return nullptr;
    }
    const char* author = NewAnnotationAuthorTemp();
    pdf_annot* annot = nullptr;
    bool ok = true;
    fz_var(annot);
    EnterEngineLock(engine->docLock);
    pdf_page* page = pdf_page_from_fz_page(ctx, pi->page);
    fz_try(ctx) {
        annot = pdf_create_annot(ctx, page, (enum pdf_annot_type)args->type);
        SetUpNewAnnotation(ctx, annot, pos, args, author);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        ok = false;
    }
    if (!ok && annot) {
        // the page holds the half-made annotation: take it off again
        fz_try(ctx) {
            pdf_delete_annot(ctx, page, annot);
        }
        fz_catch(ctx) {
            fz_report_error(ctx);
        }
        pdf_drop_annot(ctx, annot);
        annot = nullptr;
    }
    LeaveCriticalSection(engine->docLock);
    if (!ok) {
        logf("EngineMupdfCreateAnnotation: creating a %s annotation on page %d failed\n",
             AnnotationTypeName(args->type), pageNo);
        return nullptr;
    }

    Annotation* res = MakeAnnotationFromPdfAnnot(engine, annot, pageNo);
    if (res) {
        engine->OnAnnotationChange(res, AnnotationChange::Add);
        if (args->type == PDF_ANNOT_TEXT) {
            const char* icon = NewTextIconName();
            if (!str::EqI(icon, "Note")) {
                SetIconName(res, icon);
            }
        }
        if (args->color.parsedOk && args->type != PDF_ANNOT_FREE_TEXT) {
            res->SetColor(args->color.argb);
        }
    }
    // the page keeps its own reference
    EnterEngineLock(engine->docLock);
    pdf_drop_annot(ctx, annot);
    LeaveCriticalSection(engine->docLock);
    return res;
}
