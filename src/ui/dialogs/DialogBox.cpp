// The dialog templates are DLGTEMPLATEEX records of variable length: the
// menu, class and title fields before the font are strings or ordinals whose
// size is only known by reading them, so every step checks the resource's
// size before reading on.
#include "ui/dialogs/DialogBox.h"

#include "core/Translations.h"
#include "core/UiFonts.h"
#include "base/ByteSlice.h"
#include "base/Log.h"
#include "base/WinUtil.h"

DialogBoxRunner gDialogBoxRunner = nullptr;

namespace {

// DLGTEMPLATEEX: dlgVer, signature, helpID, exStyle, style, cDlgItems, x,
// y, cx, cy, then the variable fields
constexpr size_t kExOffsetExStyle = 8;
constexpr size_t kExOffsetStyle = 12;
constexpr size_t kExFixedSize = 26;
// DLGTEMPLATE: style, exStyle, ...
constexpr size_t kOffsetExStyle = 4;
constexpr size_t kFixedSize = 18;

WORD ReadWord(const u8* p) {
    WORD w;
    memcpy(&w, p, sizeof(w));
    return w;
}

DWORD ReadDword(const u8* p) {
    DWORD d;
    memcpy(&d, p, sizeof(d));
    return d;
}

void WriteDword(u8* p, DWORD d) {
    memcpy(p, &d, sizeof(d));
}

bool IsDlgTemplateEx(const u8* tpl, size_t size) {
    return tpl && size >= kExFixedSize && ReadWord(tpl) == 1 && ReadWord(tpl + 2) == 0xFFFF;
}

bool HasDlgTemplateExFont(const u8* tpl) {
    DWORD style = ReadDword(tpl + kExOffsetStyle);
    return (style & DS_SETFONT) || (style & DS_SHELLFONT) == DS_SHELLFONT;
}

// moves *off past one sz_Or_Ord field: 0 (none), 0xFFFF + ordinal, or a
// zero-ended UTF-16 string; false when it runs past size
bool SkipSzOrOrd(const u8* tpl, size_t size, size_t* off) {
    if (*off + 2 > size) {
        return false;
    }
    WORD first = ReadWord(tpl + *off);
    if (first == 0) {
        *off += 2;
        return true;
    }
    if (first == 0xFFFF) {
        *off += 4;
        return *off <= size;
    }
    while (*off + 2 <= size) {
        WORD c = ReadWord(tpl + *off);
        *off += 2;
        if (c == 0) {
            return true;
        }
    }
    return false;
}

// the offset of the font's point size, or 0 when the template has none or
// is malformed
size_t FontSizeOffset(const u8* tpl, size_t size) {
    if (!IsDlgTemplateEx(tpl, size) || !HasDlgTemplateExFont(tpl)) {
        return 0;
    }
    size_t off = kExFixedSize;
    // menu, window class, title
    for (int i = 0; i < 3; i++) {
        if (!SkipSzOrOrd(tpl, size, &off)) {
            return 0;
        }
    }
    return off + 2 <= size ? off : 0;
}

bool IsUiRtl() {
    return IsCurrLangRtl();
}

} // namespace

bool SetDialogTemplateRtl(u8* tpl, size_t size) {
    if (IsDlgTemplateEx(tpl, size)) {
        WriteDword(tpl + kExOffsetExStyle, ReadDword(tpl + kExOffsetExStyle) | WS_EX_LAYOUTRTL);
        return true;
    }
    if (!tpl || size < kFixedSize) {
        return false;
    }
    WriteDword(tpl + kOffsetExStyle, ReadDword(tpl + kOffsetExStyle) | WS_EX_LAYOUTRTL);
    return true;
}

int GetDialogTemplateFontSize(const u8* tpl, size_t size) {
    size_t off = FontSizeOffset(tpl, size);
    return off ? ReadWord(tpl + off) : -1;
}

bool SetDialogTemplateFontSize(u8* tpl, size_t size, int pointSize) {
    if (ReportIf(!IsDlgTemplateEx(tpl, size))) {
        return false;
    }
    if (ReportIf(!HasDlgTemplateExFont(tpl))) {
        return false;
    }
    size_t off = FontSizeOffset(tpl, size);
    if (!off) {
        logf("SetDialogTemplateFontSize: the template's fields run past its %d bytes\n", (int)size);
        return false;
    }
    WORD w = (WORD)pointSize;
    memcpy(tpl + off, &w, sizeof(w));
    return true;
}

bool PrepareDialogTemplate(u8* tpl, size_t size, bool rtl, int pointSize) {
    if (rtl && !SetDialogTemplateRtl(tpl, size)) {
        return false;
    }
    return pointSize == 0 || SetDialogTemplateFontSize(tpl, size, pointSize);
}

ByteSlice LoadDialogTemplate(int templateId) {
    HINSTANCE inst = GetInstance();
    HRSRC dialogRC = FindResourceW(inst, MAKEINTRESOURCEW(templateId), RT_DIALOG);
    if (ReportIf(!dialogRC)) {
        return {};
    }
    HGLOBAL res = LoadResource(inst, dialogRC);
    const void* dlgTemplate = res ? LockResource(res) : nullptr;
    if (ReportIf(!dlgTemplate)) {
        return {};
    }
    DWORD size = SizeofResource(inst, dialogRC);
    if (ReportIf(size == 0)) {
        return {};
    }
    u8* copy = (u8*)malloc(size);
    if (!copy) {
        return {};
    }
    memcpy(copy, dlgTemplate, size);
    return {copy, size};
}

INT_PTR CreateDialogBox(int templateId, HWND parent, DLGPROC proc, LPARAM param) {
    if (gDialogBoxRunner) {
        return gDialogBoxRunner(templateId, parent, proc, param);
    }
    bool rtl = IsUiRtl();
    bool defaultFont = IsDefaultUiFontSize();
    HINSTANCE inst = GetInstance();
    if (!rtl && defaultFont) {
        return DialogBoxParamW(inst, MAKEINTRESOURCEW(templateId), parent, proc, param);
    }
    ByteSlice tpl = LoadDialogTemplate(templateId);
    if (!tpl.d) {
        return -1;
    }
    int pointSize = defaultFont ? 0 : DialogPointSizeForUiFont(GetUiFontSize());
    INT_PTR res;
    if (PrepareDialogTemplate(tpl.d, tpl.size, rtl, pointSize)) {
        res = DialogBoxIndirectParamW(inst, (DLGTEMPLATE*)tpl.d, parent, proc, param);
    } else {
        // a template this code cannot edit still shows, as it was made
        res = DialogBoxParamW(inst, MAKEINTRESOURCEW(templateId), parent, proc, param);
    }
    free(tpl.d);
    return res;
}
