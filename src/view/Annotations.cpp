// Reading and changing the properties of PDF annotations, and deleting them.
// Each operation takes the calling thread's MuPDF context first (its lock
// is taken alone), then the engine's document lock, runs MuPDF inside
// fz_try, copies any MuPDF-owned text before the lock is left, and reports
// a successful change to the engine after leaving it.
#include "view/Annotations.h"

#include "base/Log.h"
#include "base/StrTemp.h"
#include "engines/EngineMupdf.h"

// an annotation that can still be reached in MuPDF
static bool IsLive(const Annotation* annot) {
    return annot && annot->engine && annot->pdfannot;
}

// The engine's document lock with the calling thread's context.
class AnnotLock {
  public:
    fz_context* ctx = nullptr;

    explicit AnnotLock(Annotation* annot) : engine(annot->engine) {
        ctx = engine->CtxForCurrentThread();
        EnterEngineLock(engine->docLock);
    }
    ~AnnotLock() {
        LeaveCriticalSection(engine->docLock);
    }
    AnnotLock(const AnnotLock&) = delete;
    AnnotLock& operator=(const AnnotLock&) = delete;

  private:
    EngineMupdf* engine;
};

AnnotationReadHold::AnnotationReadHold(Annotation* annot) {
    if (!IsLive(annot)) {
        return;
    }
    if (!TryEnterCriticalSection(annot->engine->docLock)) {
        busy = true;
        return;
    }
    lock = annot->engine->docLock;
    // A thread's first context is cloned under MuPDF's allocation lock,
    // which is the document lock: made before the lock was tried it would
    // wait for whoever holds the document. Made now, the reads under the
    // hold find it ready.
    annot->engine->CtxForCurrentThread();
}

AnnotationReadHold::~AnnotationReadHold() {
    if (lock) {
        LeaveCriticalSection(lock);
    }
}

static void ReportModified(Annotation* annot) {
    annot->engine->OnAnnotationChange(annot, AnnotationChange::Modify);
}

static RectF ToRectF(fz_rect r) {
    return RectF::FromXY(r.x0, r.y0, r.x1, r.y1);
}

static u8 ColorByte(float v) {
    return (u8)(std::clamp(v, 0.f, 1.f) * 255.f);
}

// MuPDF colour of n components as 0xAARRGGBB; 0 for none
static u32 ArgbFromMupdf(fz_context* ctx, int n, const float* c) {
    float rgb[3] = {};
    switch (n) {
        case 0:
            return 0;
        case 1:
            rgb[0] = rgb[1] = rgb[2] = c[0];
            break;
        case 3:
            rgb[0] = c[0];
            rgb[1] = c[1];
            rgb[2] = c[2];
            break;
        case 4:
            fz_convert_color(ctx, fz_device_cmyk(ctx), c, fz_device_rgb(ctx), rgb, nullptr, fz_default_color_params);
            break;
        default:
            ReportIf(true);
            return 0;
    }
    return MkArgb(ColorByte(rgb[0]), ColorByte(rgb[1]), ColorByte(rgb[2]), 0xFF);
}

void ColorToFloatRGB(u32 argb, float rgb[3]) {
    rgb[0] = (float)((argb >> 16) & 0xFF) / 255.f;
    rgb[1] = (float)((argb >> 8) & 0xFF) / 255.f;
    rgb[2] = (float)(argb & 0xFF) / 255.f;
}

static float AlphaOf(u32 argb) {
    return (float)(argb >> 24) / 255.f;
}

// --- plain fields

AnnotationType Annotation::Type() const {
    ReportIf((int)type < 0);
    return type;
}

int Annotation::PageNo() const {
    ReportIf(pageNo < 1);
    return pageNo;
}

RectF Annotation::GetRect() const {
    return rect;
}

// --- getters

RectF GetBounds(Annotation* annot) {
    if (!IsLive(annot)) {
        return {};
    }
    fz_rect r = fz_empty_rect;
    AnnotLock lock(annot);
    fz_try(lock.ctx) {
        r = pdf_bound_annot(lock.ctx, annot->pdfannot);
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        logf("GetBounds(): pdf_bound_annot() failed\n");
        r = fz_empty_rect;
    }
    annot->rect = fz_is_empty_rect(r) ? RectF() : ToRectF(r);
    return annot->rect;
}

// MuPDF text as a temporary copy, made while the lock is held
static char* DupTempOrNull(const char* s) {
    return s ? str::DupTemp(s) : nullptr;
}

char* Annotation::Author() {
    if (!IsLive(this)) {
        return nullptr;
    }
    char* res = nullptr;
    fz_var(res);
    AnnotLock lock(this);
    fz_try(lock.ctx) {
        res = DupTempOrNull(pdf_annot_author(lock.ctx, pdfannot));
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        res = nullptr;
    }
    return str::IsWhitespaceOnly(res) ? nullptr : res;
}

int Annotation::PopupId() {
    if (!IsLive(this)) {
        return -1;
    }
    int res = -1;
    fz_var(res);
    AnnotLock lock(this);
    fz_try(lock.ctx) {
        pdf_obj* popup = pdf_dict_get(lock.ctx, pdf_annot_obj(lock.ctx, pdfannot), PDF_NAME(Popup));
        int num = popup ? pdf_to_num(lock.ctx, popup) : 0;
        res = num > 0 ? num : -1;
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        res = -1;
    }
    return res;
}

time_t Annotation::ModificationDate() {
    if (!IsLive(this)) {
        return 0;
    }
    time_t res = 0;
    fz_var(res);
    AnnotLock lock(this);
    fz_try(lock.ctx) {
        res = (time_t)pdf_annot_modification_date(lock.ctx, pdfannot);
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        res = 0;
    }
    return res;
}

char* Annotation::IconName() {
    if (!IsLive(this)) {
        return nullptr;
    }
    char* res = nullptr;
    fz_var(res);
    AnnotLock lock(this);
    fz_try(lock.ctx) {
        if (pdf_annot_has_icon_name(lock.ctx, pdfannot)) {
            res = DupTempOrNull(pdf_annot_icon_name(lock.ctx, pdfannot));
        }
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        res = nullptr;
    }
    return res;
}

int Quadding(Annotation* annot) {
    if (!IsLive(annot)) {
        return 0;
    }
    int res = 0;
    fz_var(res);
    AnnotLock lock(annot);
    fz_try(lock.ctx) {
        res = pdf_annot_quadding(lock.ctx, annot->pdfannot);
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        logf("Quadding(): pdf_annot_quadding() failed\n");
        res = 0;
    }
    return res;
}

char* Contents(Annotation* annot) {
    if (!IsLive(annot)) {
        return nullptr;
    }
    char* res = nullptr;
    fz_var(res);
    AnnotLock lock(annot);
    fz_try(lock.ctx) {
        res = DupTempOrNull(pdf_annot_contents(lock.ctx, annot->pdfannot));
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        logf("Contents(): pdf_annot_contents()\n");
        res = nullptr;
    }
    return res;
}

void GetLineEndingStyles(Annotation* annot, int* start, int* end) {
    *start = 0;
    *end = 0;
    if (!IsLive(annot)) {
        return;
    }
    enum pdf_line_ending s = PDF_ANNOT_LE_NONE;
    enum pdf_line_ending e = PDF_ANNOT_LE_NONE;
    AnnotLock lock(annot);
    fz_try(lock.ctx) {
        pdf_annot_line_ending_styles(lock.ctx, annot->pdfannot, &s, &e);
        *start = (int)s;
        *end = (int)e;
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        logf("GetLineEndingStyles: pdf_annot_line_ending_styles() failed\n");
        *start = 0;
        *end = 0;
    }
}

int BorderWidth(Annotation* annot) {
    if (!IsLive(annot)) {
        return 0;
    }
    float res = 0;
    fz_var(res);
    AnnotLock lock(annot);
    fz_try(lock.ctx) {
        res = pdf_annot_border_width(lock.ctx, annot->pdfannot);
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        logf("BorderWidth: pdf_annot_border() failed\n");
        res = 0;
    }
    return (int)res;
}

int Opacity(Annotation* annot) {
    if (!IsLive(annot)) {
        return 0;
    }
    float res = 0;
    fz_var(res);
    AnnotLock lock(annot);
    fz_try(lock.ctx) {
        res = pdf_annot_opacity(lock.ctx, annot->pdfannot);
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        logf("Opacity: pdf_annot_opacity() failed\n");
        res = 0;
    }
    return (int)(res * 255.f);
}

u32 Annotation::GetColor() {
    if (!IsLive(this)) {
        return 0;
    }
    u32 res = 0;
    fz_var(res);
    AnnotLock lock(this);
    fz_try(lock.ctx) {
        float c[4] = {};
        int n = 0;
        pdf_annot_color(lock.ctx, pdfannot, &n, c);
        res = ArgbFromMupdf(lock.ctx, n, c);
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        res = 0;
    }
    return res;
}

u32 Annotation::InteriorColor() {
    if (!IsLive(this)) {
        return 0;
    }
    u32 res = 0;
    fz_var(res);
    AnnotLock lock(this);
    fz_try(lock.ctx) {
        float c[4] = {};
        int n = 0;
        pdf_annot_interior_color(lock.ctx, pdfannot, &n, c);
        res = ArgbFromMupdf(lock.ctx, n, c);
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        res = 0;
    }
    return res;
}

// The default appearance: font name (a temporary copy), size and colour.
struct DefaultAppearance {
    char* font = nullptr;
    float size = 0;
    int n = 0;
    float color[4] = {};
};

static bool GetDefaultAppearance(Annotation* annot, DefaultAppearance* da) {
    if (!IsLive(annot)) {
        return false;
    }
    bool ok = true;
    fz_var(ok);
    AnnotLock lock(annot);
    fz_try(lock.ctx) {
        const char* font = nullptr;
        pdf_annot_default_appearance(lock.ctx, annot->pdfannot, &font, &da->size, &da->n, da->color);
        da->font = DupTempOrNull(font);
    }
    fz_catch(lock.ctx) {
        fz_report_error(lock.ctx);
        ok = false;
    }
    return ok;
}

char* Annotation::DefaultAppearanceFontName() {
    DefaultAppearance da;
    return GetDefaultAppearance(this, &da) ? da.font : nullptr;
}

int Annotation::DefaultAppearanceTextSize() {
    DefaultAppearance da;
    return GetDefaultAppearance(this, &da) ? (int)da.size : 0;
}

u32 Annotation::DefaultAppearanceTextColor() {
    DefaultAppearance da;
    if (!GetDefaultAppearance(this, &da)) {
        return 0;
    }
    fz_context* ctx = engine->CtxForCurrentThread();
    return ArgbFromMupdf(ctx, da.n, da.color);
}

// --- setters

// Runs change(ctx, pdfannot) and pdf_update_annot under the lock; whether
// MuPDF did both without an error. Modify is reported after a failure too:
// MuPDF may have changed the annotation's dictionary before it failed, and
// the document must not be taken for the saved one. Only a caller that
// stores nothing on failure (SetRect) passes reportOnError false.
template <typename Change>
static bool ChangeAnnotation(Annotation* annot, const char* errorLog, Change change, bool reportOnError = true) {
    if (!IsLive(annot)) {
        return false;
    }
    bool ok = true;
    fz_var(ok);
    {
        AnnotLock lock(annot);
        fz_try(lock.ctx) {
            change(lock.ctx, annot->pdfannot);
            pdf_update_annot(lock.ctx, annot->pdfannot);
            // the hit test reads the rectangle: it follows what is drawn (a
            // markup made at a point and given its quad points later was
            // hit all over its page)
            fz_rect bounds = pdf_bound_annot(lock.ctx, annot->pdfannot);
            annot->rect = fz_is_empty_rect(bounds) ? RectF() : ToRectF(bounds);
        }
        fz_catch(lock.ctx) {
            fz_report_error(lock.ctx);
            if (errorLog) {
                logf("%s", errorLog);
            }
            ok = false;
        }
    }
    if (ok || reportOnError) {
        ReportModified(annot);
    }
    return ok;
}

// MuPDF draws an annotation flagged "no rotate" upright on a rotated page,
// turned about the top-left corner of its stored rectangle. The rectangle
// to store for one drawn at r keeps r's size and has that corner at r's
// top-left; storing r itself would draw the annotation off to one side.
// docLock held, inside fz_try
static fz_rect StoredRectDrawnAt(fz_context* ctx, pdf_annot* a, fz_rect r) {
    pdf_page* page = pdf_annot_page(ctx, a);
    if (!page || !(pdf_annot_flags(ctx, a) & PDF_ANNOT_IS_NO_ROTATE)) {
        return r;
    }
    int rotate = pdf_dict_get_inheritable_int(ctx, page->obj, PDF_NAME(Rotate));
    if (rotate % 360 == 0) {
        return r;
    }
    fz_matrix pageCtm;
    pdf_page_transform(ctx, page, nullptr, &pageCtm);
    // the corner in page space is the rectangle's left and top (PDF's y
    // grows upwards)
    fz_point corner = fz_transform_point_xy(r.x0, r.y0, fz_invert_matrix(pageCtm));
    fz_rect stored = fz_make_rect(corner.x, corner.y - (r.y1 - r.y0), corner.x + (r.x1 - r.x0), corner.y);
    return fz_transform_rect(stored, pageCtm);
}

// MuPDF stores the rectangle it is given grown by the room its border
// keeps (RD), and bounds, hits and draws the annotation by what it stored.
// The rectangle to give for a stored one of r is r less that room, so that
// what is stored, and read back, is r (a move keeps the size, a resize gets
// the size dragged). Room wider than r leaves its middle line.
// docLock held, inside fz_try
static fz_rect GivenRectForStored(fz_context* ctx, pdf_annot* a, fz_rect r) {
    pdf_obj* rd = pdf_dict_get(ctx, pdf_annot_obj(ctx, a), PDF_NAME(RD));
    if (!pdf_is_array(ctx, rd)) {
        return r;
    }
    fz_matrix pageCtm;
    pdf_page_transform(ctx, pdf_annot_page(ctx, a), nullptr, &pageCtm);
    fz_rect p = fz_transform_rect(r, fz_invert_matrix(pageCtm));
    p.x0 += pdf_array_get_real(ctx, rd, 0);
    p.y0 += pdf_array_get_real(ctx, rd, 1);
    p.x1 -= pdf_array_get_real(ctx, rd, 2);
    p.y1 -= pdf_array_get_real(ctx, rd, 3);
    if (p.x1 < p.x0) {
        p.x0 = p.x1 = (p.x0 + p.x1) / 2;
    }
    if (p.y1 < p.y0) {
        p.y0 = p.y1 = (p.y0 + p.y1) / 2;
    }
    return fz_transform_rect(p, pageCtm);
}

// Where a line's end point p goes when the rectangle around the line moves
// from cur to r: the same place within it. Putting the ends on r's corners
// would lengthen the line by its border on every move (the rectangle holds
// the border too) and turn a line drawn upwards into one drawn downwards.
static fz_point LinePointMoved(fz_point p, RectF cur, RectF r) {
    float sx = cur.dx > 0 ? r.dx / cur.dx : 1.f;
    float sy = cur.dy > 0 ? r.dy / cur.dy : 1.f;
    return fz_make_point(r.x + (p.x - cur.x) * sx, r.y + (p.y - cur.y) * sy);
}

bool SetRect(Annotation* annot, RectF r) {
    bool isLine = annot && annot->type == PDF_ANNOT_LINE;
    RectF cur = annot ? annot->rect : RectF();
    bool ok = ChangeAnnotation(annot, "SetRect(): pdf_set_annot_rect() or pdf_update_annot() failed\n",
                               [&](fz_context* ctx, pdf_annot* a) {
                                   if (isLine) {
                                       fz_point p0 = fz_make_point(r.x, r.y);
                                       fz_point p1 = fz_make_point(r.x + r.dx, r.y + r.dy);
                                       if (!cur.IsEmpty()) {
                                           fz_point a0, a1;
                                           pdf_annot_line(ctx, a, &a0, &a1);
                                           p0 = LinePointMoved(a0, cur, r);
                                           p1 = LinePointMoved(a1, cur, r);
                                       }
                                       pdf_set_annot_line(ctx, a, p0, p1);
                                   } else {
                                       fz_rect drawn = fz_make_rect(r.x, r.y, r.x + r.dx, r.y + r.dy);
                                       fz_rect stored = StoredRectDrawnAt(ctx, a, drawn);
                                       pdf_set_annot_rect(ctx, a, GivenRectForStored(ctx, a, stored));
                                   }
                               },
                               false);
    if (ok) {
        annot->rect = r;
    }
    ReportIf(!ok && "failed");
    return ok;
}

static bool IsValidQuadding(int q) {
    return q >= 0 && q <= 2;
}

bool SetQuadding(Annotation* annot, int newQuadding) {
    if (ReportIf(!IsValidQuadding(newQuadding)) || Quadding(annot) == newQuadding) {
        return false;
    }
    return ChangeAnnotation(annot, "SetQuadding(): pdf_set_annot_quadding or pdf_update_annot() failed\n",
                            [&](fz_context* ctx, pdf_annot* a) { pdf_set_annot_quadding(ctx, a, newQuadding); });
}

bool SetQuadPointsAsRect(Annotation* annot, const SmallArray<RectF>& rects) {
    int n = std::min(rects.Isize(), kMaxQuadPointRects);
    if (n == 0) {
        return false;
    }
    fz_quad quads[kMaxQuadPointRects];
    for (int i = 0; i < n; i++) {
        const RectF& r = rects[i];
        quads[i] = fz_quad_from_rect(fz_make_rect(r.x, r.y, r.x + r.dx, r.y + r.dy));
    }
    return ChangeAnnotation(annot, "SetQuadPointsAsRect(): mupdf calls failed\n", [&](fz_context* ctx, pdf_annot* a) {
        pdf_clear_annot_quad_points(ctx, a);
        pdf_set_annot_quad_points(ctx, a, n, quads);
    });
}

bool SetContents(Annotation* annot, const char* text) {
    if (ReportIf(!annot)) {
        return false;
    }
    char* current = Contents(annot);
    if (str::Eq(current ? current : "", text ? text : "")) {
        return false;
    }
    return ChangeAnnotation(annot, nullptr,
                            [&](fz_context* ctx, pdf_annot* a) { pdf_set_annot_contents(ctx, a, text); });
}

bool SetIconName(Annotation* annot, const char* name) {
    return ChangeAnnotation(annot, nullptr,
                            [&](fz_context* ctx, pdf_annot* a) { pdf_set_annot_icon_name(ctx, a, name); });
}

bool Annotation::SetLineEndingStart(int style) {
    return ChangeAnnotation(this, nullptr, [&](fz_context* ctx, pdf_annot* a) {
        pdf_set_annot_line_start_style(ctx, a, (enum pdf_line_ending)style);
    });
}

bool Annotation::SetLineEndingEnd(int style) {
    return ChangeAnnotation(this, nullptr, [&](fz_context* ctx, pdf_annot* a) {
        pdf_set_annot_line_end_style(ctx, a, (enum pdf_line_ending)style);
    });
}

bool SetBorderWidth(Annotation* annot, int width) {
    if (ReportIf(!annot)) {
        return false;
    }
    return ChangeAnnotation(annot, "SetBorderWidth: SetBorderWidth() or pdf_update_annot() failed\n",
                            [&](fz_context* ctx, pdf_annot* a) { pdf_set_annot_border_width(ctx, a, (float)width); });
}

bool SetOpacity(Annotation* annot, int newOpacity) {
    ReportIf(newOpacity < 0 || newOpacity > 255);
    newOpacity = std::clamp(newOpacity, 0, 255);
    return ChangeAnnotation(annot, "SetOpacity: pdf_set_annot_opacity() or pdf_update_annot() failed\n",
                            [&](fz_context* ctx, pdf_annot* a) {
                                pdf_set_annot_opacity(ctx, a, (float)newOpacity / 255.f);
                            });
}

bool Annotation::SetColor(u32 c) {
    if (!IsLive(this)) {
        return false;
    }
    float rgb[3];
    ColorToFloatRGB(c, rgb);
    float newAlpha = AlphaOf(c);
    bool read = true;
    fz_var(read);
    bool same = false;
    fz_var(same);
    float opacity = 1.f;
    {
        AnnotLock lock(this);
        fz_try(lock.ctx) {
            float cur[4] = {};
            int n = 0;
            pdf_annot_color(lock.ctx, pdfannot, &n, cur);
            opacity = pdf_annot_opacity(lock.ctx, pdfannot);
            same = c != 0 && n == 3 && cur[0] == rgb[0] && cur[1] == rgb[1] && cur[2] == rgb[2] &&
                   opacity == newAlpha;
        }
        fz_catch(lock.ctx) {
            fz_report_error(lock.ctx);
            read = false;
        }
    }
    if (!read || same) {
        return false;
    }
    return ChangeAnnotation(this, nullptr, [&](fz_context* ctx, pdf_annot* a) {
        if (c == 0) {
            // the colour goes; the opacity stays
            pdf_set_annot_color(ctx, a, 0, rgb);
        } else {
            pdf_set_annot_color(ctx, a, 3, rgb);
            if (opacity != newAlpha) {
                pdf_set_annot_opacity(ctx, a, newAlpha);
            }
        }
    });
}

bool Annotation::SetInteriorColor(u32 c) {
    if (!IsLive(this)) {
        return false;
    }
    float rgb[3];
    ColorToFloatRGB(c, rgb);
    int m = c != 0 ? 3 : 0;
    bool same = false;
    fz_var(same);
    {
        AnnotLock lock(this);
        fz_try(lock.ctx) {
            float cur[4] = {};
            int n = -1;
            pdf_annot_interior_color(lock.ctx, pdfannot, &n, cur);
            same = n == m;
            for (int i = 0; i < m && same; i++) {
                same = cur[i] == rgb[i];
            }
        }
        fz_catch(lock.ctx) {
            fz_report_error(lock.ctx);
            same = false;
        }
    }
    if (same) {
        return false;
    }
    return ChangeAnnotation(this, nullptr,
                            [&](fz_context* ctx, pdf_annot* a) { pdf_set_annot_interior_color(ctx, a, m, rgb); });
}

// sets the default appearance from da (font, size, colour)
static bool SetDefaultAppearance(Annotation* annot, const DefaultAppearance& da) {
    return ChangeAnnotation(annot, nullptr, [&](fz_context* ctx, pdf_annot* a) {
        pdf_set_annot_default_appearance(ctx, a, da.font ? da.font : "Helv", da.size, da.n, da.color);
    });
}

bool SetDefaultAppearanceFontName(Annotation* annot, const char* fontName) {
    DefaultAppearance da;
    if (!GetDefaultAppearance(annot, &da)) {
        return false;
    }
    da.font = (char*)fontName;
    return SetDefaultAppearance(annot, da);
}

bool SetDefaultAppearanceTextSize(Annotation* annot, int textSize) {
    DefaultAppearance da;
    if (!GetDefaultAppearance(annot, &da)) {
        return false;
    }
    da.size = (float)textSize;
    return SetDefaultAppearance(annot, da);
}

bool SetDefaultAppearanceTextColor(Annotation* annot, u32 color) {
    DefaultAppearance da;
    if (!GetDefaultAppearance(annot, &da)) {
        return false;
    }
    ColorToFloatRGB(color, da.color);
    da.n = 3;
    return SetDefaultAppearance(annot, da);
}

bool DeleteAnnotation(Annotation* annot) {
    if (ReportIf(!annot) || !IsLive(annot)) {
        return false;
    }
    bool ok = true;
    {
        AnnotLock lock(annot);
        fz_try(lock.ctx) {
            pdf_page* page = pdf_annot_page(lock.ctx, annot->pdfannot);
            pdf_delete_annot(lock.ctx, page, annot->pdfannot);
        }
        fz_catch(lock.ctx) {
            fz_report_error(lock.ctx);
            logf("failed to delete annotation on page %d\n", annot->pageNo);
            ok = false;
        }
    }
    if (!ok) {
        return false;
    }
    // the page no longer holds it: the engine forgets the object, which is
    // now the caller's
    annot->engine->OnAnnotationChange(annot, AnnotationChange::Remove);
    annot->pdfannot = nullptr;
    return true;
}
