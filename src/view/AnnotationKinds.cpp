// Annotation kinds: their display names, which kinds have which properties,
// and the kind each creation command makes.
#include "view/Annotations.h"

// in MuPDF's order, index = AnnotationType
static const char* gAnnotationTypeNames[] = {
    "Text",      "Link",     "Free Text",  "Line",     "Square",      "Circle",          "Polygon",
    "Poly Line", "Highlight", "Underline", "Squiggly", "StrikeOut",   "Redact",          "Stamp",
    "Caret",     "Ink",       "Popup",     "File Attachment", "Sound", "Movie",           "RichMedia",
    "Widget",    "Screen",    "Printer Mark", "Trap Net", "Watermark", "3D",            "Projection",
};
// The name is looked up by index alone, so this catches a name too many or too few, but not two
// names in the wrong order.
static_assert(dimof(gAnnotationTypeNames) == kLastAnnotationType + 1, "one name per kind");

// A negative type, such as the -1 of CmdIdToAnnotationType, quietly gives "Unknown". One above
// kLastAnnotationType is reported and gives null, which a caller has to expect.
const char* AnnotationTypeName(AnnotationType type) {
    if (type < 0) {
        return "Unknown";
    }
    const char* s = type <= kLastAnnotationType ? gAnnotationTypeNames[type] : nullptr;
    ReportIf(!s);
    return s;
}

// Resizing is decided from this list too, so a kind added here also becomes resizeable unless
// IsResizeableAnnotation excludes it.
static const AnnotationType gMoveableKinds[] = {
    PDF_ANNOT_TEXT,  PDF_ANNOT_FREE_TEXT,       PDF_ANNOT_SQUARE, PDF_ANNOT_CIRCLE, PDF_ANNOT_REDACT,
    PDF_ANNOT_STAMP, PDF_ANNOT_CARET,           PDF_ANNOT_POPUP,  PDF_ANNOT_FILE_ATTACHMENT,
    PDF_ANNOT_SOUND, PDF_ANNOT_MOVIE,           PDF_ANNOT_WIDGET, PDF_ANNOT_LINE,
};
static const AnnotationType gInteriorColorKinds[] = {
    PDF_ANNOT_CIRCLE, PDF_ANNOT_LINE, PDF_ANNOT_POLY_LINE, PDF_ANNOT_POLYGON, PDF_ANNOT_SQUARE,
};
static const AnnotationType gBorderKinds[] = {
    PDF_ANNOT_FREE_TEXT, PDF_ANNOT_INK,     PDF_ANNOT_LINE,      PDF_ANNOT_SQUARE,
    PDF_ANNOT_CIRCLE,    PDF_ANNOT_POLYGON, PDF_ANNOT_POLY_LINE,
};
static const AnnotationType gColorKinds[] = {
    PDF_ANNOT_STAMP,     PDF_ANNOT_TEXT,      PDF_ANNOT_FILE_ATTACHMENT, PDF_ANNOT_SOUND,
    PDF_ANNOT_CARET,     PDF_ANNOT_FREE_TEXT, PDF_ANNOT_INK,             PDF_ANNOT_LINE,
    PDF_ANNOT_SQUARE,    PDF_ANNOT_CIRCLE,    PDF_ANNOT_POLYGON,         PDF_ANNOT_POLY_LINE,
    PDF_ANNOT_HIGHLIGHT, PDF_ANNOT_UNDERLINE, PDF_ANNOT_SQUIGGLY,        PDF_ANNOT_STRIKE_OUT,
};

// N is deduced from the array, so a list can grow without a count to keep in step. The order
// within a list does not matter, and -1 is in none of them, so it has no property.
template <size_t N>
static bool IsKindIn(const AnnotationType (&kinds)[N], AnnotationType type) {
    for (AnnotationType k : kinds) {
        if (k == type) {
            return true;
        }
    }
    return false;
}

bool IsMoveableAnnotation(AnnotationType type) {
    return IsKindIn(gMoveableKinds, type);
}

bool IsResizeableAnnotation(AnnotationType type) {
    return type != PDF_ANNOT_TEXT && IsMoveableAnnotation(type);
}

bool HasInteriorColor(AnnotationType type) {
    return IsKindIn(gInteriorColorKinds, type);
}

bool HasBorder(AnnotationType type) {
    return IsKindIn(gBorderKinds, type);
}

bool HasColor(AnnotationType type) {
    return IsKindIn(gColorKinds, type);
}

// The subtraction needs the creation commands to be numbered without gaps in the order of
// AnnotationType: kCmdCreateAnnotFirst + 8 gives 8, the index of "Highlight". Moving or inserting
// a command within the range would make other commands create the wrong kind.
AnnotationType CmdIdToAnnotationType(int cmdId) {
    if (cmdId < kCmdCreateAnnotFirst || cmdId > kCmdCreateAnnotLast) {
        return -1;
    }
    return cmdId - kCmdCreateAnnotFirst;
}
