// The configuration decoder reads files a user hands us. Whatever the bytes, it must
// return, and what it accepts must come back the same after writing and reading again.

#include "ConfigCodec.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace markwell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ConfigDecodeResult decoded = decodeConfig(bytes);
    if (!decoded.ok()) {
        FUZZ_CHECK(decoded.settings == StampSettings{});
        return 0;
    }
    const ConfigDecodeResult again = decodeConfig(encodeConfig(decoded.settings, decoded.configurationName));
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.settings == decoded.settings);
    FUZZ_CHECK(again.configurationName == decoded.configurationName);
    return 0;
}
