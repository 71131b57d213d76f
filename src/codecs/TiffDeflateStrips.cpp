#include "TiffDeflateStrips.h"

#include "EncoderThreads.h"
#include "RasterCheck.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace markwell {

namespace {

constexpr int MaxThreads = 8;
// Finished strips may wait for the writer in a ring this many times the threads' number,
// so that compressing goes on while earlier strips are written.
constexpr std::size_t SlotsPerThread = 2;

struct CompressorDeleter
{
    void operator()(libdeflate_compressor *compressor) const { libdeflate_free_compressor(compressor); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

std::uint16_t loadSample(const std::uint8_t *bytes)
{
    std::uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// One row as TIFF's horizontal predictor stores it: every sample less the same sample of
// the pixel before it, modulo its depth; the first pixel as it is. 16-bit samples are
// worked out at their value and stored in the file's byte order.
void predictRow(const std::uint8_t *in, std::uint8_t *out, const RasterView &picture, bool swapBytes)
{
    const std::size_t samples = std::size_t(picture.width) * std::size_t(picture.channels);
    const std::size_t channels = std::size_t(picture.channels);
    if (picture.bitsPerSample == 8) {
        std::memcpy(out, in, channels);
        for (std::size_t i = channels; i < samples; ++i)
            out[i] = std::uint8_t(in[i] - in[i - channels]);
        return;
    }
    const auto store = [out, swapBytes](std::size_t i, std::uint16_t value) {
        if (swapBytes)
            value = std::uint16_t((value >> 8) | (value << 8));
        std::memcpy(out + 2 * i, &value, sizeof value);
    };
    for (std::size_t i = 0; i < channels; ++i)
        store(i, loadSample(in + 2 * i));
    for (std::size_t i = channels; i < samples; ++i)
        store(i, std::uint16_t(loadSample(in + 2 * i) - loadSample(in + 2 * (i - channels))));
}

struct Slot
{
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0; // 0 when compressing failed
    bool ready = false;
};

// What one thread compresses with.
struct Worker
{
    Compressor compressor;
    std::vector<std::uint8_t> predicted;
};

// The strips in flight. A strip is compressed into the slot its index gives, once the
// strip a ring's length before it has been written; the calling thread writes the ready
// slots in order and compresses whatever is free to take while the next one is not ready.
class StripRing
{
public:
    StripRing(const RasterView &picture, const TiffStripLayout &layout, std::size_t threads)
        : m_picture(picture)
        , m_layout(layout)
        , m_stripCount((std::uint32_t(picture.height) + layout.rowsPerStrip - 1) / layout.rowsPerStrip)
        , m_rowBytes(packedRowBytes(picture))
        , m_swapBytes(layout.bigEndian != (std::endian::native == std::endian::big))
    {
        const std::size_t stripBytes = std::size_t(layout.rowsPerStrip) * m_rowBytes;
        // Fewer compressors than asked for only mean fewer threads.
        for (std::size_t i = 0; i < threads; ++i) {
            Compressor compressor(libdeflate_alloc_compressor(std::clamp(layout.level, 0, 12)));
            if (!compressor)
                break;
            m_workers.push_back(Worker{std::move(compressor), std::vector<std::uint8_t>(stripBytes)});
        }
        if (m_workers.empty())
            return;
        const std::size_t bound = libdeflate_zlib_compress_bound(m_workers.front().compressor.get(), stripBytes);
        m_slots.resize(std::min<std::size_t>(m_workers.size() * SlotsPerThread, m_stripCount));
        for (Slot &slot : m_slots)
            slot.bytes.resize(bound);
    }

    bool started() const { return !m_workers.empty() && !m_slots.empty(); }
    std::size_t workerCount() const { return m_workers.size(); }

    // Compresses strips until none is left or the work stopped.
    void help(Worker &worker)
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_slotFreed.wait(lock, [this] { return m_stopped || m_claimed >= m_stripCount || claimable(); });
            if (m_stopped || m_claimed >= m_stripCount)
                return;
            compressNext(worker, lock);
        }
    }

    // Hands every strip to the sink in order, compressing while it waits. False when the
    // sink refused a strip or a strip could not be compressed.
    bool writeAll(Worker &worker, const TiffStripSink &sink)
    {
        std::unique_lock lock(m_mutex);
        while (m_written < m_stripCount) {
            Slot &slot = m_slots[m_written % m_slots.size()];
            if (slot.ready) {
                lock.unlock();
                const bool taken = slot.size > 0 && sink(m_written, slot.bytes.data(), slot.size);
                lock.lock();
                slot.ready = false;
                ++m_written;
                if (!taken) {
                    m_failedToCompress = slot.size == 0;
                    m_stopped = true;
                    m_slotFreed.notify_all();
                    return false;
                }
                m_slotFreed.notify_all();
            } else if (claimable()) {
                compressNext(worker, lock);
            } else {
                m_stripReady.wait(lock);
            }
        }
        return true;
    }

    // Lets the helpers go, whatever is left undone.
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_slotFreed.notify_all();
    }

    Worker &worker(std::size_t index) { return m_workers[index]; }
    bool failedToCompress() const { return m_failedToCompress; }

private:
    bool claimable() const { return m_claimed < m_stripCount && m_claimed < m_written + m_slots.size(); }

    // Takes the next strip, compresses it with the lock released, and marks it ready.
    void compressNext(Worker &worker, std::unique_lock<std::mutex> &lock)
    {
        const std::uint32_t strip = m_claimed++;
        Slot &slot = m_slots[strip % m_slots.size()];
        lock.unlock();
        const std::uint32_t top = strip * m_layout.rowsPerStrip;
        const std::uint32_t rows = std::min(m_layout.rowsPerStrip, std::uint32_t(m_picture.height) - top);
        for (std::uint32_t row = 0; row < rows; ++row)
            predictRow(m_picture.data + std::size_t(top + row) * m_picture.rowBytes,
                       worker.predicted.data() + std::size_t(row) * m_rowBytes, m_picture, m_swapBytes);
        slot.size = libdeflate_zlib_compress(worker.compressor.get(), worker.predicted.data(),
                                             std::size_t(rows) * m_rowBytes, slot.bytes.data(), slot.bytes.size());
        lock.lock();
        slot.ready = true;
        m_stripReady.notify_all();
    }

    const RasterView m_picture;
    const TiffStripLayout m_layout;
    const std::uint32_t m_stripCount;
    const std::size_t m_rowBytes;
    const bool m_swapBytes;
    std::vector<Worker> m_workers;
    std::vector<Slot> m_slots;

    std::mutex m_mutex;
    std::condition_variable m_slotFreed;
    std::condition_variable m_stripReady;
    std::uint32_t m_claimed = 0;
    std::uint32_t m_written = 0;
    bool m_stopped = false;
    bool m_failedToCompress = false;
};

// The helper threads, stopped and joined however the work ends.
class Helpers
{
public:
    explicit Helpers(StripRing &ring)
        : m_ring(ring)
    {
    }
    ~Helpers()
    {
        m_ring.stop();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Starts a helper on each worker after the first, as many as the system gives; the
    // calling thread does the rest.
    void start()
    {
        try {
            for (std::size_t i = 1; i < m_ring.workerCount(); ++i)
                m_threads.emplace_back([this, i] { m_ring.help(m_ring.worker(i)); });
        } catch (const std::system_error &) {
        }
    }

private:
    StripRing &m_ring;
    std::vector<std::thread> m_threads;
};

} // namespace

bool deflateTiffStrips(const RasterView &picture, const TiffStripLayout &layout, const TiffStripSink &sink, int threads,
                       QString *error)
{
    if (layout.rowsPerStrip == 0)
        return failWith(error, QStringLiteral("A strip must hold at least one row."));
    if (threads <= 0)
        threads = std::min(encoderThreads(), int(MaxThreads));
    const std::uint32_t stripCount = (std::uint32_t(picture.height) + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
    StripRing ring(picture, layout, std::size_t(std::clamp(threads, 1, int(std::min<std::uint32_t>(stripCount, 64)))));
    if (!ring.started())
        return failWith(error, QStringLiteral("out of memory"));
    Helpers helpers(ring);
    helpers.start();
    if (ring.writeAll(ring.worker(0), sink))
        return true;
    if (ring.failedToCompress())
        return failWith(error, QStringLiteral("a strip could not be compressed"));
    return false;
}

} // namespace markwell
