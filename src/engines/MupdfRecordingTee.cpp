// The list device is called directly, not through fz_fill_path and its
// kin: those wrap each call in a try block, a cost per drawing call that
// shows on pages of very many small paths, and they keep a clip stack that
// the list device never reads. The text device reads its clip stack (for
// shadings it turns into images), so it is called through the wrappers.
#include "engines/MupdfRecordingTee.h"

namespace {

// A MuPDF device that forwards to two others. MuPDF sees only the super part and calls its
// callbacks; each callback below casts back to RecordingTee to find the two targets.
struct RecordingTee {
    // Must stay the first member: the casts between fz_device and RecordingTee rely on both having
    // the same address.
    fz_device super;
    // Both pointers are borrowed: no reference is taken when they are stored and none is dropped
    // here, so the two devices must outlive the tee.
    fz_device* list;
    fz_device* text;
};

// Valid only for a device made by NewRecordingTee; the cast is not checked.
RecordingTee* Tee(fz_device* dev) {
    return (RecordingTee*)dev;
}

fz_device* List(fz_device* dev) {
    return Tee(dev)->list;
}

fz_device* Text(fz_device* dev) {
    return Tee(dev)->text;
}

// Calls the list device's method, which it may lack, with args.
template <typename Method, typename... Args>
void ToList(fz_context* ctx, fz_device* dev, Method fz_device::*method, Args... args) {
    // Method is deduced from the member pointer, so one helper serves callbacks of different
    // signatures. The args must follow the order of the callback's own parameters after the
    // context and the device.
    fz_device* l = List(dev);
    if (l->*method) {
        (l->*method)(ctx, l, args...);
    }
}

// Runs when the caller closes the tee. Each device's own close step runs here, so work a device
// leaves until then is finished only once the tee is closed. Neither device is dropped.
void CloseTee(fz_context* ctx, fz_device* dev) {
    fz_close_device(ctx, List(dev));
    fz_close_device(ctx, Text(dev));
}

// Only the recording needs this call. A fill opens no clip level, so leaving the text device out
// cannot unbalance its clip stack.
void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params cp) {
    ToList(ctx, dev, &fz_device::fill_path, path, evenOdd, ctm, cs, color, alpha, cp);
}

// Goes to the recording alone, for the same reason as FillPath.
void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    ToList(ctx, dev, &fz_device::stroke_path, path, stroke, ctm, cs, color, alpha, cp);
}

// Opens a clip level on both devices, which a later PopClip closes on both. For clip, text, pop,
// the list records three calls while the text device's depth goes 0, 1, 0; a clip kept from the
// text device would leave that pop without a partner.
void ClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect scissor) {
    ToList(ctx, dev, &fz_device::clip_path, path, evenOdd, ctm, scissor);
    fz_clip_path(ctx, Text(dev), path, evenOdd, ctm, scissor);
}

// Opens one clip level, like ClipPath, and needs its own PopClip.
void ClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_rect scissor) {
    ToList(ctx, dev, &fz_device::clip_stroke_path, path, stroke, ctm, scissor);
    fz_clip_stroke_path(ctx, Text(dev), path, stroke, ctm, scissor);
}

// The list comes first, as in the other forwarding methods: if recording throws, the text device
// does not get the call.
void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params cp) {
    ToList(ctx, dev, &fz_device::fill_text, text, ctm, cs, color, alpha, cp);
    fz_fill_text(ctx, Text(dev), text, ctm, cs, color, alpha, cp);
}

void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    ToList(ctx, dev, &fz_device::stroke_text, text, stroke, ctm, cs, color, alpha, cp);
    fz_stroke_text(ctx, Text(dev), text, stroke, ctm, cs, color, alpha, cp);
}

// Counts twice for the text device: as text to extract and as a clip level that PopClip must
// close.
void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    ToList(ctx, dev, &fz_device::clip_text, text, ctm, scissor);
    fz_clip_text(ctx, Text(dev), text, ctm, scissor);
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_rect scissor) {
    ToList(ctx, dev, &fz_device::clip_stroke_text, text, stroke, ctm, scissor);
    fz_clip_stroke_text(ctx, Text(dev), text, stroke, ctm, scissor);
}

// Text that is not painted, such as the hidden text layer of a scanned page. It must reach the
// text device to be found by search or selection, and the list so that a replay delivers it too.
void IgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    ToList(ctx, dev, &fz_device::ignore_text, text, ctm);
    fz_ignore_text(ctx, Text(dev), text, ctm);
}

// The text device may turn the shading into an image bounded by its current clip, so the clips and
// pops before this call must already have been forwarded in order.
void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params cp) {
    ToList(ctx, dev, &fz_device::fill_shade, shade, ctm, alpha, cp);
    fz_fill_shade(ctx, Text(dev), shade, ctm, alpha, cp);
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params cp) {
    ToList(ctx, dev, &fz_device::fill_image, image, ctm, alpha, cp);
    fz_fill_image(ctx, Text(dev), image, ctm, alpha, cp);
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params cp) {
    ToList(ctx, dev, &fz_device::fill_image_mask, image, ctm, cs, color, alpha, cp);
    fz_fill_image_mask(ctx, Text(dev), image, ctm, cs, color, alpha, cp);
}

// Opens a clip level although it takes an image, so it also pairs with a PopClip.
void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
    ToList(ctx, dev, &fz_device::clip_image_mask, image, ctm, scissor);
    fz_clip_image_mask(ctx, Text(dev), image, ctm, scissor);
}

// Closes one level on both devices: the one opened by a Clip method, or the one that a BeginMask
// and EndMask pair leaves active.
void PopClip(fz_context* ctx, fz_device* dev) {
    ToList(ctx, dev, &fz_device::pop_clip);
    fz_pop_clip(ctx, Text(dev));
}

// What is drawn from here until EndMask defines the mask; the clip it makes then lasts until a
// PopClip.
void BeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
               fz_color_params cp) {
    ToList(ctx, dev, &fz_device::begin_mask, area, luminosity, cs, bc, cp);
    fz_begin_mask(ctx, Text(dev), area, luminosity, cs, bc, cp);
}

// The fz_end_mask_tr variant is used because it takes the transfer function, so both devices
// receive the same fn.
void EndMask(fz_context* ctx, fz_device* dev, fz_function* fn) {
    ToList(ctx, dev, &fz_device::end_mask, fn);
    fz_end_mask_tr(ctx, Text(dev), fn);
}

// Groups nest with clips and masks on the text device's stack, so each BeginGroup must be matched
// by an EndGroup in the same nesting order.
void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                int blendmode, float alpha) {
    ToList(ctx, dev, &fz_device::begin_group, area, cs, isolated, knockout, blendmode, alpha);
    fz_begin_group(ctx, Text(dev), area, cs, isolated, knockout, blendmode, alpha);
}

void EndGroup(fz_context* ctx, fz_device* dev) {
    ToList(ctx, dev, &fz_device::end_group);
    fz_end_group(ctx, Text(dev));
}

// The list's answer decides: a tile it already holds is not run again, and
// the text device, which keeps no tiles, is told of the tile either way so
// that its clip stack stays balanced with the end of the tile.
int BeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
              int id) {
    fz_device* l = List(dev);
    // ToList cannot be used because it discards the callback's result. A list device without the
    // callback counts as answering 0, which tells the caller to run the tile's contents.
    int cached = l->begin_tile ? l->begin_tile(ctx, l, area, view, xstep, ystep, ctm, id) : 0;
    // The text device's own answer is ignored: only one answer can go back to the caller, and the
    // list's must win or its recorded tile could lack its contents.
    fz_begin_tile_id(ctx, Text(dev), area, view, xstep, ystep, ctm, id);
    return cached;
}

void EndTile(fz_context* ctx, fz_device* dev) {
    ToList(ctx, dev, &fz_device::end_tile);
    fz_end_tile(ctx, Text(dev));
}

void RenderFlags(fz_context* ctx, fz_device* dev, int set, int clear) {
    ToList(ctx, dev, &fz_device::render_flags, set, clear);
    fz_render_flags(ctx, Text(dev), set, clear);
}

void SetDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
    ToList(ctx, dev, &fz_device::set_default_colorspaces, cs);
    fz_set_default_colorspaces(ctx, Text(dev), cs);
}

// Layer, structure and metatext calls come in begin and end pairs, and both halves go to both
// devices so that their nesting agrees.
void BeginLayer(fz_context* ctx, fz_device* dev, const char* name) {
    ToList(ctx, dev, &fz_device::begin_layer, name);
    fz_begin_layer(ctx, Text(dev), name);
}

void EndLayer(fz_context* ctx, fz_device* dev) {
    ToList(ctx, dev, &fz_device::end_layer);
    fz_end_layer(ctx, Text(dev));
}

void BeginStructure(fz_context* ctx, fz_device* dev, fz_structure standard, const char* raw, int idx) {
    ToList(ctx, dev, &fz_device::begin_structure, standard, raw, idx);
    fz_begin_structure(ctx, Text(dev), standard, raw, idx);
}

void EndStructure(fz_context* ctx, fz_device* dev) {
    ToList(ctx, dev, &fz_device::end_structure);
    fz_end_structure(ctx, Text(dev));
}

// Metatext can carry replacement text such as ActualText, which matters to text extraction as well
// as to a later replay.
void BeginMetatext(fz_context* ctx, fz_device* dev, fz_metatext meta, const char* text) {
    ToList(ctx, dev, &fz_device::begin_metatext, meta, text);
    fz_begin_metatext(ctx, Text(dev), meta, text);
}

void EndMetatext(fz_context* ctx, fz_device* dev) {
    ToList(ctx, dev, &fz_device::end_metatext);
    fz_end_metatext(ctx, Text(dev));
}

} // namespace

// The two devices are stored without taking references. MuPDF skips a callback that is null, so a
// forwarding method that is not installed here drops its calls for both devices without an error.
// A hint bit survives only when both devices set it: 6 and 4 give 4.
fz_device* NewRecordingTee(fz_context* ctx, fz_device* listDev, fz_device* textDev) {
    RecordingTee* tee = fz_new_derived_device(ctx, RecordingTee);
    tee->list = listDev;
    tee->text = textDev;
    // what the interpreter may skip must suit both: the text device asks to
    // be spared nothing the list needs
    tee->super.hints = listDev->hints & textDev->hints;
    tee->super.close_device = CloseTee;
    tee->super.fill_path = FillPath;
    tee->super.stroke_path = StrokePath;
    tee->super.clip_path = ClipPath;
    tee->super.clip_stroke_path = ClipStrokePath;
    tee->super.fill_text = FillText;
    tee->super.stroke_text = StrokeText;
    tee->super.clip_text = ClipText;
    tee->super.clip_stroke_text = ClipStrokeText;
    tee->super.ignore_text = IgnoreText;
    tee->super.fill_shade = FillShade;
    tee->super.fill_image = FillImage;
    tee->super.fill_image_mask = FillImageMask;
    tee->super.clip_image_mask = ClipImageMask;
    tee->super.pop_clip = PopClip;
    tee->super.begin_mask = BeginMask;
    tee->super.end_mask = EndMask;
    tee->super.begin_group = BeginGroup;
    tee->super.end_group = EndGroup;
    tee->super.begin_tile = BeginTile;
    tee->super.end_tile = EndTile;
    tee->super.render_flags = RenderFlags;
    tee->super.set_default_colorspaces = SetDefaultColorspaces;
    tee->super.begin_layer = BeginLayer;
    tee->super.end_layer = EndLayer;
    tee->super.begin_structure = BeginStructure;
    tee->super.end_structure = EndStructure;
    tee->super.begin_metatext = BeginMetatext;
    tee->super.end_metatext = EndMetatext;
    // This is also the address of the whole RecordingTee, which is why Tee can cast it back and
    // why dropping the device frees the complete struct.
    return &tee->super;
}
