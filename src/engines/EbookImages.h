// ImageData: an image an ebook document keeps (its bytes, loaded lazily by
// some documents, and the name pages refer to it by). ImageDataList owns the
// records; each record lives at a fixed address until the list goes, so
// pointers handed out stay valid while the list grows.
#pragma once

#include "base/SmallArray.h"

struct ImageData {
    u8* data = nullptr; // heap, owned; null until loaded
    size_t len = 0;
    char* id = nullptr; // heap, owned
    // EpubDoc: the archive file id; Fb2Doc: the position in the list
    size_t idx = 0;
};

class ImageDataList {
  public:
    ImageDataList() = default;
    ~ImageDataList();
    ImageDataList(const ImageDataList&) = delete;
    ImageDataList& operator=(const ImageDataList&) = delete;

    // takes ownership of data (may be null), copies id; the new record, or
    // null when memory runs out (data is then freed)
    ImageData* Append(u8* data, size_t len, const char* id, size_t idx);
    int Size() const;
    ImageData* At(int i) const;
    // the first record whose id is exactly id, or null
    ImageData* FindById(const char* id) const;

  private:
    SmallArray<ImageData*> items_;
};
