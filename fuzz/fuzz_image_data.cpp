// libFuzzer target: the binary picture data of form resources, read as an image list's images and as a
// bitmap's data. Malformed data must end in the platform's exceptions (EInvalidGraphic), never a crash,
// and a failed read must leave the list as it was.
#include "ui/ImgList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    auto* list = rt::New<rt::TImageList>(nullptr);
    rt::TBitmap before(16, 16);
    list->Add(&before);
    try {
        list->ReadBinaryProperty("Bitmap", bytes);
        // What was read writes back and reads again to the same images.
        auto* again = rt::New<rt::TImageList>(nullptr);
        again->ReadBinaryProperty("Bitmap", list->ImagesData());
        if (again->Count() != list->Count() || again->Width() != list->Width()) std::abort();
        again->Free();
    } catch (const rt::Exception&) {
        if (list->Count() != 1 || list->Width() != 16) std::abort();
    }
    list->Free();
    rt::TBitmap bitmap;
    try {
        bitmap.ReadBinaryProperty("Data", bytes);
    } catch (const rt::Exception&) {
    }
    return 0;
}
