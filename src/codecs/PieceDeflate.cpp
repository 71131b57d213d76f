#include "PieceDeflate.h"

#include "EncoderThreads.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <thread>

namespace markwell {

namespace {

struct CompressorDeleter
{
    void operator()(libdeflate_compressor *compressor) const { libdeflate_free_compressor(compressor); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// The deflate data of one piece, ready to be followed by another piece's.
struct Piece
{
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    bool ok = false;
};

// Turns a whole raw deflate stream into one that the next piece's blocks may follow: the
// last block loses its last-block bit, and an empty stored block brings the stream to a
// byte boundary. Where the last block starts is found by inflating with stops at block
// boundaries.
bool makeJoinable(std::vector<std::uint8_t> &bytes)
{
    z_stream stream = {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = bytes.data();
    stream.avail_in = uInt(bytes.size());
    std::array<Bytef, 1 << 16> scratch;
    std::size_t headerByte = 0; // where the block being inflated begins
    int headerBit = 0;
    int unused = 0;             // bits left over in the last byte of the last block
    std::size_t consumed = 0;   // bytes up to the end of the last block
    bool ended = false;
    while (!ended) {
        stream.next_out = scratch.data();
        stream.avail_out = uInt(scratch.size());
        const int result = inflate(&stream, Z_BLOCK);
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_in > 0))
            break;
        if ((stream.data_type & 128) == 0)
            continue;
        // At a block's end: the next block's header, if any, starts at the first unused bit.
        unused = stream.data_type & 7;
        consumed = std::size_t(stream.next_in - bytes.data());
        if (stream.data_type & 64) {
            ended = true; // that was the last block
        } else {
            headerByte = unused > 0 ? consumed - 1 : consumed;
            headerBit = unused > 0 ? 8 - unused : 0;
        }
    }
    inflateEnd(&stream);
    if (!ended || consumed == 0 || headerByte >= consumed)
        return false;

    bytes.resize(consumed);
    bytes[headerByte] &= std::uint8_t(~(1u << headerBit));
    if (unused > 0)
        bytes.back() &= std::uint8_t(0xFFu >> unused);
    // An empty stored block: three zero header bits (not last, stored), padding to the
    // byte, then the length 0 and its complement.
    if (unused < 3)
        bytes.push_back(0);
    bytes.insert(bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

// A thread's compressors: one at the job's level, one for pieces that pack well.
struct Compressors
{
    Compressor first;
    Compressor packed;
};

std::size_t deflatePiece(libdeflate_compressor *compressor, Piece &piece)
{
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, piece.raw.size());
    piece.deflated.resize(bound);
    const std::size_t size =
        libdeflate_deflate_compress(compressor, piece.raw.data(), piece.raw.size(), piece.deflated.data(), bound);
    piece.deflated.resize(size);
    return size;
}

void compressPiece(const PieceDeflate &job, const Compressors &compressors, int index, Piece &piece)
{
    piece.ok = false;
    try {
        piece.raw.clear();
        if (!job.makePiece(index, piece.raw))
            return;
        std::size_t size = deflatePiece(compressors.first.get(), piece);
        if (size > 0 && compressors.packed && double(size) < job.packedShare * double(piece.raw.size()))
            size = deflatePiece(compressors.packed.get(), piece);
        if (size == 0)
            return;
        piece.adler = libdeflate_adler32(1, piece.raw.data(), piece.raw.size());
        const bool last = index == job.pieceCount - 1;
        piece.ok = last || makeJoinable(piece.deflated);
    } catch (const std::bad_alloc &) {
        piece.ok = false;
    }
}

// The two bytes that open a zlib stream with a 32 kB window, its level told roughly.
std::array<std::uint8_t, 2> zlibHeader(int level)
{
    const unsigned method = 0x78;
    const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned flags = flevel << 6;
    flags += 31 - (method * 256 + flags) % 31;
    return {std::uint8_t(method), std::uint8_t(flags)};
}

} // namespace

bool compressInPieces(const PieceDeflate &job, int threads)
{
    if (job.pieceCount <= 0 || !job.makePiece || !job.write)
        return false;
    if (threads <= 0)
        threads = encoderThreads();
    threads = std::clamp(threads, 1, std::min(job.pieceCount, 16));

    std::vector<Compressors> compressors(static_cast<std::size_t>(threads));
    for (Compressors &thread : compressors) {
        thread.first.reset(libdeflate_alloc_compressor(std::clamp(job.level, 0, 12)));
        if (job.packedShare > 0)
            thread.packed.reset(libdeflate_alloc_compressor(std::clamp(job.packedLevel, 0, 12)));
        if (!thread.first || (job.packedShare > 0 && !thread.packed))
            return false;
    }
    std::vector<Piece> pieces(static_cast<std::size_t>(threads));

    const auto header = zlibHeader(job.level);
    if (!job.write(header.data(), header.size()))
        return false;
    uLong adler = adler32(0, nullptr, 0);
    // A round compresses as many pieces as there are threads, then writes them in order.
    for (int first = 0; first < job.pieceCount; first += threads) {
        const int count = std::min(threads, job.pieceCount - first);
        std::vector<std::thread> helpers;
        try {
            for (int i = 1; i < count; ++i)
                helpers.emplace_back(compressPiece, std::cref(job), std::cref(compressors[std::size_t(i)]), first + i,
                                     std::ref(pieces[std::size_t(i)]));
        } catch (const std::system_error &) {
            // Too few threads to be had: the rest are done here.
            for (int i = int(helpers.size()) + 1; i < count; ++i)
                compressPiece(job, compressors[std::size_t(i)], first + i, pieces[std::size_t(i)]);
        }
        compressPiece(job, compressors[0], first, pieces[0]);
        for (std::thread &helper : helpers)
            helper.join();
        for (int i = 0; i < count; ++i) {
            const Piece &piece = pieces[std::size_t(i)];
            if (!piece.ok || !job.write(piece.deflated.data(), piece.deflated.size()))
                return false;
            adler = adler32_combine(adler, piece.adler, z_off_t(piece.raw.size()));
        }
    }
    const std::array<std::uint8_t, 4> checksum = {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16),
                                                  std::uint8_t(adler >> 8), std::uint8_t(adler)};
    return job.write(checksum.data(), checksum.size());
}

} // namespace markwell
