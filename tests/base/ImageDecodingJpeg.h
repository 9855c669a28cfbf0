// Large JPEGs made in memory for the decoding, engine and window tests: the
// left half red, the right half blue, so that a reduced or scaled view still
// shows where each half went.
#pragma once

#include <atomic>
#include <string>

#include "base/ImageDecoding.h"

extern "C" {
#include <mupdf/fitz.h>
}

// the bytes of a w x h RGB JPEG, empty when MuPDF cannot make it
inline std::string MakeHalvesJpeg(int w, int h) {
    fz_context* ctx = NewMupdfContext(0);
    if (!ctx) {
        return {};
    }
    std::string res;
    fz_pixmap* volatile pix = nullptr;
    fz_buffer* volatile buf = nullptr;
    fz_try(ctx) {
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, 0);
        for (int y = 0; y < h; y++) {
            unsigned char* row = pix->samples + (size_t)y * (size_t)pix->stride;
            for (int x = 0; x < w; x++) {
                bool left = x < w / 2;
                row[x * 3] = left ? 255 : 0;
                row[x * 3 + 1] = 0;
                row[x * 3 + 2] = left ? 0 : 255;
            }
        }
        buf = fz_new_buffer_from_pixmap_as_jpeg(ctx, pix, fz_default_color_params, 90, 0);
        unsigned char* data = nullptr;
        size_t len = fz_buffer_storage(ctx, buf, &data);
        res.assign((const char*)data, len);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        res.clear();
    }
    FreeMupdfContext(ctx);
    return res;
}

// Records every JPEG decode while alive (one at a time in a test program);
// the decodes may run on any thread.
struct JpegDecodeWatch {
    static inline std::atomic<int> count{0};
    // the least reduction asked for, and the most pixels decoded at once
    static inline std::atomic<int> leastReduction{100};
    static inline std::atomic<i64> mostPixels{0};
    JpegDecodeWatch() {
        count = 0;
        leastReduction = 100;
        mostPixels = 0;
        gJpegDecodeHook = [](int reduction, Size decoded) {
            count++;
            int least = leastReduction;
            while (reduction < least && !leastReduction.compare_exchange_weak(least, reduction)) {
            }
            i64 pixels = (i64)decoded.dx * (i64)decoded.dy;
            i64 most = mostPixels;
            while (pixels > most && !mostPixels.compare_exchange_weak(most, pixels)) {
            }
        };
    }
    ~JpegDecodeWatch() {
        gJpegDecodeHook = nullptr;
    }
};
