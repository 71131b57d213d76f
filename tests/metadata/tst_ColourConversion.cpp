// StampColourConverter and convertToSrgb, with profiles made by Little CMS: sRGB red into
// Adobe RGB (1998) and back, nothing done when nothing is to be done, a grey photo, a CMYK
// photo, and damaged or unusable profiles refused with the pixels left as they were.

#include "ColourConversion.h"
#include "MetadataFixtures.h"

#include <QElapsedTimer>
#include <QTest>

#include <lcms2.h>

#include <array>
#include <cstdlib>
#include <vector>

using namespace markwell;
using namespace markwell::test;

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// Flattens the listed pixels into the interleaved R, G, B, A bytes that the converter changes in
// place, so three pixels give twelve bytes.
std::vector<std::uint8_t> pixels(std::initializer_list<Rgba> list)
{
    std::vector<std::uint8_t> bytes;
    for (const Rgba &pixel : list)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

// Reads pixel `index` back from that layout, starting at byte index * 4, so pixel 2 is bytes 8 to
// 11.
Rgba pixelAt(const std::vector<std::uint8_t> &bytes, std::size_t index)
{
    return {bytes[index * 4], bytes[index * 4 + 1], bytes[index * 4 + 2], bytes[index * 4 + 3]};
}

// True when every channel, alpha included, is within `tolerance` of the other pixel's. With
// tolerance 2, 219 passes against 221 but fails against 222.
bool near(const Rgba &a, const Rgba &b, int tolerance)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[size_t(i)]) - int(b[size_t(i)])) > tolerance)
            return false;
    return true;
}

// Builds text such as "219,0,0,255" for failure messages and debug output.
QByteArray describe(const Rgba &pixel)
{
    return QByteArray::number(pixel[0]) + ',' + QByteArray::number(pixel[1]) + ',' + QByteArray::number(pixel[2])
           + ',' + QByteArray::number(pixel[3]);
}

// Converts with plain lcms2, for the way back.
Rgba lcmsConvert(const QByteArray &from, const QByteArray &to, Rgba pixel)
{
    // Converts one pixel without StampColourConverter, using relative colorimetric intent and
    // copying alpha through cmsFLAGS_COPY_ALPHA, so the check of the way back does not rest on the
    // code under test.
    cmsHPROFILE source = cmsOpenProfileFromMem(from.constData(), cmsUInt32Number(from.size()));
    cmsHPROFILE target = cmsOpenProfileFromMem(to.constData(), cmsUInt32Number(to.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGBA_8, target, TYPE_RGBA_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
    // Stays all zero when lcms cannot build the transform, and zero fails any later near() against
    // a real colour.
    Rgba result{};
    if (transform != nullptr)
        cmsDoTransform(transform, pixel.data(), result.data(), 1);
    if (transform != nullptr)
        cmsDeleteTransform(transform);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
    return result;
}

} // namespace

// Holds one Qt Test slot per case. Each slot that converts stamp pixels builds its own
// StampColourConverter, so no cached transform carries over from one test to the next.
class TestColourConversion : public QObject
{
    Q_OBJECT

private slots:
    void srgbRedIntoAdobeRgbAndBack();
    void nothingToDoLeavesPixelsAlone();
    void alphaIsNeverChanged();
    void greyPhotoGetsItsGreyInRgb();
    void greyStamp();
    void unusableProfilesAreRefused_data();
    void unusableProfilesAreRefused();
    void transformsAreKeptForTheNextPhoto();
    void largeStampInChunks();
    void cmykToSrgb();
    void rgbAndGreyToSrgb();
};

void TestColourConversion::srgbRedIntoAdobeRgbAndBack()
{
    const QByteArray adobe = adobeRgbProfile();
    // An ICC profile begins with a 128-byte header, so a profile no longer than that cannot hold
    // any tag.
    QVERIFY(adobe.size() > 128);
    auto bytes = pixels({{255, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}});
    StampColourConverter converter;
    // An empty stamp profile is taken as sRGB: the last call of this test passes srgbProfile() as
    // bytes and must give the same red.
    QVERIFY(converter.convert(bytes.data(), 3, QByteArray(), adobe));
    const Rgba red = pixelAt(bytes, 0);
    qDebug() << "sRGB red in Adobe RGB:" << describe(red);
    // sRGB red lies inside the wider Adobe RGB gamut, so it lands at a lower red value, about 219.
    // White and black stay at the ends of the range.
    QVERIFY2(near(red, {219, 0, 0, 255}, 2), describe(red));
    QVERIFY2(near(pixelAt(bytes, 1), {255, 255, 255, 255}, 1), describe(pixelAt(bytes, 1)));
    QVERIFY2(near(pixelAt(bytes, 2), {0, 0, 0, 255}, 1), describe(pixelAt(bytes, 2)));

    // Shown through the Adobe RGB profile, it is sRGB red again.
    const Rgba back = lcmsConvert(adobe, srgbProfile(), red);
    QVERIFY2(near(back, {255, 0, 0, 255}, 1), describe(back));

    // The same with the stamp's profile given as bytes.
    auto again = pixels({{255, 0, 0, 255}});
    QVERIFY(converter.convert(again.data(), 1, srgbProfile(), adobe));
    QVERIFY2(near(pixelAt(again, 0), red, 1), describe(pixelAt(again, 0)));
}

void TestColourConversion::nothingToDoLeavesPixelsAlone()
{
    // The pixels include alpha values 7 and 0, so any change to alpha or to the colour under low
    // alpha fails the byte-for-byte comparison.
    const auto original = pixels({{255, 0, 0, 255}, {12, 200, 99, 7}, {1, 2, 3, 0}});
    StampColourConverter converter;
    auto bytes = original;
    QVERIFY(converter.convert(bytes.data(), 3, QByteArray(), QByteArray()));
    QVERIFY(bytes == original);
    const QByteArray srgb = srgbProfile();
    // Passes a separate copy of the same bytes, so the converter must treat the pair as needing
    // nothing because their content is equal, not because they share a buffer.
    QVERIFY(converter.convert(bytes.data(), 3, srgb, QByteArray(srgb.constData(), srgb.size())));
    QVERIFY(bytes == original);
    const QByteArray adobe = adobeRgbProfile();
    QVERIFY(converter.convert(bytes.data(), 3, adobe, adobe));
    QVERIFY(bytes == original);
    // Even a damaged profile needs nothing done when both sides have it.
    QVERIFY(converter.convert(bytes.data(), 3, "damaged", "damaged"));
    QVERIFY(bytes == original);
}

void TestColourConversion::alphaIsNeverChanged()
{
    // Builds 256 pixels whose alpha runs from 0 to 255, each with different colour bytes, so every
    // alpha value passes through the transform.
    std::vector<std::uint8_t> bytes;
    for (int a = 0; a < 256; ++a)
        bytes.insert(bytes.end(), {std::uint8_t(a), std::uint8_t(255 - a), std::uint8_t(a / 2), std::uint8_t(a)});
    StampColourConverter converter;
    QVERIFY(converter.convert(bytes.data(), 256, QByteArray(), adobeRgbProfile()));
    for (int a = 0; a < 256; ++a)
        QCOMPARE(int(bytes[size_t(a) * 4 + 3]), a);
    // Converts the already converted bytes again, this time into a grey profile, so alpha must
    // survive both transforms.
    QVERIFY(converter.convert(bytes.data(), 256, QByteArray(), greyProfile()));
    for (int a = 0; a < 256; ++a)
        QCOMPARE(int(bytes[size_t(a) * 4 + 3]), a);
}

void TestColourConversion::greyPhotoGetsItsGreyInRgb()
{
    const QByteArray grey = greyProfile(2.2);
    auto bytes = pixels({{255, 255, 255, 255}, {0, 0, 0, 128}, {255, 0, 0, 255}, {128, 128, 128, 10}});
    StampColourConverter converter;
    QVERIFY(converter.convert(bytes.data(), 4, QByteArray(), grey));
    // A grey profile has one value per pixel, so R, G and B must come out equal whatever colour
    // went in.
    for (std::size_t i = 0; i < 4; ++i) {
        const Rgba pixel = pixelAt(bytes, i);
        QVERIFY2(pixel[0] == pixel[1] && pixel[1] == pixel[2], describe(pixel));
    }
    QVERIFY2(near(pixelAt(bytes, 0), {255, 255, 255, 255}, 1), describe(pixelAt(bytes, 0)));
    QVERIFY2(near(pixelAt(bytes, 1), {0, 0, 0, 128}, 1), describe(pixelAt(bytes, 1)));
    // Red has the luminance Y = 0.2225 (D50), which gamma 2.2 stores as 0.2225^(1/2.2) = 129.
    QVERIFY2(near(pixelAt(bytes, 2), {129, 129, 129, 255}, 2), describe(pixelAt(bytes, 2)));
    // sRGB 128 is Y = 0.2159, stored as 127 with gamma 2.2.
    QVERIFY2(near(pixelAt(bytes, 3), {127, 127, 127, 10}, 2), describe(pixelAt(bytes, 3)));
}

void TestColourConversion::greyStamp()
{
    // A grey stamp profile reads R as the grey: gamma 1.0 grey 128 is Y = 0.502, sRGB 188.
    auto bytes = pixels({{128, 128, 128, 200}, {255, 255, 255, 255}});
    StampColourConverter converter;
    QVERIFY(converter.convert(bytes.data(), 2, greyProfile(1.0), QByteArray()));
    QVERIFY2(near(pixelAt(bytes, 0), {188, 188, 188, 200}, 2), describe(pixelAt(bytes, 0)));
    QVERIFY2(near(pixelAt(bytes, 1), {255, 255, 255, 255}, 1), describe(pixelAt(bytes, 1)));
}

void TestColourConversion::unusableProfilesAreRefused_data()
{
    // Each row gives a stamp profile and a photo profile, where an empty stamp profile means sRGB.
    QTest::addColumn<QByteArray>("stampProfile");
    QTest::addColumn<QByteArray>("imageProfile");
    const QByteArray srgb = srgbProfile();
    QByteArray cut = adobeRgbProfile();
    // Drops the last 40 bytes, so some tag data that the header points to is missing.
    cut.chop(40);
    QByteArray scrambled = adobeRgbProfile();
    // Overwrites every third byte after the 128-byte header, which leaves the header readable but
    // breaks the tags.
    for (qsizetype i = 128; i < scrambled.size(); i += 3)
        scrambled[i] = char(0xa5);
    QByteArray wrongSignature = adobeRgbProfile();
    // Bytes 36 to 39 of an ICC header hold the file signature, and this replaces them.
    wrongSignature.replace(36, 4, "xxxx");
    QTest::newRow("random bytes") << QByteArray() << QByteArray("not a profile at all");
    QTest::newRow("cut short") << QByteArray() << cut;
    QTest::newRow("tag data scrambled") << QByteArray() << scrambled;
    QTest::newRow("no acsp signature") << QByteArray() << wrongSignature;
    QTest::newRow("CMYK photo") << QByteArray() << simpleCmykProfile();
    QTest::newRow("CMYK stamp") << simpleCmykProfile() << srgb;
    QTest::newRow("damaged stamp profile") << QByteArray("damaged") << srgb;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only reports the size. The second call writes the profile
    // into a buffer of that size.
    cmsSaveProfileToMem(lab, nullptr, &size);
    QByteArray labProfile(qsizetype(size), '\0');
    cmsSaveProfileToMem(lab, labProfile.data(), &size);
    cmsCloseProfile(lab);
    QTest::newRow("Lab photo (abstract profile)") << QByteArray() << labProfile;
}

void TestColourConversion::unusableProfilesAreRefused()
{
    QFETCH(QByteArray, stampProfile);
    QFETCH(QByteArray, imageProfile);
    const auto original = pixels({{255, 0, 0, 255}, {12, 200, 99, 7}});
    auto bytes = original;
    StampColourConverter converter;
    // A refusal returns false and must leave every byte as it was.
    QVERIFY(!converter.convert(bytes.data(), 2, stampProfile, imageProfile));
    QVERIFY(bytes == original);
    // The same again, from the cache.
    QVERIFY(!converter.convert(bytes.data(), 2, stampProfile, imageProfile));
    QVERIFY(bytes == original);
}

void TestColourConversion::transformsAreKeptForTheNextPhoto()
{
    const QByteArray adobe = adobeRgbProfile();
    StampColourConverter converter;
    auto first = pixels({{255, 0, 0, 255}});
    QElapsedTimer timer;
    timer.start();
    // Times the first call on its own, because that call builds the transform.
    QVERIFY(converter.convert(first.data(), 1, QByteArray(), adobe));
    const qint64 made = timer.nsecsElapsed();
    timer.restart();
    constexpr int photos = 1000;
    for (int i = 0; i < photos; ++i) {
        auto bytes = pixels({{255, 0, 0, 255}});
        // Passes a fresh copy of the profile bytes each time, so the cache has to match profiles
        // by content to find the transform again.
        QVERIFY(converter.convert(bytes.data(), 1, QByteArray(), QByteArray(adobe.constData(), adobe.size())));
        QVERIFY(bytes == first);
    }
    const qint64 reused = timer.nsecsElapsed() / photos;
    qDebug() << "making the transform took" << made / 1000 << "us, using it again" << reused / 1000 << "us";
    // Reuse must be at least five times faster than the first call. Averaged over 1000 calls,
    // building the transform anew every time would fail this.
    QVERIFY(reused * 5 < made);

    // More pairs than the cache holds still convert right.
    std::vector<QByteArray> profiles;
    // Makes cacheSize + 4 grey profiles with gammas 1.0, 1.1, 1.2 and so on, all different, so the
    // cache must drop entries. The second round then asks again for pairs that were dropped.
    for (int i = 0; i < StampColourConverter::cacheSize + 4; ++i)
        profiles.push_back(greyProfile(1.0 + 0.1 * i));
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            auto bytes = pixels({{255, 255, 255, 255}, {0, 0, 0, 255}});
            QVERIFY(converter.convert(bytes.data(), 2, QByteArray(), profiles[i]));
            // White and black map to white and black under every gamma, so the expected values
            // hold whichever profile is used.
            QVERIFY2(near(pixelAt(bytes, 0), {255, 255, 255, 255}, 1), describe(pixelAt(bytes, 0)));
            QVERIFY2(near(pixelAt(bytes, 1), {0, 0, 0, 255}, 1), describe(pixelAt(bytes, 1)));
        }
    }
}

void TestColourConversion::largeStampInChunks()
{
    // More pixels than one chunk, each converted like the first.
    constexpr std::size_t count = 5000;
    std::vector<std::uint8_t> bytes;
    // Alpha is i cut to eight bits, so it runs from 0 to 255 and starts again, which lets each
    // pixel's alpha be checked against its index.
    for (std::size_t i = 0; i < count; ++i)
        bytes.insert(bytes.end(), {255, 0, 0, std::uint8_t(i)});
    StampColourConverter converter;
    QVERIFY(converter.convert(bytes.data(), count, QByteArray(), adobeRgbProfile()));
    const Rgba first = pixelAt(bytes, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const Rgba pixel = pixelAt(bytes, i);
        // Every input pixel is the same red, so every output must match the first. A pixel
        // converted differently at a chunk boundary fails here.
        QVERIFY(pixel[0] == first[0] && pixel[1] == first[1] && pixel[2] == first[2]);
        QCOMPARE(pixel[3], std::uint8_t(i));
    }
}

void TestColourConversion::cmykToSrgb()
{
    const QByteArray cmyk = simpleCmykProfile();
    QVERIFY(cmyk.size() > 128);
    // Four CMYK pixels of four bytes each: no ink, magenta plus yellow, black only, and cyan plus
    // magenta. By the profile's formula, magenta plus yellow gives R = (1 - 0)(1 - 0) = 1 with G =
    // B = 0, which is red. Cyan plus magenta gives blue.
    const std::vector<std::uint8_t> source = {0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 255, 0, 0};
    // Three bytes per RGB output pixel, filled with 7 first so that bytes the call did not write
    // can be recognised.
    std::vector<std::uint8_t> rgb(4 * 3, 7);
    QVERIFY(convertToSrgb(source.data(), PixelLayout::Cmyk8, 4, cmyk, rgb.data()));
    const auto at = [&](int i) { return Rgba{rgb[size_t(i) * 3], rgb[size_t(i) * 3 + 1], rgb[size_t(i) * 3 + 2], 0}; };
    QVERIFY2(near(at(0), {255, 255, 255, 0}, 3), describe(at(0)));
    // Chromatic colours get a looser tolerance (8) than white and black (3).
    QVERIFY2(near(at(1), {255, 0, 0, 0}, 8), describe(at(1)));
    QVERIFY2(near(at(2), {0, 0, 0, 0}, 3), describe(at(2)));
    QVERIFY2(near(at(3), {0, 0, 255, 0}, 8), describe(at(3)));

    // No CMYK without its profile, nor with a profile of another space.
    std::vector<std::uint8_t> untouched(4 * 3, 7);
    QVERIFY(!convertToSrgb(source.data(), PixelLayout::Cmyk8, 4, QByteArray(), untouched.data()));
    QVERIFY(!convertToSrgb(source.data(), PixelLayout::Cmyk8, 4, srgbProfile(), untouched.data()));
    QVERIFY(!convertToSrgb(source.data(), PixelLayout::Cmyk8, 4, "damaged", untouched.data()));
    // A refused call must not have written a single output byte.
    QVERIFY(std::all_of(untouched.begin(), untouched.end(), [](std::uint8_t v) { return v == 7; }));
}

void TestColourConversion::rgbAndGreyToSrgb()
{
    const QByteArray adobe = adobeRgbProfile();
    // Adobe RGB's (219, 0, 0) is about sRGB red; alpha copied.
    std::vector<std::uint8_t> rgba = {219, 0, 0, 77};
    // Source and output are the same buffer, so the conversion must work in place. The alpha of 77
    // is carried over unchanged.
    QVERIFY(convertToSrgb(rgba.data(), PixelLayout::Rgba8, 1, adobe, rgba.data()));
    QVERIFY2(near({rgba[0], rgba[1], rgba[2], rgba[3]}, {255, 0, 0, 77}, 2),
             describe({rgba[0], rgba[1], rgba[2], rgba[3]}));
    std::vector<std::uint8_t> rgb = {219, 0, 0};
    QVERIFY(convertToSrgb(rgb.data(), PixelLayout::Rgb8, 1, adobe, rgb.data()));
    QVERIFY2(near({rgb[0], rgb[1], rgb[2], 0}, {255, 0, 0, 0}, 2), describe({rgb[0], rgb[1], rgb[2], 0}));
    // Without a profile, RGB is sRGB already.
    std::vector<std::uint8_t> same = {1, 2, 3, 4, 5, 6};
    std::vector<std::uint8_t> copy(6, 0);
    // Two RGB pixels with no profile are copied unchanged into the separate output.
    QVERIFY(convertToSrgb(same.data(), PixelLayout::Rgb8, 2, QByteArray(), copy.data()));
    QVERIFY(copy == same);
    // Grey with its profile, and without (sRGB's curve).
    const std::vector<std::uint8_t> grey = {0, 128, 255};
    // Three grey input pixels give nine RGB output bytes, with the grey repeated in each channel.
    std::vector<std::uint8_t> out(9, 0);
    QVERIFY(convertToSrgb(grey.data(), PixelLayout::Grey8, 3, greyProfile(1.0), out.data()));
    // Only the middle pixel, grey 128, is checked, against the same 188 as in greyStamp.
    QVERIFY2(near({out[3], out[4], out[5], 0}, {188, 188, 188, 0}, 2), describe({out[3], out[4], out[5], 0}));
    QVERIFY(convertToSrgb(grey.data(), PixelLayout::Grey8, 3, QByteArray(), out.data()));
    // Without a profile the grey is taken as already on sRGB's curve, so each value is copied into
    // R, G and B unchanged.
    QVERIFY((out == std::vector<std::uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255}));
    // A grey profile for RGB pixels is refused.
    QVERIFY(!convertToSrgb(rgb.data(), PixelLayout::Rgb8, 1, greyProfile(), rgb.data()));
}

// Runs the tests under a core application, with no GUI.
QTEST_GUILESS_MAIN(TestColourConversion)
#include "tst_ColourConversion.moc"
