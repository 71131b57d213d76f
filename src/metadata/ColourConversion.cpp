/*
 * Wraps Little CMS to convert 8-bit pixels between ICC profiles. StampColourConverter keeps one
 * silent lcms context and a small cache of transforms keyed by the two profiles' bytes. convert
 * asks entryFor for the pair, which builds and caches the transform on a miss, then runs it over
 * the stamp in fixed chunks and writes back only R, G and B. convertToSrgb is a one-off path: each
 * call makes its own context, profiles and transform, and they are freed on return. Both refuse a
 * profile whose colour space does not suit the pixel format.
 */
#include "ColourConversion.h"

#include <QHash>

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace markwell {

namespace {

// Pixels converted at a time through a buffer on the stack.
constexpr std::size_t chunkPixels = 1024;

// The grey of a stamp pixel is its R; G, B and A are skipped.
constexpr cmsUInt32Number greyInRgba = COLORSPACE_SH(PT_GRAY) | EXTRA_SH(3) | CHANNELS_SH(1) | BYTES_SH(1);

// Set per context by silentContext, so only contexts made here are silenced.
void silentLog(cmsContext, cmsUInt32Number, const char *)
{
}

cmsContext silentContext()
{
    // The result may be null. Both users test for that, and a null context makes a conversion fail
    // instead of being passed to lcms.
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (context != nullptr)
        cmsSetLogErrorHandlerTHR(context, silentLog);
    return context;
}

struct ContextCloser
{
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
using ContextHandle = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextCloser>;

struct ProfileCloser
{
    // cmsHPROFILE and cmsHTRANSFORM are void pointers in lcms2, so the handles hold void and the
    // closers cast back.
    void operator()(void *profile) const { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

struct TransformCloser
{
    void operator()(void *transform) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform)); }
};
using TransformHandle = std::unique_ptr<void, TransformCloser>;

// The profile in `bytes`, sRGB when empty; null when lcms cannot open it or it cannot stand
// at one end of a conversion (a device link, an abstract or named colour profile).
ProfileHandle openProfile(cmsContext context, const QByteArray &bytes)
{
    ProfileHandle profile(bytes.isEmpty()
                              ? cmsCreate_sRGBProfileTHR(context)
                              : cmsOpenProfileFromMemTHR(context, bytes.constData(), cmsUInt32Number(bytes.size())));
    if (!profile)
        return profile;
    const cmsProfileClassSignature deviceClass = cmsGetDeviceClass(profile.get());
    // Resetting makes the caller see null, the same as for a profile lcms could not open.
    if (deviceClass == cmsSigLinkClass || deviceClass == cmsSigAbstractClass || deviceClass == cmsSigNamedColorClass)
        profile.reset();
    return profile;
}

} // namespace

struct StampColourConverter::Private
{
    struct Entry
    {
        QByteArray stampProfile;
        QByteArray imageProfile;
        // Hashes are compared first for speed. A match still needs equal bytes, so two pairs whose
        // hashes collide never share a transform.
        size_t stampHash = 0;
        size_t imageHash = 0;
        TransformHandle transform; // null: these profiles cannot be used
        bool greyStamp = false;
        bool greyImage = false;
        // The value of uses at the last hit or at creation; the smallest is evicted first.
        quint64 lastUse = 0;
    };

    ContextHandle context{silentContext()};
    std::vector<Entry> cache;
    // Raised on every entryFor call, so each use is stamped later than any before it.
    quint64 uses = 0;

    Entry &entryFor(const QByteArray &stampProfile, const QByteArray &imageProfile);
};

StampColourConverter::Private::Entry &StampColourConverter::Private::entryFor(const QByteArray &stampProfile,
                                                                              const QByteArray &imageProfile)
{
    const size_t stampHash = qHash(stampProfile);
    const size_t imageHash = qHash(imageProfile);
    ++uses;
    for (Entry &entry : cache) {
        if (entry.stampHash == stampHash && entry.imageHash == imageHash && entry.stampProfile == stampProfile
            && entry.imageProfile == imageProfile) {
            entry.lastUse = uses;
            return entry;
        }
    }

    // An unusable pair is cached too, with a null transform, so the same profiles are not parsed
    // again for every photo.
    Entry made;
    made.stampProfile = stampProfile;
    made.imageProfile = imageProfile;
    made.stampHash = stampHash;
    made.imageHash = imageHash;
    made.lastUse = uses;
    cmsContext lcms = context.get();
    const ProfileHandle stamp = lcms != nullptr ? openProfile(lcms, stampProfile) : ProfileHandle();
    // The profiles live only until this function returns. The transform outlives them in the
    // cache.
    const ProfileHandle image = lcms != nullptr ? openProfile(lcms, imageProfile) : ProfileHandle();
    if (stamp && image) {
        const cmsColorSpaceSignature stampSpace = cmsGetColorSpace(stamp.get());
        const cmsColorSpaceSignature imageSpace = cmsGetColorSpace(image.get());
        const bool stampUsable = stampSpace == cmsSigRgbData || stampSpace == cmsSigGrayData;
        const bool imageUsable = imageSpace == cmsSigRgbData || imageSpace == cmsSigGrayData;
        if (stampUsable && imageUsable) {
            made.greyStamp = stampSpace == cmsSigGrayData;
            made.greyImage = imageSpace == cmsSigGrayData;
            // The output is packed, one byte a pixel for a grey image and three for RGB. convert
            // spreads it back into the RGBA pixels.
            made.transform.reset(cmsCreateTransformTHR(lcms, stamp.get(), made.greyStamp ? greyInRgba : TYPE_RGBA_8,
                                                       image.get(), made.greyImage ? TYPE_GRAY_8 : TYPE_RGB_8,
                                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION));
        }
    }

    // At 8 entries the least recently used is erased before the new one goes in. The returned
    // reference is good only until the next entryFor call, which may erase or move entries.
    if (cache.size() >= size_t(cacheSize)) {
        const auto oldest = std::min_element(cache.begin(), cache.end(), [](const Entry &a, const Entry &b) {
            return a.lastUse < b.lastUse;
        });
        cache.erase(oldest);
    }
    cache.push_back(std::move(made));
    return cache.back();
}

StampColourConverter::StampColourConverter()
    : d(std::make_unique<Private>())
{
}

StampColourConverter::~StampColourConverter()
{
    // The transforms belong to the context: they go first.
    d->cache.clear();
}

bool StampColourConverter::convert(std::uint8_t *rgba, std::size_t pixelCount, const QByteArray &stampProfile,
                                   const QByteArray &imageProfile)
{
    // Equal bytes need no lcms work and make no cache entry. Different bytes describing the same
    // space still go through a transform.
    if (stampProfile == imageProfile) // both empty included
        return true;
    const Private::Entry &entry = d->entryFor(stampProfile, imageProfile);
    // The entry is checked before the pixel test, so an unusable pair returns false even for zero
    // pixels.
    if (!entry.transform)
        return false;
    if (rgba == nullptr || pixelCount == 0)
        return true;

    // Three bytes a pixel covers both output layouts: 1024 pixels make a 3072-byte buffer.
    std::uint8_t converted[chunkPixels * 3];
    // For example, 2500 pixels run as 1024, 1024 and 452, each chunk starting 4 bytes a pixel
    // further into rgba.
    for (std::size_t done = 0; done < pixelCount;) {
        const std::size_t count = std::min(chunkPixels, pixelCount - done);
        std::uint8_t *pixels = rgba + done * 4;
        // The transform writes to the separate buffer, and only R, G and B are copied back, so the
        // alpha bytes in rgba stay as they were.
        cmsDoTransform(entry.transform.get(), pixels, converted, cmsUInt32Number(count));
        if (entry.greyImage) {
            for (std::size_t i = 0; i < count; ++i)
                std::memset(pixels + i * 4, converted[i], 3);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(pixels + i * 4, converted + i * 3, 3);
        }
        done += count;
    }
    return true;
}

bool convertToSrgb(const std::uint8_t *source, PixelLayout layout, std::size_t pixelCount, const QByteArray &profile,
                   std::uint8_t *target)
{
    // Null buffers succeed only for zero pixels.
    if (source == nullptr || target == nullptr)
        return pixelCount == 0;
    // Only Rgba8 writes 4 bytes a pixel; Grey8, Rgb8 and Cmyk8 all write packed RGB.
    const std::size_t targetChannels = layout == PixelLayout::Rgba8 ? 4 : 3;

    if (profile.isEmpty()) {
        switch (layout) {
        case PixelLayout::Cmyk8:
            return false;
        case PixelLayout::Grey8:
            // Each grey byte becomes an equal R, G, B triple, so 128 gives 128, 128, 128.
            for (std::size_t i = 0; i < pixelCount; ++i)
                std::memset(target + i * 3, source[i], 3);
            return true;
        case PixelLayout::Rgb8:
        case PixelLayout::Rgba8:
            // memmove allows overlapping buffers. When target is source, the bytes are already in
            // place.
            if (target != source)
                std::memmove(target, source, pixelCount * targetChannels);
            return true;
        }
        // Reached only by a value outside the enum.
        return false;
    }

    const ContextHandle context(silentContext());
    if (!context)
        return false;
    const ProfileHandle from = openProfile(context.get(), profile);
    const ProfileHandle srgb(cmsCreate_sRGBProfileTHR(context.get()));
    if (!from || !srgb)
        return false;

    // These defaults are the Rgb8 case; the switch changes only what the other layouts need.
    cmsColorSpaceSignature expected = cmsSigRgbData;
    cmsUInt32Number sourceFormat = TYPE_RGB_8;
    std::size_t sourceChannels = 3;
    cmsUInt32Number targetFormat = TYPE_RGB_8;
    cmsUInt32Number flags = cmsFLAGS_BLACKPOINTCOMPENSATION;
    switch (layout) {
    case PixelLayout::Grey8:
        expected = cmsSigGrayData;
        sourceFormat = TYPE_GRAY_8;
        sourceChannels = 1;
        break;
    case PixelLayout::Rgb8:
        break;
    case PixelLayout::Rgba8:
        sourceFormat = TYPE_RGBA_8;
        sourceChannels = 4;
        targetFormat = TYPE_RGBA_8;
        // Without this flag lcms does not fill the output's extra channel, so the alpha byte would
        // be left unwritten.
        flags |= cmsFLAGS_COPY_ALPHA;
        break;
    case PixelLayout::Cmyk8:
        expected = cmsSigCmykData;
        sourceFormat = TYPE_CMYK_8;
        sourceChannels = 4;
        break;
    }
    // A profile of another colour space, such as RGB for Cmyk8 pixels, is refused before any
    // transform is made.
    if (cmsGetColorSpace(from.get()) != expected)
        return false;
    const TransformHandle transform(cmsCreateTransformTHR(context.get(), from.get(), sourceFormat, srgb.get(),
                                                          targetFormat, INTENT_RELATIVE_COLORIMETRIC, flags));
    if (!transform)
        return false;
    // cmsDoTransform takes a 32-bit pixel count, so large images are fed in chunks of 1,048,576
    // pixels.
    constexpr std::size_t chunk = std::size_t(1) << 20;
    for (std::size_t done = 0; done < pixelCount;) {
        const std::size_t count = std::min(chunk, pixelCount - done);
        cmsDoTransform(transform.get(), source + done * sourceChannels, target + done * targetChannels,
                       cmsUInt32Number(count));
        done += count;
    }
    return true;
}

} // namespace markwell
