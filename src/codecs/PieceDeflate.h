#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace markwell {

// One zlib stream made of pieces compressed at once on several cores, as parallel gzip
// tools make theirs: each piece is deflated on its own, its last block is made a
// non-last one and closed with an empty stored block on a byte boundary, so the pieces
// join into one valid stream. Each piece starts without the window of the one before,
// which costs a little size for pieces of a megabyte or more.
struct PieceDeflate
{
    int pieceCount = 0;
    int level = 6; // libdeflate's scale, 0 (stored) to 12
    // A piece that `level` packs to less than `packedShare` of its size is compressed
    // again at `packedLevel`: drawings and flat areas gain most from a higher level, and
    // cost little there, while photographic data gains almost nothing. Off at 0.
    double packedShare = 0;
    int packedLevel = 6;
    // Fills `raw` with the bytes of piece `index`; called on any thread, at most once per
    // piece. False stops the stream.
    std::function<bool(int index, std::vector<std::uint8_t> &raw)> makePiece;
    // Takes the stream's next bytes, in order, on the calling thread: the first call
    // carries the zlib header, the last the checksum. False stops the stream.
    std::function<bool(const std::uint8_t *bytes, std::size_t size)> write;
};

// Makes the stream with up to `threads` threads (0: `encoderThreads()`). False when a
// piece or a write failed, or memory ran out.
bool compressInPieces(const PieceDeflate &job, int threads = 0);

} // namespace markwell
