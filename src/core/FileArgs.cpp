// Open parameters: "page=3&nameddest=chap1&search=word" after "-a" or after
// the last '?' of a document path.
#include "core/FileArgs.h"

#include "base/StrUtil.h"
#include "base/StrVec.h"

FileArgs::~FileArgs() {
    str::Free(origPath);
    str::Free(cleanPath);
    str::Free(nameddest);
    str::Free(search);
}

// the numeric value when it is above 0, else 0
static int PositiveOrZero(const char* s) {
    int n = atoi(s);
    return n > 0 ? n : 0;
}

static void SetParam(FileArgs* args, const char* key, const char* value) {
    if (str::EqI(key, "nameddest")) {
        str::ReplaceWithCopy(&args->nameddest, value);
    } else if (str::EqI(key, "page")) {
        int page = PositiveOrZero(value);
        if (page > 0) {
            args->page = page;
        }
    } else if (str::EqI(key, "search")) {
        if (!str::IsEmpty(value)) {
            str::ReplaceWithCopy(&args->search, value);
        }
    } else if (str::EqI(key, "annotatt")) {
        int n = PositiveOrZero(value);
        if (n > 0) {
            args->annotatt = n;
        }
    } else if (str::EqI(key, "attachno")) {
        int n = PositiveOrZero(value);
        if (n > 0) {
            args->attachno = n;
        }
    }
    // "zoom", "view" and any other key: recognised or not, ignored
}

void ParseFileArgs(const char* text, FileArgs* args) {
    StrVec pieces;
    pieces.Split(text, "&", true);
    if (pieces.Size() == 1) {
        pieces.Reset();
        pieces.Split(text, "#", true);
    }
    if (pieces.Size() == 1) {
        pieces.Reset();
        pieces.Split(text, ";", true);
    }
    for (char* piece : pieces) {
        StrVec parts;
        parts.Split(piece, "=", true);
        if (parts.Size() == 2) {
            SetParam(args, parts.At(0), parts.At(1));
        }
    }
}

// the length of the "\\?\" long-path prefix, whose '?' is no parameter mark
constexpr int kLongPathPrefixQuestionMarkIdx = 2;

FileArgs* ParsePathWithParams(const char* path) {
    const char* q = str::FindCharLast(path, '?');
    if (!q || q - path == kLongPathPrefixQuestionMarkIdx) {
        return nullptr;
    }
    FileArgs* args = new FileArgs();
    args->origPath = str::Dup(path);
    args->cleanPath = str::Dup(path, q - path);
    ParseFileArgs(q + 1, args);
    return args;
}
