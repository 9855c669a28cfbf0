// Bytes in the gzip format, as tools write compressed files, for tests that
// need one (synchronisation files, archives).
#pragma once

#include <zlib.h>

#include <string>

inline std::string GzipForTests(const std::string& s) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound((uLong)s.size()) + 64, '\0');
    z.next_in = (Bytef*)s.data();
    z.avail_in = (uInt)s.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
