#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace markwell {

// Converts stamp pixels from the stamp's colour space into a photo's, with Little CMS:
// relative colorimetric with black point compensation, so that colours the photo's space
// can show land exactly (what one expects of a logo). One object serves a whole run: the
// transforms it makes are kept, by pair of profiles, for the next photos (a few at most;
// the oldest goes first). Not for use by two threads at once; each thread can have its own.
// lcms2's messages go nowhere: the object has its own lcms2 context with a silent handler.
class StampColourConverter
{
public:
    StampColourConverter();
    ~StampColourConverter();
    StampColourConverter(const StampColourConverter &) = delete;
    StampColourConverter &operator=(const StampColourConverter &) = delete;

    // `rgba`: `pixelCount` pixels of straight-alpha 8-bit R, G, B, A, rows contiguous. A
    // profile is a whole ICC profile; an empty one means sRGB.
    // Returns true when the pixels now hold the photo's colours: at once, pixels untouched,
    // when both profiles are empty or the same bytes. When the photo's profile is grey, the
    // stamp's colours become that profile's grey values, written into R, G and B alike (the
    // blend takes grey from RGB by luma weights, which gives back exactly that grey).
    // Returns false, pixels untouched, when either profile cannot be used (damaged, or not
    // RGB or grey: a CMYK photo for one, or a stamp profile that is not RGB or grey); the
    // caller then treats the photo as sRGB. A grey stamp profile reads the stamp's R as its
    // grey. Alpha is never changed.
    bool convert(std::uint8_t *rgba, std::size_t pixelCount, const QByteArray &stampProfile,
                 const QByteArray &imageProfile);

    // How many transforms the object keeps at most.
    static constexpr int cacheSize = 8;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The layout of 8-bit pixels handed to convertToSrgb.
enum class PixelLayout {
    Grey8, // 1 byte a pixel
    Rgb8,  // R, G, B
    Rgba8, // R, G, B, straight alpha
    Cmyk8, // C, M, Y, K as stored in the profile's sense: 0 is no ink, 255 full ink. Adobe's
           // inverted CMYK (as in most CMYK JPEGs, and as DevIL hands them over) must be
           // inverted first (255 - value).
};

// Converts `pixelCount` pixels of `layout` in `source`, in the colour space of `profile`,
// into sRGB in `target`: R, G, B (3 bytes a pixel), or R, G, B, A for Rgba8 (alpha copied).
// `target` may be `source` for Rgb8 and Rgba8. Relative colorimetric with black point
// compensation. An empty profile means sRGB for Grey8 (sRGB's curve), Rgb8 and Rgba8 (the
// bytes are copied as they are); for Cmyk8 there is no default and false is returned.
// Returns false, `target` unwritten, when the profile cannot be opened or does not match the
// layout's colour space (an RGB profile for CMYK pixels, say).
bool convertToSrgb(const std::uint8_t *source, PixelLayout layout, std::size_t pixelCount, const QByteArray &profile,
                   std::uint8_t *target);

} // namespace markwell
