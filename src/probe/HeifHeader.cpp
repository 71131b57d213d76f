#include "HeaderReading.h"

#include <algorithm>

namespace markwell::probe {

namespace {

// Far more boxes, properties and associations than any real picture has; a file with
// more is not searched further.
constexpr int MaxBoxes = 10'000;

struct Box
{
    QByteArray type;
    std::int64_t content = 0; // where the box's content starts
    std::int64_t end = 0;
};

// The box at `at`, which must end by `limit`.
bool boxAt(Reader &reader, std::int64_t at, std::int64_t limit, Box &box)
{
    QByteArray b;
    if (!reader.readAt(at, 8, b))
        return false;
    std::int64_t length = be32(b, 0);
    box.type = b.mid(4, 4);
    box.content = at + 8;
    if (length == 1) {
        if (!reader.readAt(at + 8, 8, b) || be64(b, 0) > std::uint64_t(Saturated))
            return false;
        length = std::int64_t(be64(b, 0));
        box.content = at + 16;
    } else if (length == 0) {
        length = limit - at;
    }
    box.end = saturatingAdd(at, length);
    return box.end >= box.content && box.end <= limit;
}

// The first box of `type` among the boxes from `start` to `end`.
bool findBox(Reader &reader, std::int64_t start, std::int64_t end, const char *type, Box &found)
{
    std::int64_t at = start;
    for (int boxes = 0; boxes < MaxBoxes && at + 8 <= end; ++boxes) {
        if (!boxAt(reader, at, end, found))
            return false;
        if (found.type == type)
            return true;
        at = found.end;
    }
    return false;
}

// Bytes are read as the stated integers; one cut off by the box's end reads as absent.
bool readInBox(Reader &reader, const Box &box, std::int64_t at, int count, QByteArray &out)
{
    return at + count <= box.end && reader.readAt(at, count, out);
}

bool hasBrand(const QByteArray &brands, std::initializer_list<const char *> wanted)
{
    for (qsizetype at = 0; at + 4 <= brands.size(); at += 4) {
        const QByteArray brand = brands.mid(at, 4);
        if (std::any_of(wanted.begin(), wanted.end(), [&](const char *name) { return brand == name; }))
            return true;
    }
    return false;
}

// The 1-based indexes of the properties the item `item` has, from the "ipma" box.
std::vector<int> propertiesOf(Reader &reader, const Box &ipma, std::uint32_t item)
{
    QByteArray b;
    if (!readInBox(reader, ipma, ipma.content, 8, b))
        return {};
    const int version = uchar(b[0]);
    const bool wideIndexes = (uchar(b[3]) & 1) != 0;
    const std::uint32_t entries = be32(b, 4);
    std::int64_t at = ipma.content + 8;
    for (std::uint32_t entry = 0; entry < entries && entry < MaxBoxes; ++entry) {
        const int idBytes = version < 1 ? 2 : 4;
        if (!readInBox(reader, ipma, at, idBytes + 1, b))
            return {};
        const std::uint32_t id = idBytes == 2 ? be16(b, 0) : be32(b, 0);
        const int count = uchar(b[idBytes]);
        at += idBytes + 1;
        const int indexBytes = wideIndexes ? 2 : 1;
        if (id != item) {
            at += std::int64_t(count) * indexBytes;
            continue;
        }
        if (!readInBox(reader, ipma, at, count * indexBytes, b))
            return {};
        std::vector<int> indexes;
        for (int i = 0; i < count; ++i)
            indexes.push_back(wideIndexes ? int(be16(b, i * 2) & 0x7FFF) : (uchar(b[i]) & 0x7F));
        return indexes;
    }
    return {};
}

} // namespace

// HEIF and AVIF files are ISO media files whose "meta" box names a primary item; the
// size of that item is in its "ispe" property, and its bit depth in "pixi" when
// present. Properties sit in order in "ipco"; "ipma" ties items to them.
ImageHeader probeHeif(Reader &reader)
{
    Box ftyp;
    if (!boxAt(reader, 0, reader.size(), ftyp) || ftyp.type != "ftyp" || ftyp.end - ftyp.content < 8 ||
        ftyp.end - ftyp.content > 4096)
        return {};
    QByteArray brands = reader.bytesAt(ftyp.content, int(ftyp.end - ftyp.content));
    brands.remove(4, 4); // the minor version
    const char *format = nullptr;
    if (hasBrand(brands, {"avif", "avis"}))
        format = "avif";
    else if (hasBrand(brands, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}))
        format = "heif";
    else
        return {};

    Box meta;
    Box pitm;
    Box iprp;
    Box ipco;
    Box ipma;
    if (!findBox(reader, ftyp.end, reader.size(), "meta", meta))
        return damaged(format, "no item information");
    const std::int64_t children = meta.content + 4; // after the version and flags
    if (!findBox(reader, children, meta.end, "pitm", pitm) || !findBox(reader, children, meta.end, "iprp", iprp) ||
        !findBox(reader, iprp.content, iprp.end, "ipco", ipco) || !findBox(reader, iprp.content, iprp.end, "ipma", ipma))
        return damaged(format, "no primary item with properties");
    QByteArray b;
    if (!readInBox(reader, pitm, pitm.content, 4, b))
        return damaged(format, "a broken primary item");
    const bool longId = uchar(b[0]) != 0;
    if (!readInBox(reader, pitm, pitm.content + 4, longId ? 4 : 2, b))
        return damaged(format, "a broken primary item");
    const std::uint32_t primary = longId ? be32(b, 0) : be16(b, 0);

    const std::vector<int> indexes = propertiesOf(reader, ipma, primary);
    std::int64_t width = -1;
    std::int64_t height = -1;
    int bits = 8;
    Box property;
    std::int64_t at = ipco.content;
    for (int index = 1; index <= MaxBoxes && at + 8 <= ipco.end; ++index) {
        if (!boxAt(reader, at, ipco.end, property))
            return damaged(format, "a broken property");
        at = property.end;
        if (std::find(indexes.begin(), indexes.end(), index) == indexes.end())
            continue;
        if (property.type == "ispe" && readInBox(reader, property, property.content + 4, 8, b)) {
            width = be32(b, 0);
            height = be32(b, 4);
        } else if (property.type == "pixi" && readInBox(reader, property, property.content + 4, 1, b)) {
            const int channels = uchar(b[0]);
            if (readInBox(reader, property, property.content + 5, channels, b)) {
                for (const char depth : b)
                    bits = std::max(bits, int(uchar(depth)));
            }
        }
    }
    if (width < 0 || height < 0)
        return damaged(format, "no size for its primary item");
    // Decoded with alpha when the file has it; the header does not say so plainly.
    return checkedSize(known(format, width, height, 4, std::min(bits, 16)));
}

} // namespace markwell::probe
