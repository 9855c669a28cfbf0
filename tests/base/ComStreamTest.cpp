/*
 * Checks the helpers that move bytes between memory, IStream objects and files, along with the
 * code page guess and the BSTR variant setter. Real memory streams cover the round trip. Two fakes
 * cover the rest: FakeStream answers with sizes and results set by the test, and
 * WriteRecordingStream, derived from it, logs writes instead of storing them. The test frees the
 * data blocks it gets back and releases the streams it creates.
 */
#include <gtest/gtest.h>

#include <mlang.h>

#include <utility>
#include <vector>

#include "base/ComStream.h"
#include "base/WinDeclarations.h"

// A stream that claims a size and hands out fewer bytes than asked for, or
// fails, to drive the error paths of reading a stream.
class FakeStream : public IStream {
  public:
    // Size and delivery are set apart: Stat reports claimedSize with statResult, while Read gives
    // at most bytesPerRead bytes with readResult. A stream can thus promise 16 bytes and hand out
    // 10.
    u64 claimedSize = 0;
    ULONG bytesPerRead = 0;
    HRESULT statResult = S_OK;
    HRESULT readResult = S_OK;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** obj) override {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant because the fakes live on the test's stack, so a Release must not
    // delete them.
    ULONG STDMETHODCALLTYPE AddRef() override {
        return 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return 1;
    }
    HRESULT STDMETHODCALLTYPE Read(void* buf, ULONG cb, ULONG* read) override {
        // Read keeps no position and has no end of stream. In the case of 16 claimed and 10 read,
        // a second request would fill the buffer, so the expected empty result rests on the reader
        // asking once.
        ULONG n = std::min(cb, bytesPerRead);
        memset(buf, 'x', n);
        *read = n;
        return readResult;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Revert() override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        // Clearing the structure leaves the name pointer null, so a caller has no name to free.
        // The size is filled in even when statResult is a failure, so a caller that ignored the
        // result would go on with a plausible size.
        memset(stat, 0, sizeof(*stat));
        stat->cbSize.QuadPart = claimedSize;
        return statResult;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override {
        return E_NOTIMPL;
    }
};

TEST(ComStream, RoundTripThroughMemoryStream) {
    EXPECT_EQ(CreateStreamFromData(ByteSlice{}), nullptr);
    EXPECT_EQ(CreateStreamFromData(ByteSlice((const u8*)nullptr, 5)), nullptr);

    IStream* stream = CreateStreamFromData(ByteSlice("hello world"));
    ASSERT_NE(stream, nullptr);
    HRESULT hr = E_FAIL;
    ByteSlice data = GetDataFromStream(stream, &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(data.size, 11u);
    // Fourteen bytes are compared: the 11 of the text and three zero bytes not counted in
    // data.size. With an odd length, a reader of 2-byte characters needs all three, one to
    // complete the last character and two to end the string.
    EXPECT_EQ(memcmp(data.d, "hello world\0\0\0", 14), 0);
    free(data.d);

    // Five bytes at offset 6 replace "world", so the length stays 11. The read after it must start
    // from the beginning, wherever the write left the position.
    EXPECT_TRUE(WriteDataToStream(stream, "HELLO", 5, 6));
    data = GetDataFromStream(stream);
    EXPECT_STREQ((const char*)data.d, "hello HELLO");
    free(data.d);
    stream->Release();

    // A stream without bytes is a success: d is a real block of size 0 with its zero bytes,
    // whereas a failure gives a null d. It is made with CreateStreamOnHGlobal because
    // CreateStreamFromData gives no stream for empty input.
    IStream* empty = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &empty), S_OK);
    data = GetDataFromStream(empty, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(data.size, 0u);
    ASSERT_NE(data.d, nullptr);
    EXPECT_EQ(memcmp(data.d, "\0\0\0", 3), 0);
    free(data.d);
    empty->Release();
}

TEST(ComStream, BadStreamsGiveEmptyResults) {
    HRESULT hr = S_OK;
    EXPECT_EQ(GetDataFromStream(nullptr, &hr).d, nullptr);
    EXPECT_EQ(hr, E_INVALIDARG);

    FakeStream stream;
    struct Case {
        u64 size;
        ULONG bytesPerRead;
        HRESULT stat, read, expected;
    };
    // 0xFFFFFFFD plus three zero bytes is 0x100000000, one more than 32 bits hold. Reads in the
    // first two rows would return S_OK, so E_OUTOFMEMORY shows that the size itself was refused.
    const Case cases[] = {
        {0x100000000ull, 0, S_OK, S_OK, E_OUTOFMEMORY},  // 4 GB
        {0xFFFFFFFDull, 0, S_OK, S_OK, E_OUTOFMEMORY},   // no room for the zero bytes
        {16, 0, STG_E_ACCESSDENIED, S_OK, STG_E_ACCESSDENIED},
        {16, 16, S_OK, E_FAIL, E_FAIL},
        {16, 10, S_OK, S_OK, S_OK},  // truncated: empty, with the read's result
    };
    for (const Case& c : cases) {
        stream.claimedSize = c.size;
        stream.bytesPerRead = c.bytesPerRead;
        stream.statResult = c.stat;
        stream.readResult = c.read;
        // No row expects 1, so a call that leaves hr unset is noticed.
        hr = 1;
        ByteSlice data = GetDataFromStream(&stream, &hr);
        EXPECT_EQ(data.d, nullptr) << c.size;
        EXPECT_EQ(data.size, 0u);
        EXPECT_EQ(hr, c.expected) << c.size;
    }
    EXPECT_FALSE(WriteDataToStream(&stream, "x", 1, 0));
    EXPECT_FALSE(WriteDataToStream(nullptr, "x", 1, 0));
}

// Remembers where each write was asked to start and how long it was, without
// reading the bytes, so that a block past 4 GB can be "written" from nowhere.
class WriteRecordingStream : public FakeStream {
  public:
    std::vector<std::pair<const void*, ULONG>> writes;
    // All ones means that no seek has happened, since 0 is a valid offset.
    u64 seekedTo = ~0ull;
    // a write of this size reports one byte fewer written
    ULONG shortWriteOf = 0;

    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG cb, ULONG* written) override {
        // The call is logged before its result is decided, so a short write is counted too.
        writes.push_back({data, cb});
        *written = cb == shortWriteOf ? cb - 1 : cb;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER pos, DWORD, ULARGE_INTEGER*) override {
        seekedTo = (u64)pos.QuadPart;
        return S_OK;
    }
};

// IStream::Write takes a 32-bit count: a longer block goes in whole chunks
// of 0xFFFFFFFF bytes and then the rest, and a chunk written short fails.
TEST(ComStream, WritesOver4GbInChunks) {
    // No memory stands behind this address, so nothing may read through it. The length is two full
    // chunks and 7 bytes, 8589934597 in all, which puts the writes at base, base + 0xFFFFFFFF and
    // base + 0x1FFFFFFFE.
    const u8* base = (const u8*)0x10000;
    const i64 len = 2 * 0xFFFFFFFFll + 7;
    WriteRecordingStream stream;
    EXPECT_TRUE(WriteDataToStream(&stream, base, len, 12));
    EXPECT_EQ(stream.seekedTo, 12u);
    using W = std::pair<const void*, ULONG>;
    std::vector<W> expected = {W(base, 0xFFFFFFFFu), W(base + 0xFFFFFFFFull, 0xFFFFFFFFu),
                               W(base + 2 * 0xFFFFFFFFull, 7u)};
    EXPECT_EQ(stream.writes, expected);

    WriteRecordingStream shortStream;
    // A full chunk now reports 0xFFFFFFFE bytes but still returns S_OK, so the count alone must
    // stop the loop after the first write.
    shortStream.shortWriteOf = 0xFFFFFFFFu;
    EXPECT_FALSE(WriteDataToStream(&shortStream, base, len, 0));
    EXPECT_EQ(shortStream.writes.size(), 1u);
}

TEST(ComStream, GuessTextCodepage) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const char text[] = "Plain ASCII text of a few words, long enough for detection.";
    const UINT kDefault = 1252;
    EXPECT_EQ(GuessTextCodepage(nullptr, 0, kDefault), kDefault);

    // what MLang itself reports decides the expected result
    IMultiLanguage2* mlang = nullptr;
    HRESULT hr = CoCreateInstance(kClsidCMultiLanguage, nullptr, CLSCTX_ALL, kIidIMultiLanguage2, (void**)&mlang);
    DetectEncodingInfo info[1]{};
    int count = 1;
    int len = (int)strlen(text);
    HRESULT detected = E_FAIL;
    if (SUCCEEDED(hr)) {
        detected = mlang->DetectInputCodepage(0, 0, (char*)text, &len, info, &count);
        mlang->Release();
    }
    // The guess is taken before CoUninitialize and before the checks, because GTEST_SKIP returns
    // from the test and would otherwise leave COM initialised.
    UINT guess = GuessTextCodepage(text, strlen(text), kDefault);
    CoUninitialize();
    if (FAILED(detected)) {
        // the failure path still holds: the default comes back
        EXPECT_EQ(guess, kDefault);
        GTEST_SKIP() << "MLang's DetectInputCodepage fails here (a stub in Wine): 0x" << std::hex << detected;
    }
    EXPECT_EQ(guess, count == 1 ? info[0].nCodePage : kDefault);
}

TEST(ComStream, VariantSetBstr) {
    VARIANT v;
    VariantSetBstr(v, L"text");
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_STREQ(v.bstrVal, L"text");
    // SysStringLen reads the length stored in front of the text, and VariantClear frees the
    // string, so v has to hold a real BSTR and not a pointer to the literal.
    EXPECT_EQ(SysStringLen(v.bstrVal), 4u);
    VariantClear(&v);
}

TEST(ComStream, GetStreamOrFileData) {
    EXPECT_EQ(GetStreamOrFileData(nullptr, nullptr).d, nullptr);
    IStream* stream = CreateStreamFromData(ByteSlice("from stream"));
    // the stream wins over the path
    ByteSlice d = GetStreamOrFileData(stream, "Z:\\no\\such\\file");
    EXPECT_STREQ((const char*)d.d, "from stream");
    free(d.d);
    stream->Release();

    WCHAR exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // One UTF-16 unit takes at most 3 bytes in UTF-8, so this holds any path that fits in exe. The
    // running program serves as a file that is sure to exist and to start with "MZ".
    char exeUtf8[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, exe, -1, exeUtf8, sizeof(exeUtf8), nullptr, nullptr);
    d = GetStreamOrFileData(nullptr, exeUtf8);
    ASSERT_NE(d.d, nullptr);
    EXPECT_EQ(memcmp(d.d, "MZ", 2), 0);
    free(d.d);
}
