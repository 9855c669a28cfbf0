// Helpers of the ebook document tests: a recorder of table-of-contents
// entries, slices as strings, and ZIP archives built in memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/ByteSlice.h"
#include "base/ZipWriter.h"
#include "engines/EbookTocVisitor.h"

// entries as "name|url|level", a null url as "(null)"
struct TocEntries : EbookTocVisitor {
    std::vector<std::string> entries;
    void Visit(const char* name, const char* url, int level) override {
        entries.push_back(std::string(name) + "|" + (url ? url : "(null)") + "|" + std::to_string(level));
    }
};

inline std::string AsString(const ByteSlice& d) {
    return d.d ? std::string((const char*)d.d, d.size) : std::string();
}

// a slice the callee frees, as a string; frees it
inline std::string TakeString(ByteSlice d) {
    std::string s = AsString(d);
    free(d.d);
    return s;
}

inline size_t CountOf(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + 1)) {
        n++;
    }
    return n;
}

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// a stream (one reference, the caller's) positioned at the start of a ZIP
// holding the entries
inline IStream* ZipStream(const ZipEntries& entries) {
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    {
        ZipWriter zip(stream);
        for (const auto& e : entries) {
            zip.AddFileData(e.first.c_str(), e.second.data(), e.second.size());
        }
        zip.WriteEndOfCentralDir();
    }
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}
