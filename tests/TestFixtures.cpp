/*
 * Builds fixture paths from the environment and reads files whole, both readers handing their
 * newly opened stream to one helper that closes it.
 */
#include "TestFixtures.h"

#include <cstdio>
#include <cstdlib>

std::string FixturePath(const char* name) {
    const char* dir = getenv("TESSARY_FIXTURES");
    if (!dir || !*dir) {
        return {};
    }
    std::string path = dir;
    // Under Wine a Unix path is reached through drive Z:.
    if (path[0] == '/') {
        path = "Z:" + path;
    }
    path += "/";
    path += name;
    // With folder "/b/fx" and name "a.pdf", "Z:/b/fx/a.pdf" becomes "Z:\b\fx\a.pdf".
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

// the rest of an open file; closes it
static std::string ReadAndClose(FILE* f) {
    // A failed open arrives here as null, so callers need no check.
    if (!f) {
        return {};
    }
    std::string data;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        // The explicit length keeps zero bytes in binary files.
        data.append(buf, n);
    }
    fclose(f);
    return data;
}

std::string ReadFixture(const char* name) {
    std::string path = FixturePath(name);
    return path.empty() ? std::string() : ReadAndClose(fopen(path.c_str(), "rb"));
}

std::string ReadWholeFile(const wchar_t* path) {
    return ReadAndClose(_wfopen(path, L"rb"));
}
