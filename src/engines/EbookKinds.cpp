/*
 * Sorts file kinds into ebook families; FB2 has two kinds, and the combined test asks the four
 * family tests in turn.
 */
#include "engines/EbookKinds.h"

bool IsEpubKind(Kind kind) {
    return kind == kindFileEpub;
}

bool IsFb2Kind(Kind kind) {
    return kind == kindFileFb2 || kind == kindFileFb2z;
}

bool IsMobiKind(Kind kind) {
    return kind == kindFileMobi;
}

bool IsPalmDocFileKind(Kind kind) {
    return kind == kindFilePalmDoc;
}

bool IsEbookFileKind(Kind kind) {
    return IsEpubKind(kind) || IsFb2Kind(kind) || IsMobiKind(kind) || IsPalmDocFileKind(kind);
}
