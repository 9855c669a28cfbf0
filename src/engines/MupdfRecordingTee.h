// MupdfRecordingTee: one run of a page's contents that both records them
// into a display list and feeds the page's structured text, so that a first
// render reads and interprets the page once instead of recording it and then
// walking the recording again for its text.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

// Every call goes to listDev; calls that can carry text, images or
// shadings, and those that open or close clips, groups, masks and tiles (the
// text device's view of the clip stack), also go to textDev. textDev gets no
// plain path fills or strokes. Neither device is owned: the caller closes
// the tee, which closes both, and drops all three. Throws like any MuPDF
// call.
fz_device* NewRecordingTee(fz_context* ctx, fz_device* listDev, fz_device* textDev);
