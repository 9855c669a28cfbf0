// Drawing a page's recording on several cores at once. The pixmap is cut
// into horizontal bands and each band is drawn by a draw device of its own,
// on a band worker, from the one recording: a display list is only read
// while it runs, and MuPDF's shared caches (glyphs, store) take their own
// locks. A page of many paths spends most of its render walking and filling
// them, so two cores draw it in a little over half the time.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

// Whether a recording is worth drawing in bands, as far as it is known: a
// walk of the recording finds out, and a kept recording keeps the answer.
enum class Banding : int { Unknown = -1, Whole = 0, InBands = 1 };

// the answer for a recording of that many fill and stroke paths, drawing
// images or not
Banding BandingFor(int paths, bool images);

// Draws list through ctm into pix, only what falls in area (the list's
// space), as fz_run_display_list with a draw device over pix would. The
// calling thread draws bands too and returns when all are drawn; an abort
// in cookie (set from any thread) stops every band. A failed band makes the call throw on ctx, as a failed run does.
// ctx's anti-aliasing and line width settings are those of every band.
// The caller holds ctx's family's allocation lock (FZ_LOCK_ALLOC, the
// engine's document lock) for the whole call: the bands stand in for it.
// banding says what is known of list; when it is Unknown and the pixmap
// could be banded, the list is walked and the answer left there.
void DrawListInBands(fz_context* ctx, fz_display_list* list, fz_matrix ctm, fz_pixmap* pix, fz_rect area,
                     fz_cookie* cookie, Banding* banding);

// How many bands DrawListInBands cuts a pixmap of w by h pixels into; 1
// when it draws on the calling thread alone (one core, a small or a very
// large pixmap).
// A recording of fewer than kMinBandedPaths paths or that draws images, or
// one met while the band workers draw another, is drawn alone too.
int BandCountFor(int w, int h);

// The most threads drawing one page, the calling thread included (1: it
// alone). For benchmarks that compare one core's speed; 0 restores the
// default, one a core up to kMaxBandThreads.
void SetBandWorkerLimit(int n);

constexpr int kMaxBandThreads = 4;
// pixmaps smaller than this are drawn at once: waking workers costs more
// than it saves
constexpr int kMinBandedPixels = 128 * 128;
// Bands draw into pixmaps of their own while the page's is alive, up to
// half a page more at once: a larger page (an export at a high resolution)
// is drawn whole rather than risk failing for that memory.
constexpr int kMaxBandedPixels = 16 * 1024 * 1024;
// recordings of fewer paths are drawn whole: their drawing is mostly text or
// quick, and every band would walk the whole recording
constexpr int kMinBandedPaths = 1000;
// a band is never lower than this, so that its walk of the recording (every
// node's box is tested) stays small against its drawing
constexpr int kMinBandHeight = 64;
