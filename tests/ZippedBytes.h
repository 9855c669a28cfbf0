// A ZIP archive built in memory from named entries, as the bytes of a file:
// for tests that write EPUB, XPS or comic files of their own.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "base/ZipWriter.h"

inline std::string Zipped(const std::vector<std::pair<const char*, std::string>>& entries) {
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    {
        ZipWriter zip(stream);
        for (auto& [name, data] : entries) {
            zip.AddFileData(name, data.data(), data.size());
        }
        zip.WriteEndOfCentralDir();
    }
    STATSTG st{};
    stream->Stat(&st, STATFLAG_NONAME);
    std::string bytes((size_t)st.cbSize.QuadPart, '\0');
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG n = 0;
    stream->Read(bytes.data(), (ULONG)bytes.size(), &n);
    stream->Release();
    return bytes;
}
