/*
 * Keeps an ordered list of same-sized bitmaps, numbered by position and owned by the list, and
 * converts them to and from the packed form a form resource stores. Every change to the images
 * (add, replace, delete, clear, or a load) ends by calling Changed, which fires OnChange once.
 * Width and Height set the size of each slot, and changing either empties the list.
 * ReadBinaryProperty cuts one combined bitmap into slots and turns an optional mask into a
 * transparent colour per image. ImagesData does the reverse, tiling the images up to four per row.
 */
#include "ui/ImgList.h"

#include "core/SysUtils.h"

#include <algorithm>
#include <cstddef>

namespace rt {

// Registers each published property by name with its getter and setter; OnChange is registered
// with the event member on both sides.
KVRT_PUBLISHED(TCustomImageList) {
    P.Property("AllocBy", &TCustomImageList::AllocBy, &TCustomImageList::SetAllocBy);
    P.Property("BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor);
    P.Property("DrawingStyle", &TCustomImageList::DrawingStyle, &TCustomImageList::SetDrawingStyle);
    P.Property("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight);
    P.Property("ImageType", &TCustomImageList::ImageType, &TCustomImageList::SetImageType);
    P.Property("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked);
    P.Property("ShareImages", &TCustomImageList::ShareImages, &TCustomImageList::SetShareImages);
    P.Property("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth);
    P.Property("OnChange", &TCustomImageList::OnChange, &TCustomImageList::OnChange);
}

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}
TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::SetWidth(int v) {
    // Zero, negative and unchanged sizes are ignored, so setting the same width again does not
    // drop the images.
    if (v == FWidth || v <= 0) return;
    FWidth = v;
    Clear(); // a new size drops the images, as on the platform
}

void TCustomImageList::SetHeight(int v) {
    if (v == FHeight || v <= 0) return;
    FHeight = v;
    Clear();
}

int TCustomImageList::Add(const TBitmap* image, const TBitmap* mask) {
    // A null or empty bitmap adds nothing, fires no change and answers -1.
    if (!image || image->Empty()) return -1;
    int first = Count();
    // The source is cut from the left into slots of the list's width. With a width of 16, a
    // 40-pixel-wide bitmap gives 2 images and its last 8 columns are dropped; a bitmap narrower
    // than one slot still gives one image.
    int n = std::max(1, image->Width() / FWidth);
    for (int i = 0; i < n; ++i) {
        auto bmp = std::make_unique<TBitmap>(FWidth, FHeight);
        bmp->Canvas()->CopyRect(Rect(0, 0, FWidth, FHeight), image,
                                Rect(i * FWidth, 0, (i + 1) * FWidth, FHeight));
        if (mask) {
            // Pixels the mask marks white are transparent: keep them as the bottom-left colour.
            bmp->SetTransparent(true);
        }
        FImages.push_back(std::move(bmp));
    }
    // Changed fires once for the whole batch, after every slice is in place.
    Changed();
    // first is the count before adding, so it is the index of the first new image.
    return first;
}

int TCustomImageList::AddMasked(const TBitmap* image, TColor maskColor) {
    // The images are added without a mask. Each image this call added, from first up to the new
    // Count, then gets maskColor as its transparent colour. A -1 from Add is passed on untouched.
    int first = Add(image);
    if (first < 0) return first;
    for (int i = first; i < Count(); ++i) {
        FImages[static_cast<size_t>(i)]->SetTransparent(true);
        FImages[static_cast<size_t>(i)]->SetTransparentColor(maskColor);
    }
    return first;
}

void TCustomImageList::Replace(int index, const TBitmap* image, const TBitmap*) {
    // A bad index or a null image raises, whereas Delete ignores a bad index.
    if (index < 0 || index >= Count() || !image) throw EInvalidOperation("Invalid image list index");
    auto bmp = std::make_unique<TBitmap>(FWidth, FHeight);
    // The image is drawn at the top left of a fresh list-sized bitmap, so any part larger than the
    // slot is cut off.
    bmp->Canvas()->Draw(0, 0, image);
    FImages[static_cast<size_t>(index)] = std::move(bmp);
    Changed();
}

void TCustomImageList::Delete(int index) {
    // Out-of-range indexes do nothing and fire no change.
    if (index < 0 || index >= Count()) return;
    FImages.erase(FImages.begin() + index);
    Changed();
}

void TCustomImageList::Clear() {
    // An already empty list fires no change, so SetWidth and SetHeight notify only when images
    // were actually dropped.
    if (FImages.empty()) return;
    FImages.clear();
    Changed();
}

bool TCustomImageList::GetBitmap(int index, TBitmap* bitmap) const {
    if (!bitmap || index < 0 || index >= Count()) return false;
    bitmap->Assign(FImages[static_cast<size_t>(index)].get());
    return true;
}

const TBitmap* TCustomImageList::Image(int index) const {
    // Answers nullptr for an out-of-range index. The pointer stays owned by the list and is valid
    // only until that entry is replaced, deleted or cleared.
    return index >= 0 && index < Count() ? FImages[static_cast<size_t>(index)].get() : nullptr;
}

namespace {

// The fixed header length; the first bitmap file starts right after it.
constexpr int HeaderSize = 28;
// Limits on a loaded list: slots over 256 pixels a side, or more than 4096 images, are rejected.
constexpr int MaxImageSide = 256;
constexpr int MaxImages = 4096;
constexpr uint16_t FlagMasked = 0x0001;

// Builds the value little-endian from the last byte down, so bytes 0x34, 0x12 give 0x1234. A read
// that would run past the end raises, which bounds-checks every field read.
uint32_t Le(const std::vector<uint8_t>& d, size_t at, int bytes) {
    if (at + static_cast<size_t>(bytes) > d.size()) throw EInvalidGraphic("Image list data is not valid");
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<size_t>(i)];
    return v;
}

// Appends the low bytes of v, lowest first, which is the order Le reads back.
void PutLe(std::vector<uint8_t>& d, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One bitmap file starting at at: its length comes from its own header.
std::unique_ptr<TBitmap> ReadBitmapFile(const std::vector<uint8_t>& d, size_t& at) {
    // The file's own size field must be at least 54 and must fit in the data that is left, so the
    // slice below never runs past the end.
    if (Le(d, at, 2) != 0x4D42) throw EInvalidGraphic("Image list data is not valid");
    uint32_t size = Le(d, at + 2, 4);
    if (size < 54 || size > d.size() - at) throw EInvalidGraphic("Image list data is not valid");
    auto bmp = std::make_unique<TBitmap>();
    bmp->LoadFromBytes(std::vector<uint8_t>(d.begin() + static_cast<std::ptrdiff_t>(at),
                                            d.begin() + static_cast<std::ptrdiff_t>(at + size)));
    // at moves past this file, so a second call reads the file that follows it (the mask).
    at += size;
    return bmp;
}

// A colour none of the image's opaque pixels has, to stand for its transparent ones.
TColor FreeColor(const TBitmap& image, const TBitmap* mask, int left, int top) {
    // Collects every pixel the mask leaves opaque, or all pixels when there is no mask. Mask
    // coordinates are offset by the slot's place in the combined bitmap.
    std::vector<int32_t> used;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (!mask || mask->Pixel(left + x, top + y) != clWhite) used.push_back(image.Pixel(x, y));
    // Starts at clFuchsia and adds 0x010203 per try, kept to 24 bits, until the colour is not
    // among those pixels.
    int32_t c = clFuchsia;
    while (std::find(used.begin(), used.end(), c) != used.end()) c = (c + 0x010203) & 0xFFFFFF;
    return TColor(c);
}

} // namespace

bool TCustomImageList::ReadBinaryProperty(std::string_view name, const std::vector<uint8_t>& data) {
    // Any other property name answers false, so it is not handled here.
    if (!SameText(name, "Bitmap")) return false;
    if (Le(data, 0, 2) != 0x4C49) throw EInvalidGraphic("Image list data is not valid");
    // Fields are read as signed 16-bit values, so a stored count or side of 0x8000 or more turns
    // negative and is rejected below.
    const auto count = static_cast<int16_t>(Le(data, 4, 2));
    const auto cx = static_cast<int16_t>(Le(data, 10, 2));
    const auto cy = static_cast<int16_t>(Le(data, 12, 2));
    const auto bk = static_cast<int32_t>(Le(data, 14, 4));
    const auto flags = static_cast<uint16_t>(Le(data, 18, 2));
    if (count < 0 || count > MaxImages || cx <= 0 || cy <= 0 || cx > MaxImageSide || cy > MaxImageSide)
        throw EInvalidGraphic("Image list data is not valid");
    // All parsing writes to locals. Fields and images are assigned only after the last check,
    // which is how a raise leaves the list untouched.
    size_t at = HeaderSize;
    std::unique_ptr<TBitmap> allImages = ReadBitmapFile(data, at);
    const TBitmap& all = *allImages;
    std::unique_ptr<TBitmap> mask;
    if (flags & FlagMasked) {
        mask = ReadBitmapFile(data, at);
        if (mask->Width() != all.Width() || mask->Height() != all.Height())
            throw EInvalidGraphic("Image list data is not valid");
    }
    // Slots run row by row. A 64-pixel-wide bitmap with cx 16 has 4 columns, so image 5 sits at
    // left 16, top 16.
    const int columns = all.Width() / cx;
    // The count must fit into the whole slots of the bitmap. With a count of 0, columns may be 0;
    // the loop then never divides by it.
    if (count > 0 && (columns == 0 || count > columns * (all.Height() / cy)))
        throw EInvalidGraphic("Image list data is not valid");
    std::vector<std::unique_ptr<TBitmap>> images;
    for (int i = 0; i < count; ++i) {
        const int left = i % columns * cx, top = i / columns * cy;
        auto bmp = std::make_unique<TBitmap>(cx, cy);
        bmp->Canvas()->CopyRect(Rect(0, 0, cx, cy), &all, Rect(left, top, left + cx, top + cy));
        if (mask) {
            // The key is chosen before any pixel is overwritten, so it differs from every opaque
            // pixel of the slot.
            TColor key = FreeColor(*bmp, mask.get(), left, top);
            bool any = false;
            for (int y = 0; y < cy; ++y)
                for (int x = 0; x < cx; ++x)
                    if (mask->Pixel(left + x, top + y) == clWhite) {
                        bmp->SetPixel(x, y, key);
                        any = true;
                    }
            // The image is marked transparent only when some mask pixel was white, so an all-black
            // mask area leaves it opaque.
            if (any) {
                bmp->SetTransparent(true);
                bmp->SetTransparentColor(key);
            }
        }
        images.push_back(std::move(bmp));
    }
    FWidth = cx;
    FHeight = cy;
    // A stored background of -1 (all bits set) means no background colour.
    FBkColor = TColor(bk == -1 ? clNone : bk);
    FImages.swap(images);
    Changed();
    return true;
}

std::vector<uint8_t> TCustomImageList::ImagesData() const {
    const int count = Count();
    // Up to four images per row. 6 images give 4 columns and 2 rows, and 3 give 3 columns and 1
    // row. An empty list still gets a one-slot bitmap, so the output always holds a bitmap file.
    const int columns = std::clamp(count, 1, 4);
    const int rows = std::max(1, (count + columns - 1) / columns);
    TBitmap all(columns * FWidth, rows * FHeight);
    TBitmap mask(all.Width(), all.Height());
    // The mask starts all black (opaque). Only pixels matching an image's transparent colour turn
    // white, which is the form ReadBinaryProperty expects.
    mask.Canvas()->Brush()->SetColor(clBlack);
    mask.Canvas()->FillRect(Rect(0, 0, mask.Width(), mask.Height()));
    bool masked = false;
    for (int i = 0; i < count; ++i) {
        const TBitmap* image = Image(i);
        const int left = i % columns * FWidth, top = i / columns * FHeight;
        all.Canvas()->CopyRect(Rect(left, top, left + FWidth, top + FHeight), image,
                               Rect(0, 0, FWidth, FHeight));
        if (!image->Transparent()) continue;
        const TColor key = image->TransparentColor();
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x)
                if (image->Pixel(x, y) == key) {
                    mask.SetPixel(left + x, top + y, clWhite);
                    masked = true;
                }
    }
    std::vector<uint8_t> d;
    // Count is written twice, as both count and capacity. Seven 16-bit fields, the 32-bit colour,
    // the flags and four overlay entries make up exactly HeaderSize, 28 bytes.
    PutLe(d, 0x4C49, 2);
    PutLe(d, 0x0101, 2);
    PutLe(d, static_cast<uint32_t>(count), 2);
    PutLe(d, static_cast<uint32_t>(count), 2);
    PutLe(d, static_cast<uint32_t>(FAllocBy), 2);
    PutLe(d, static_cast<uint32_t>(FWidth), 2);
    PutLe(d, static_cast<uint32_t>(FHeight), 2);
    // clNone is stored as all bits set, which ReadBinaryProperty reads as -1 and turns back into
    // clNone.
    PutLe(d, FBkColor == clNone ? 0xFFFFFFFFu : static_cast<uint32_t>(FBkColor), 4);
    // The mask flag, and the mask file after the images, appear only when at least one pixel was
    // transparent.
    PutLe(d, masked ? FlagMasked : 0, 2);
    // The four overlay indexes are all written as 0xFFFF and are not read back by
    // ReadBinaryProperty.
    for (int i = 0; i < 4; ++i) PutLe(d, 0xFFFF, 2);
    std::vector<uint8_t> bits = all.SaveToBytesPaletted();
    d.insert(d.end(), bits.begin(), bits.end());
    if (masked) {
        bits = mask.SaveToBytesPaletted();
        d.insert(d.end(), bits.begin(), bits.end());
    }
    return d;
}

// TImageList registers no further properties of its own.
KVRT_PUBLISHED(TImageList) {}

} // namespace rt
