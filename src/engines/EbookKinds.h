// Which file kinds are ebooks of each family; kinds compare by pointer.
#pragma once

#include "base/FileKinds.h"

bool IsEpubKind(Kind kind);
bool IsFb2Kind(Kind kind);
bool IsMobiKind(Kind kind);
bool IsPalmDocFileKind(Kind kind);
// any of the four families above
bool IsEbookFileKind(Kind kind);
