/*
 * Builds image records on the heap and finds them by position or by a linear search on id;
 * deleting the list frees bytes, id and record together.
 */
#include "engines/EbookImages.h"

#include "base/StrUtil.h"

static void FreeImageData(ImageData* img) {
    free(img->data);
    str::Free(img->id);
    delete img;
}

ImageDataList::~ImageDataList() {
    for (ImageData* img : items_) {
        FreeImageData(img);
    }
}

ImageData* ImageDataList::Append(u8* data, size_t len, const char* id, size_t idx) {
    ImageData* img = new ImageData();
    img->data = data;
    // A null data forces the length to 0, so len never counts bytes that are not there.
    img->len = data ? len : 0;
    img->id = str::Dup(id);
    img->idx = idx;
    if (!items_.Append(img)) {
        FreeImageData(img);
        return nullptr;
    }
    return img;
}

int ImageDataList::Size() const {
    return (int)items_.len;
}

ImageData* ImageDataList::At(int i) const {
    if (ReportIf(i < 0 || (size_t)i >= items_.len)) {
        return nullptr;
    }
    return items_.els[i];
}

ImageData* ImageDataList::FindById(const char* id) const {
    for (ImageData* img : items_) {
        if (str::Eq(img->id, id)) {
            return img;
        }
    }
    return nullptr;
}
