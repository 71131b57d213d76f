// The image header probe reads a file before any decoder does, so it sees hostile
// headers first. Whatever the bytes, it returns, says something coherent, and leaves
// the device usable.

#include "FuzzCheck.h"
#include "ImageHeader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace markwell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    // Start away from the beginning: the probe must read the header from the start.
    buffer.seek(qint64(size / 2));

    const ImageHeader header = probeImageHeader(buffer);
    FUZZ_CHECK(header.decodedBytes() >= 0);
    switch (header.status) {
    case ImageHeader::Status::Known:
        FUZZ_CHECK(!header.format.isEmpty());
        break;
    case ImageHeader::Status::Damaged:
        FUZZ_CHECK(!header.format.isEmpty());
        FUZZ_CHECK(!header.problem.isEmpty());
        break;
    case ImageHeader::Status::Unknown:
        FUZZ_CHECK(header.format.isEmpty());
        break;
    }
    return 0;
}
