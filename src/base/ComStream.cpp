/*
 * Copies bytes between memory and COM streams, asks MLang for a text's code page and fills string
 * VARIANTs. Streams are read by DataFromStream, which sizes its block from Stat and reads from the
 * stream's start; GetStreamOrFileData prefers a stream over a path. A partial read or write counts
 * as a failure.
 */
#include "base/ComStream.h"

#include <mlang.h>

#include "base/File.h"
#include "base/WinDeclarations.h"

// a stream must fit one allocation with its 3 zero bytes and a 32-bit Read
constexpr u64 kMaxStreamDataSize = 0xFFFFFFFCull;
// Enough to end the data as WCHAR text even at an odd size: after 5 bytes, offsets 6 and 7 form a
// zero WCHAR.
constexpr size_t kStreamZeroPadding = 3;
// IStream::Write takes a 32-bit count
constexpr u64 kMaxStreamWriteChunk = 0xFFFFFFFFull;
// DetectInputCodepage takes an int length
constexpr size_t kMaxDetectTextLen = INT_MAX;

IStream* CreateStreamFromData(const ByteSlice& data) {
    if (!data.d || data.size == 0 || data.size > kMaxStreamWriteChunk) {
        return nullptr;
    }
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        return nullptr;
    }
    ULONG written = 0;
    HRESULT hr = stream->Write(data.d, (ULONG)data.size, &written);
    if (FAILED(hr) || written != data.size) {
        stream->Release();
        return nullptr;
    }
    LARGE_INTEGER zero{};
    // The write left the position at the end, where a reader would get nothing.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

static ByteSlice DataFromStream(IStream* stream, HRESULT& hr) {
    if (!stream) {
        hr = E_INVALIDARG;
        return {};
    }
    STATSTG stat{};
    // STATFLAG_NONAME leaves out the stream's name, which would otherwise have to be freed with
    // CoTaskMemFree.
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) {
        return {};
    }
    u64 size = stat.cbSize.QuadPart;
    if (size > kMaxStreamDataSize) {
        hr = E_OUTOFMEMORY;
        return {};
    }
    // The size check above keeps this sum from wrapping even where size_t has 32 bits; calloc
    // supplies the zero bytes.
    u8* data = (u8*)calloc((size_t)size + kStreamZeroPadding, 1);
    if (!data) {
        hr = E_OUTOFMEMORY;
        return {};
    }
    LARGE_INTEGER zero{};
    // Reads from the start wherever the caller left the position, which is not put back
    // afterwards.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    hr = stream->Read(data, (ULONG)size, &read);
    if (FAILED(hr) || read != size) {
        free(data);
        return {};
    }
    hr = S_OK;
    return ByteSlice(data, (size_t)size);
}

ByteSlice GetDataFromStream(IStream* stream, HRESULT* resOpt) {
    HRESULT hr = S_OK;
    ByteSlice res = DataFromStream(stream, hr);
    if (resOpt) {
        *resOpt = hr;
    }
    return res;
}

ByteSlice GetStreamOrFileData(IStream* stream, const char* path) {
    // When reading the stream fails the result is empty; the path is not tried then.
    if (stream) {
        return GetDataFromStream(stream);
    }
    if (path) {
        return file::ReadFile(path);
    }
    return {};
}

bool WriteDataToStream(IStream* stream, const void* data, i64 len, i64 pos) {
    if (!stream || len < 0) {
        return false;
    }
    LARGE_INTEGER start;
    start.QuadPart = pos;
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) {
        return false;
    }
    const u8* d = (const u8*)data;
    u64 left = (u64)len;
    // A len of 0x100000004 takes one full chunk here and leaves 5 bytes for the last write, which
    // also handles a len of 0.
    while (left > kMaxStreamWriteChunk) {
        ULONG written = 0;
        HRESULT hr = stream->Write(d, (ULONG)kMaxStreamWriteChunk, &written);
        if (FAILED(hr) || written != kMaxStreamWriteChunk) {
            return false;
        }
        d += kMaxStreamWriteChunk;
        left -= kMaxStreamWriteChunk;
    }
    ULONG written = 0;
    HRESULT hr = stream->Write(d, (ULONG)left, &written);
    return SUCCEEDED(hr) && written == left;
}

UINT GuessTextCodepage(const char* data, size_t len, UINT defCodePage) {
    if (!data || len > kMaxDetectTextLen) {
        return defCodePage;
    }
    IMultiLanguage2* mlang = nullptr;
    HRESULT hr = CoCreateInstance(kClsidCMultiLanguage, nullptr, CLSCTX_ALL, kIidIMultiLanguage2, (void**)&mlang);
    if (FAILED(hr) || !mlang) {
        return defCodePage;
    }
    int textLen = (int)len;
    DetectEncodingInfo info[1]{};
    // Goes in as the room in info and comes back as the number of guesses filled in.
    int count = (int)dimof(info);
    hr = mlang->DetectInputCodepage(0, 0, (char*)data, &textLen, info, &count);
    mlang->Release();
    if (FAILED(hr) || count != 1) {
        return defCodePage;
    }
    return info[0].nCodePage;
}

void VariantSetBstr(VARIANT& var, const WCHAR* s) {
    // VariantInit frees nothing: a string var already owned would leak, so it must be cleared
    // before the call. VariantClear later frees the new string.
    VariantInit(&var);
    var.vt = VT_BSTR;
    var.bstrVal = SysAllocString(s);
}
