/* Our program brings its own JPEG-XR decoder, so the MuPDF library is built
   without MuPDF's "not available" fallback; a plain MuPDF program needs it. */
#include "mupdf/fitz.h"

fz_pixmap *fz_load_jxr(fz_context *ctx, const unsigned char *data, size_t size)
{
	fz_throw(ctx, FZ_ERROR_UNSUPPORTED, "JPEG-XR codec is not available");
}

void fz_load_jxr_info(fz_context *ctx, const unsigned char *data, size_t size, int *wp, int *hp,
	int *xresp, int *yresp, fz_colorspace **cspacep)
{
	fz_throw(ctx, FZ_ERROR_UNSUPPORTED, "JPEG-XR codec is not available");
}
