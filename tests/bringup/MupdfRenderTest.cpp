// MuPDF, built from Debian's sources with its base-14 fonts and image
// codecs, renders a generated page correctly under Windows.
#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include "../TestFixtures.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Page of the fixture: 400x300 points, rendered at 72 dpi.
struct RenderedPage {
    fz_context* ctx = nullptr;
    fz_pixmap* pix = nullptr;

    explicit RenderedPage(const std::string& path) {
        ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        if (!ctx) {
            return;
        }
        fz_document* doc = nullptr;
        fz_try(ctx) {
            fz_register_document_handlers(ctx);
            doc = fz_open_document(ctx, path.c_str());
            pix = fz_new_pixmap_from_page_number(ctx, doc, 0, fz_identity, fz_device_rgb(ctx), 0);
        }
        fz_always(ctx) {
            fz_drop_document(ctx, doc);
        }
        fz_catch(ctx) {
            pix = nullptr;
        }
    }
    ~RenderedPage() {
        if (ctx) {
            fz_drop_pixmap(ctx, pix);
            fz_drop_context(ctx);
        }
    }

    // y counts from the top of the page image.
    Rgb At(int x, int y) const {
        const unsigned char* p = pix->samples + (size_t)y * pix->stride + (size_t)x * pix->n;
        return {p[0], p[1], p[2]};
    }

    // Dark pixels in a band: text was drawn there when this is large.
    int InkIn(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                Rgb c = At(x, y);
                n += (c.r + c.g + c.b) < 3 * 100;
            }
        }
        return n;
    }
};

TEST(MupdfRender, Base14TextAndImagesRender) {
    RenderedPage page(FixturePath("bringup.pdf"));
    ASSERT_NE(page.ctx, nullptr);
    ASSERT_NE(page.pix, nullptr) << "could not render " << FixturePath("bringup.pdf");
    ASSERT_EQ(page.pix->w, 400);
    ASSERT_EQ(page.pix->h, 300);

    // Text baselines at 250, 210 and 170 points from the bottom (24 pt).
    struct {
        const char* font;
        int baselineFromTop;
    } lines[] = {{"Helvetica", 300 - 250}, {"Times", 300 - 210}, {"Courier", 300 - 170}};
    for (auto& line : lines) {
        int ink = page.InkIn(20, line.baselineFromTop - 18, 200, line.baselineFromTop);
        EXPECT_GT(ink, 150) << line.font << " text left no ink";
    }
    // Between the lines and right of the text there is none.
    EXPECT_EQ(page.InkIn(250, 20, 390, 140), 0);

    // Image centres: JPEG red, JPX green, Flate blue (80x80 at y 20..100 from the bottom).
    struct {
        const char* what;
        int x;
        Rgb want;
    } images[] = {{"JPEG", 60, {255, 0, 0}}, {"JPX", 160, {0, 255, 0}}, {"Flate", 260, {0, 0, 255}}};
    for (auto& img : images) {
        Rgb c = page.At(img.x, 300 - 60);
        EXPECT_NEAR(c.r, img.want.r, 16) << img.what;
        EXPECT_NEAR(c.g, img.want.g, 16) << img.what;
        EXPECT_NEAR(c.b, img.want.b, 16) << img.what;
    }
}

} // namespace
