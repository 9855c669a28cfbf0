// Bridges between byte blocks and COM: IStreams over copies of memory,
// reading a stream back into memory, writing a block into a stream, MLang's
// code-page guess and VARIANT strings.
#pragma once

#include "base/ByteSlice.h"

#include <objidl.h>
#include <oaidl.h>

// a new stream (one reference, the caller's) holding a copy of data and
// positioned at its start; null for an empty slice or on failure
IStream* CreateStreamFromData(const ByteSlice& data);

// The whole stream in a new heap block followed by 3 zero bytes (the caller
// frees d). Empty on failure; an empty stream gives a zero-length block that
// still has its zero bytes. *resOpt gets the outcome in every case.
ByteSlice GetDataFromStream(IStream* stream, HRESULT* resOpt = nullptr);

// GetDataFromStream of the stream when there is one, else the file's
// content (with its 3 zero bytes) when there is a path, else empty
ByteSlice GetStreamOrFileData(IStream* stream, const char* path);

// writes len bytes at pos from the start; true when all were written
bool WriteDataToStream(IStream* stream, const void* data, i64 len, i64 pos = 0);

// the code page MLang detects for the text, or defCodePage when it detects
// nothing or more than one candidate
UINT GuessTextCodepage(const char* data, size_t len, UINT defCodePage);

void VariantSetBstr(VARIANT& var, const WCHAR* s);
