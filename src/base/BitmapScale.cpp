/*
 * Shrinks a bitmap by box averaging. The source rectangle is clipped to the bitmap, then cut into
 * one span of source columns per target column and one span of rows per target row. Each target
 * pixel is the rounded mean of the block where its two spans cross. Sources of 8, 24 and 32 bits
 * are read; the result has 24 bits.
 */
#include "base/BitmapScale.h"

#include <math.h>

#include "base/MemUtil.h"

namespace {

// one target column's or row's span of source pixels, [from, to)
struct Span {
    int from = 0;
    int to = 0;
};

// n spans over the source pixels [start, start + length), no span empty
void MakeSpans(Span* spans, int n, double start, double length, int limit) {
    // Length 10 over 4 targets gives a step of 2.5 and the spans [0,2), [2,5), [5,7), [7,10). Each
    // end is computed like the next start, so neighbours meet without a gap.
    double step = length / n;
    for (int i = 0; i < n; i++) {
        int from = (int)floor(start + i * step);
        int to = (int)floor(start + (i + 1) * step);
        from = std::clamp(from, 0, limit - 1);
        // At least one pixel per span keeps the divisor in the averaging loop above zero.
        to = std::clamp(to, from + 1, limit);
        spans[i] = {from, to};
    }
}

// the blue, green and red of pixel x of a source row
inline void ReadPixel(const RenderedBitmap* bmp, const u8* row, int x, u32* b, u32* g, u32* r) {
    if (bmp->bitCount == 8) {
        // An index beyond the colour table falls back to its last entry.
        const RGBQUAD& c = bmp->colors[std::min((int)row[x], bmp->nColors - 1)];
        *b += c.rgbBlue;
        *g += c.rgbGreen;
        *r += c.rgbRed;
        return;
    }
    // A fourth byte, in 32-bit pixels, is stepped over and ignored.
    const u8* p = row + (size_t)x * (bmp->bitCount / 8);
    *b += p[0];
    *g += p[1];
    *r += p[2];
}

} // namespace

RenderedBitmap* ScaleDownPagedBitmap(const RenderedBitmap* bmp, RectF src, Size size) {
    if (!bmp || !bmp->bits || size.dx <= 0 || size.dy <= 0) {
        return nullptr;
    }
    if (bmp->bitCount == 8 ? (!bmp->colors || bmp->nColors <= 0) : (bmp->bitCount != 24 && bmp->bitCount != 32)) {
        return nullptr;
    }
    Size from = bmp->size;
    RectF clipped = src.Intersect(RectF(0, 0, (float)from.dx, (float)from.dy));
    // a source narrower than the target would be enlarged: that is a
    // render's job, not a scale's
    if (clipped.dx < 1 || clipped.dy < 1 || size.dx > clipped.dx + 1 || size.dy > clipped.dy + 1) {
        return nullptr;
    }
    RenderedBitmap* res = NewPagedBitmap(size, 24);
    if (!res) {
        return nullptr;
    }
    // One block holds both span arrays, columns first, so the single free of cols releases the
    // rows too.
    Span* cols = AllocArray<Span>(size.dx + size.dy);
    if (!cols) {
        delete res;
        return nullptr;
    }
    Span* rows = cols + size.dx;
    MakeSpans(cols, size.dx, clipped.x, clipped.dx, from.dx);
    MakeSpans(rows, size.dy, clipped.y, clipped.dy, from.dy);
    size_t srcStride = PagedBitmapStride(from.dx, bmp->bitCount);
    size_t dstStride = PagedBitmapStride(size.dx, 24);
    for (int y = 0; y < size.dy; y++) {
        u8* dst = res->bits + (size_t)y * dstStride;
        for (int x = 0; x < size.dx; x++, dst += 3) {
            u32 b = 0, g = 0, r = 0;
            for (int sy = rows[y].from; sy < rows[y].to; sy++) {
                const u8* row = bmp->bits + (size_t)sy * srcStride;
                for (int sx = cols[x].from; sx < cols[x].to; sx++) {
                    ReadPixel(bmp, row, sx, &b, &g, &r);
                }
            }
            u32 n = (u32)(rows[y].to - rows[y].from) * (u32)(cols[x].to - cols[x].from);
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
            dst[0] = (u8)((b + n / 2) / n);
            dst[1] = (u8)((g + n / 2) / n);
            dst[2] = (u8)((r + n / 2) / n);
        }
    }
    free(cols);
    return res;
}
