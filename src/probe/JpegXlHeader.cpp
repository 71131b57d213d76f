#include "HeaderReading.h"

#include <utility>

namespace markwell::probe {

namespace {

// The codestream's fields are packed least significant bit first.
class BitReader
{
public:
    explicit BitReader(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }

    // False once a read went past the bytes at hand.
    bool ok() const { return m_ok; }

    std::uint32_t bits(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++m_position) {
            const qsizetype byte = qsizetype(m_position / 8);
            if (byte >= m_bytes.size()) {
                m_ok = false;
                return 0;
            }
            value |= std::uint32_t((uchar(m_bytes[byte]) >> (m_position % 8)) & 1) << i;
        }
        return value;
    }

    // A size field: two bits choose how many bits follow; the value is one more.
    std::int64_t size()
    {
        static constexpr int Widths[4] = {9, 13, 18, 30};
        return std::int64_t(bits(Widths[bits(2)])) + 1;
    }

private:
    QByteArray m_bytes;
    std::int64_t m_position = 0;
    bool m_ok = true;
};

constexpr int CodestreamHeadBytes = 16;

// The first bytes of the codestream, found in the container's "jxlc" box or its first
// "jxlp" part (after the part's index); empty when the container holds none.
QByteArray codestreamInContainer(Reader &reader)
{
    std::int64_t at = 12; // after the signature box
    QByteArray b;
    for (int boxes = 0; boxes < 100'000 && at < reader.size(); ++boxes) {
        if (!reader.readAt(at, 8, b))
            return {};
        std::int64_t length = be32(b, 0);
        const QByteArray type = b.mid(4, 4);
        std::int64_t headerLength = 8;
        if (length == 1) {
            if (!reader.readAt(at + 8, 8, b) || be64(b, 0) > std::uint64_t(Saturated))
                return {};
            length = std::int64_t(be64(b, 0));
            headerLength = 16;
        } else if (length == 0) {
            length = reader.size() - at;
        }
        if (length < headerLength)
            return {};
        if (type == "jxlc")
            return reader.bytesAt(at + headerLength, CodestreamHeadBytes);
        if (type == "jxlp")
            return reader.bytesAt(at + headerLength + 4, CodestreamHeadBytes);
        at = saturatingAdd(at, length);
    }
    return {};
}

} // namespace

// A JPEG XL file is a bare codestream or an ISO media style container holding one. The
// codestream starts with its signature and the size header; the size may be stated
// as a multiple of 8, and the width as a fixed ratio of the height.
ImageHeader probeJpegXl(Reader &reader)
{
    const QByteArray head = reader.bytesAt(0, 12);
    const QByteArray codestream =
        head.startsWith(QByteArray("\xFF\x0A", 2)) ? reader.bytesAt(0, CodestreamHeadBytes) : codestreamInContainer(reader);
    if (!codestream.startsWith(QByteArray("\xFF\x0A", 2)))
        return damaged("jxl", "no codestream");
    BitReader bits(codestream.mid(2));
    const bool small = bits.bits(1) != 0;
    const std::int64_t height = small ? (std::int64_t(bits.bits(5)) + 1) * 8 : bits.size();
    const std::uint32_t ratio = bits.bits(3);
    std::int64_t width = 0;
    if (ratio == 0) {
        width = small ? (std::int64_t(bits.bits(5)) + 1) * 8 : bits.size();
    } else {
        static constexpr int Ratios[8][2] = {{1, 1}, {1, 1}, {12, 10}, {4, 3}, {3, 2}, {16, 9}, {5, 4}, {2, 1}};
        width = height * Ratios[ratio][0] / Ratios[ratio][1];
    }
    if (!bits.ok())
        return damaged("jxl", "cut short in its header");
    // The bit depth and channels come later in the header, behind many optional fields;
    // the decoder checks its output against the limits once it knows them.
    return checkedSize(known("jxl", width, height, 0, 0));
}

} // namespace markwell::probe
