// The open parameters of a document path ("file.pdf?page=3") and of the
// command line's "-a": page, named destination, search text, attachment.
#pragma once

// The open parameters "page=3&nameddest=x&search=y" (also split at '#' or
// ';' when there is no '&').
struct FileArgs {
    char* origPath = nullptr;
    // the path before the '?'
    char* cleanPath = nullptr;
    int page = 0;
    char* nameddest = nullptr;
    char* search = nullptr;
    int annotatt = 0;
    int attachno = 0;

    FileArgs() = default;
    ~FileArgs();
    FileArgs(const FileArgs&) = delete;
    FileArgs& operator=(const FileArgs&) = delete;
};

void ParseFileArgs(const char* text, FileArgs* args);
// A path with open parameters after its last '?' (never the '?' of a
// "\\?\" long-path prefix): a new record the caller deletes, or null.
FileArgs* ParsePathWithParams(const char* path);
