// Running the dialog templates of the executable's resources: unchanged when
// the UI is left-to-right at the system font size, else from a copy that is
// mirrored and/or set to the UI font size. UI thread.
#pragma once

#include "base/BaseUtil.h"
#include "base/ByteSlice.h"

// Runs template templateId modally over parent; the dialog's result, or 0 or
// -1 when it could not be created (callers treat anything but IDOK as
// Cancel).
INT_PTR CreateDialogBox(int templateId, HWND parent, DLGPROC proc, LPARAM param);

// Tests (and a program that must never block) put a runner of their own in
// place of the modal loop; null runs the dialog for real.
using DialogBoxRunner = INT_PTR (*)(int templateId, HWND parent, DLGPROC proc, LPARAM param);
extern DialogBoxRunner gDialogBoxRunner;

// A heap copy of the template's bytes, or an empty slice (reported) when the
// resource is missing, cannot be loaded or is empty.
ByteSlice LoadDialogTemplate(int templateId);

// Template edits in place; each checks every field it walks against size and
// changes nothing (false) when the template does not hold what it should.
// Sets WS_EX_LAYOUTRTL (DLGTEMPLATE or DLGTEMPLATEEX).
bool SetDialogTemplateRtl(u8* tpl, size_t size);
// Replaces the font point size of a DLGTEMPLATEEX with DS_SETFONT or
// DS_SHELLFONT.
bool SetDialogTemplateFontSize(u8* tpl, size_t size, int pointSize);
// Edits a template copy for the UI: mirrored with rtl, its font set to
// pointSize unless that is 0. False when the copy cannot be edited; the
// dialog then runs from the unchanged template.
bool PrepareDialogTemplate(u8* tpl, size_t size, bool rtl, int pointSize);
// the point size of a DLGTEMPLATEEX's font, or -1
int GetDialogTemplateFontSize(const u8* tpl, size_t size);

// the point size dialogs get for a UI font of pixelSize pixels
inline int DialogPointSizeForUiFont(int pixelSize) {
    return pixelSize * 72 / 96;
}
