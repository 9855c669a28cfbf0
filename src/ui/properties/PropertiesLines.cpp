// The lines of the properties window: what the controller and the engine
// tell about a document, formatted for the user's locale.
#include "ui/properties/Properties.h"

#include "core/FileHelpers.h"
#include "core/Translations.h"
#include "ui/ViewerUi.h"
#include "base/File.h"
#include "base/NumberFormat.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "engines/EngineBase.h"
#include "view/DisplayModel.h"
#include "view/DocController.h"
#include "ui/print/PrinterInfo.h"

#include <cstdio>

namespace {

// Turns what a controller and its engine report about a document into the label and value lines of
// the properties window. CollectProperties runs the helpers one after another, and the order of
// its calls is the order in which the lines are shown and copied. The helpers hand their text to
// PropertiesLayout::AddProperty, which drops null and empty values, so a fact that is absent or
// does not parse gives no line. Dates pass through a parser chosen by engine, a calendar check and
// then the user's locale.
struct PropertyLabel {
    DocumentProperty prop;
    const char* label;
};

const PropertyLabel kPropertyLabels[] = {
    {kPropTitle, "Title:"},          {kPropSubject, "Subject:"},          {kPropAuthor, "Author:"},
    {kPropCopyright, "Copyright:"},  {kPropCreatorApp, "Application:"},  {kPropPdfProducer, "PDF Producer:"},
    {kPropPdfVersion, "PDF Version:"},
};

const char* LabelFor(DocumentProperty prop) {
    for (const PropertyLabel& l : kPropertyLabels) {
        if (str::Eq(l.prop, prop)) {
            return GetTranslation(l.label);
        }
    }
    const char* s = nullptr;
    ReportIf(!s);
    return "";
}

void AddControllerProperty(PropertiesLayout* layout, DocController* ctrl, DocumentProperty prop) {
    char* value = ctrl->GetProperty(prop);
    layout->AddProperty(LabelFor(prop), value);
    str::Free(value);
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// the fields name a real moment (documents carry whatever their makers wrote)
bool IsValidDate(const SYSTEMTIME& st) {
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The year range is the one SYSTEMTIME allows. The month is checked here, before it is used as
    // an index into the table.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12) {
        return false;
    }
    // February 2024 gets 28 + 1 = 29 days; 1900 divides by 100 but not by 400, so its February
    // keeps 28 and the 29th is rejected.
    int days = kDaysInMonth[st.wMonth - 1] + (st.wMonth == 2 && IsLeapYear(st.wYear) ? 1 : 0);
    return st.wDay >= 1 && st.wDay <= days && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60;
}

// n is the number of fields sscanf filled, wanted the number the format must have. st may be
// overwritten even when the result is false, so its contents count only on true.
bool SetDate(SYSTEMTIME* st, int n, int wanted, const int* f) {
    if (n < wanted) {
        return false;
    }
    *st = {};
    st->wYear = (WORD)f[0];
    st->wMonth = (WORD)f[1];
    st->wDay = (WORD)f[2];
    st->wHour = (WORD)f[3];
    st->wMinute = (WORD)f[4];
    st->wSecond = (WORD)f[5];
    for (int i = 0; i < 6; i++) {
        // The %d conversions also read a sign, so a malformed date can yield a negative field.
        if (f[i] < 0) {
            return false;
        }
    }
    return IsValidDate(*st);
}

void AddDateProperty(PropertiesLayout* layout, DocController* ctrl, DocumentProperty prop, const char* label,
                     bool isPdf) {
    char* value = ctrl->GetProperty(prop);
    layout->AddProperty(GetTranslation(label), value ? FormatDocumentDateTemp(value, isPdf) : nullptr);
    str::Free(value);
}

// The property is a comma-separated list of keywords: "linearized,PDFA1" gives "Yes" for Fast Web
// View and "PDF/A (ISO 19005)" as the optimizations.
void AddFileStructure(PropertiesLayout* layout, DocController* ctrl, const char* path) {
    char* fstruct = ctrl->GetProperty(kPropPdfFileStructure);
    if (str::IsEmpty(fstruct)) {
        // Without keywords, only a path ending in .pdf gets a line, so that other formats are not
        // described by a PDF feature.
        if (path && str::EndsWithI(path, ".pdf")) {
            layout->AddProperty(GetTranslation("Fast Web View:"), GetTranslation("No"));
        }
        str::Free(fstruct);
        return;
    }
    StrVec parts;
    parts.Split(fstruct, ",", true);
    const char* webView = parts.Contains("linearized") ? GetTranslation("Yes") : GetTranslation("No");
    layout->AddProperty(GetTranslation("Fast Web View:"), webView);
    StrVec opts;
    if (parts.Contains("tagged")) {
        opts.Append(GetTranslation("Tagged PDF"));
    }
    if (parts.Contains("PDFX")) {
        opts.Append("PDF/X (ISO 15930)");
    }
    if (parts.Contains("PDFA1")) {
        opts.Append("PDF/A (ISO 19005)");
    }
    if (parts.Contains("PDFE1")) {
        opts.Append("PDF/E (ISO 24517)");
    }
    layout->AddProperty(GetTranslation("PDF Optimizations:"), opts.JoinTemp(", "));
    str::Free(fstruct);
}

// Size in bytes, or -1 when it cannot be found. If the path gives no size, the data held by the
// engine is measured instead, and the buffer it returns is freed here.
i64 DocumentFileSize(const char* path, DisplayModel* dm) {
    i64 size = path ? file::GetSize(path) : -1;
    if (size < 0 && dm && dm->GetEngine()) {
        ByteSlice data = dm->GetEngine()->GetFileData();
        size = data.d ? (i64)data.size : -1;
        free(data.d);
    }
    return size;
}

void AddPageSize(PropertiesLayout* layout, DisplayModel* dm) {
    EngineBase* engine = dm->GetEngine();
    int pageNo = dm->CurrentPageNo();
    if (!engine || pageNo < 1) {
        return;
    }
    RectF media = engine->PageMediabox(pageNo);
    // A zoom of 1 / DPI turns the engine's units into inches: at 72 DPI a page 612 units wide
    // becomes 8.5. The view's rotation is applied too, so a quarter turn swaps width and height in
    // the line.
    RectF r = engine->Transform(media, pageNo, 1.0f / engine->GetFileDPI(), dm->GetRotation());
    char* text = FormatPageSizeTemp(r.dx, r.dy, !IsMeasurementUS());
    if (IsCurrLangRtl()) {
        // keeps "21 x 29.7 cm" in reading order inside a mirrored window
        text = str::FormatTemp("\xE2\x80\xAA%s\xE2\x80\xAC", text);
    }
    layout->AddProperty(GetTranslation("Page Size:"), text);
}

void AddDeniedPermissions(PropertiesLayout* layout, DisplayModel* dm) {
    EngineBase* engine = dm->GetEngine();
    if (!engine) {
        return;
    }
    StrVec denied;
    if (!engine->AllowsPrinting()) {
        denied.Append(GetTranslation("printing document"));
    }
    if (!engine->AllowsCopyingText()) {
        denied.Append(GetTranslation("copying text"));
    }
    layout->AddProperty(GetTranslation("Denied Permissions:"), denied.JoinTemp(", "));
}

} // namespace

// The field widths cut up the run of digits: "D:20240131120500" reads as 2024, 1, 31, 12, 5, 0.
// What follows the seconds, such as a zone offset, is ignored, so the time is shown as the
// document states it. "D:20240131" fills three fields and is rejected.
bool ParsePdfDate(const char* s, SYSTEMTIME* st) {
    if (!s) {
        return false;
    }
    if (str::StartsWith(s, "D:")) {
        s += 2;
    }
    int f[6] = {-1, -1, -1, -1, -1, -1};
    int n = sscanf(s, "%4d%2d%2d%2d%2d%2d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    return SetDate(st, n, 6, f);
}

bool ParseXpsDate(const char* s, SYSTEMTIME* st) {
    if (!s) {
        return false;
    }
    // The time starts at 0 because a date alone is enough here.
    int f[6] = {-1, -1, -1, 0, 0, 0};
    int n = sscanf(s, "%4d-%2d-%2d", &f[0], &f[1], &f[2]);
    if (n == 3) {
        const char* t = strchr(s, 'T');
        // An incomplete time is dropped as a whole: "T12:30" fills two fields, so all three go
        // back to 0 and the date stands alone. sscanf does not count the Z, so a time with another
        // suffix is accepted unchanged.
        if (t && sscanf(t, "T%2d:%2d:%2dZ", &f[3], &f[4], &f[5]) != 3) {
            f[3] = f[4] = f[5] = 0;
        }
    }
    return SetDate(st, n, 3, f);
}

// the date of an image's EXIF data: "YYYY:MM:DD HH:MM:SS"
static bool ParseExifDate(const char* s, SYSTEMTIME* st) {
    if (!s) {
        return false;
    }
    int f[6] = {-1, -1, -1, -1, -1, -1};
    int n = sscanf(s, "%4d:%2d:%2d %2d:%2d:%2d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    return n == 6 && SetDate(st, n, 6, f);
}

char* FormatDocumentDateTemp(const char* date, bool isPdfDate) {
    SYSTEMTIME st{};
    // The two formats tried outside PDF differ in their separators: on "2024:01:31 10:00:00" the
    // XPS pattern stops after the year, and the EXIF one is tried next.
    bool ok = isPdfDate ? ParsePdfDate(date, &st) : ParseXpsDate(date, &st) || ParseExifDate(date, &st);
    if (!ok) {
        return nullptr;
    }
    WCHAR buf[128] = {};
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, dimof(buf))) {
        return nullptr;
    }
    char* res = ToUtf8Temp(buf);
    // Midnight stands for no time given, as ParseXpsDate leaves it for a bare date. If the time
    // cannot be formatted, the date is returned alone.
    if (st.wHour || st.wMinute || st.wSecond) {
        WCHAR tbuf[64] = {};
        if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, tbuf, dimof(tbuf))) {
            res = str::FormatTemp("%s %s", res, ToUtf8Temp(tbuf));
        }
    }
    return res;
}

char* FormatPageSizeTemp(float dxInch, float dyInch, bool metric) {
    const char* paper = "";
    switch (GetPaperKind(dxInch, dyInch)) {
        case PaperFormat::A2: paper = " (A2)"; break;
        case PaperFormat::A3: paper = " (A3)"; break;
        case PaperFormat::A4: paper = " (A4)"; break;
        case PaperFormat::A5: paper = " (A5)"; break;
        case PaperFormat::A6: paper = " (A6)"; break;
        case PaperFormat::Letter: paper = " (Letter)"; break;
        case PaperFormat::Legal: paper = " (Legal)"; break;
        case PaperFormat::Tabloid: paper = " (Tabloid)"; break;
        case PaperFormat::Statement: paper = " (Statement)"; break;
        default: break;
    }
    // The paper name was matched on inches above; only the numbers shown are converted.
    double sides[2] = {dxInch, dyInch};
    const char* unit = "in";
    if (metric) {
        sides[0] *= 2.54;
        sides[1] *= 2.54;
        unit = "cm";
    }
    // 20.99 cm is an A4 side measured with a rounding error: show 21
    for (double& side : sides) {
        // 20.995 * 100 cut to an integer is 2099, which ends in 99, so the side becomes 21.005;
        // 20.5 gives 2050 and stays.
        if ((int)(side * 100) % 100 == 99) {
            side += 0.01;
        }
    }
    char* dx = str::FormatFloatWithThousandSepTemp(sides[0]);
    char* dy = str::FormatFloatWithThousandSepTemp(sides[1]);
    return str::FormatTemp("%s x %s %s%s", dx, dy, unit, paper);
}

void CollectProperties(PropertiesLayout* layout, DocController* ctrl, bool extended) {
    // dm may be null; the lines that need a page or an engine are then skipped.
    DisplayModel* dm = ctrl->AsFixed();
    // A plugin shows its URL in place of the path, while the size below is still read from the
    // controller's own file.
    const char* path = gPluginURL ? gPluginURL : ctrl->FilePath();
    layout->AddProperty(GetTranslation("File:"), path ? path : "unknown", true);

    i64 size = DocumentFileSize(ctrl->FilePath(), dm);
    if (size >= 0) {
        layout->AddProperty(GetTranslation("File Size:"), FormatFileSize(size));
    }
    for (DocumentProperty prop : {kPropTitle, kPropSubject, kPropAuthor, kPropCopyright}) {
        AddControllerProperty(layout, ctrl, prop);
    }
    // Documents of other engines, and those without a DisplayModel, go to the XPS and EXIF
    // parsers.
    bool isPdf = dm && dm->GetEngineKind() == kindEngineMupdf;
    AddDateProperty(layout, ctrl, kPropCreationDate, "Created:", isPdf);
    AddDateProperty(layout, ctrl, kPropModificationDate, "Modified:", isPdf);
    for (DocumentProperty prop : {kPropCreatorApp, kPropPdfProducer, kPropPdfVersion}) {
        AddControllerProperty(layout, ctrl, prop);
    }
    AddFileStructure(layout, ctrl, path);
    layout->AddProperty(GetTranslation("Number of Pages:"), str::FormatTemp("%d", ctrl->PageCount()));
    if (dm) {
        AddPageSize(layout, dm);
        AddDeniedPermissions(layout, dm);
    }
    if (extended) {
        char* fonts = ctrl->GetProperty(kPropFontList);
        if (!str::IsEmpty(fonts)) {
            // A blank line before the fonts; its value is a space because an empty one would be
            // dropped.
            layout->AddProperty(" ", " ");
            // ShowExtendedProperties recognises a window that already lists fonts by this label,
            // so both must use the same text.
            layout->AddProperty(GetTranslation("Fonts:"), fonts);
        }
        str::Free(fonts);
    }
}
