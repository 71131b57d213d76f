#pragma once

#include "EmbeddedMetadata.h"
#include "RasterView.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace markwell::test {

// A generated picture for the writers: a flat block on the left (runs), a busy gradient
// on the right (literals), alpha rising across it from fully clear to opaque, 16-bit
// samples whose two bytes differ, and rows padded past their samples.
class TestPicture
{
public:
    TestPicture(int width, int height, int channels, int bitsPerSample);

    RasterView view() const;
    // What the picture holds at x, y in the channel, at its own depth.
    int sample(int x, int y, int channel) const;
    // The pixel as a reader shows it in RGBA at 16 bits: grey spread to all three
    // colours, no alpha as opaque, 8-bit samples scaled by 257.
    void rgba64(int x, int y, quint16 rgba[4]) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int channels() const { return m_channels; }
    int bitsPerSample() const { return m_bitsPerSample; }

private:
    int m_width;
    int m_height;
    int m_channels;
    int m_bitsPerSample;
    std::size_t m_rowBytes;
    std::vector<std::uint16_t> m_storage;
};

// A small ICC profile with a valid header for the colour space ("RGB " or "GRAY") and a
// private tag that fills it up to the size asked for.
QByteArray iccProfile(const char colourSpace[4], int size = 600);
// TIFF-structured EXIF, little-endian, with the orientation as its one tag.
QByteArray exifWithOrientation(int orientation);
// IPTC-IIM records: record version, a caption of odd length and a keyword.
QByteArray iptcRecords();
QByteArray iptcCaption();
// A short XMP packet with a title.
QByteArray xmpPacket();
// All parts filled, the profile matching the picture's colours.
EmbeddedMetadata fullMetadata(int channels);

using StreamWriter = std::function<bool(std::FILE *, QString *)>;
// What the writer put into a fresh read-write stream; empty when it reported failure,
// with its reason in error.
QByteArray writtenBytes(const StreamWriter &write, QString *error);
// The bytes saved under a name in a folder, for readers that take a file name.
QString savedFile(const QString &folder, const QString &name, const QByteArray &bytes);

// Names a result must not carry: the codec libraries' and a writer's signature.
QStringList foreignNames();

} // namespace markwell::test
