#include "StampScaling.h"

#include "EffectImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace markwell {

using effects_detail::Premul;

namespace {

// `value` × `numerator` / `denominator`, rounded halves up, for non-negative values up to
// the largest int: the product fits in 63 bits.
qint64 scaleRounded(qint64 value, qint64 numerator, qint64 denominator)
{
    return (2 * value * numerator + denominator) / (2 * denominator);
}

int clampToSide(qint64 value)
{
    return int(std::clamp<qint64>(value, 1, std::numeric_limits<int>::max()));
}

// The source pixels one target pixel is made from along one axis: a contiguous run
// starting at `first`, with their weights (summing to 1).
struct Contribution
{
    int first = 0;
    int count = 0;
    qsizetype offset = 0; // into Taps::weights
};

struct Taps
{
    std::vector<Contribution> contributions;
    std::vector<float> weights;
    bool enlarging = false; // weights may be negative: results are clamped
};

float catmullRom(double t)
{
    t = std::abs(t);
    if (t < 1)
        return float((1.5 * t - 2.5) * t * t + 1);
    if (t < 2)
        return float(((-0.5 * t + 2.5) * t - 4) * t + 2);
    return 0;
}

Taps makeTaps(int source, int target)
{
    Taps taps;
    taps.contributions.resize(std::size_t(target));
    taps.enlarging = target > source;
    if (target == source) {
        taps.weights.assign(std::size_t(target), 1.0f);
        for (int i = 0; i < target; ++i)
            taps.contributions[std::size_t(i)] = {i, 1, i};
        return taps;
    }
    const double ratio = double(source) / double(target);
    if (!taps.enlarging) {
        // Area averaging: target pixel i covers [i, i + 1) × ratio of the source.
        taps.weights.reserve(std::size_t(source) + std::size_t(target));
        for (int i = 0; i < target; ++i) {
            const double low = double(i) * ratio;
            const double high = i + 1 == target ? double(source) : double(i + 1) * ratio;
            const int first = std::clamp(int(std::floor(low)), 0, source - 1);
            const int last = std::clamp(int(std::ceil(high)) - 1, first, source - 1);
            Contribution &c = taps.contributions[std::size_t(i)];
            c.first = first;
            c.offset = qsizetype(taps.weights.size());
            double sum = 0;
            std::vector<double> local;
            for (int j = first; j <= last; ++j) {
                const double w = std::max(0.0, std::min(high, double(j + 1)) - std::max(low, double(j)));
                local.push_back(w);
                sum += w;
            }
            for (double w : local)
                taps.weights.push_back(float(w / sum));
            c.count = int(local.size());
        }
        return taps;
    }
    // Catmull-Rom: pixel centres line up, target centre i + 0.5 sits at source
    // (i + 0.5) × ratio; taps beyond the edge repeat the edge pixel.
    taps.weights.reserve(std::size_t(target) * 4);
    for (int i = 0; i < target; ++i) {
        const double x = (double(i) + 0.5) * ratio - 0.5;
        const int base = int(std::floor(x));
        std::array<double, 4> w{};
        const int first = std::max(base - 1, 0);
        const int last = std::min(base + 2, source - 1);
        double sum = 0;
        for (int k = -1; k <= 2; ++k) {
            const int j = std::clamp(base + k, 0, source - 1);
            const double weight = catmullRom(x - double(base + k));
            w[std::size_t(j - first)] += weight;
            sum += weight;
        }
        Contribution &c = taps.contributions[std::size_t(i)];
        c.first = first;
        c.count = last - first + 1;
        c.offset = qsizetype(taps.weights.size());
        for (int k = 0; k < c.count; ++k)
            taps.weights.push_back(float(w[std::size_t(k)] / sum));
    }
    return taps;
}

// One pass along a run: the weighted sum of `count` pixels `stride` apart, clamped to
// their range when the weights may be negative.
Premul combine(const Premul *pixels, qsizetype stride, const float *weights, int count, bool clampToRange)
{
    Premul sum;
    for (int k = 0; k < count; ++k)
        sum += pixels[k * stride] * weights[k];
    if (!clampToRange)
        return sum;
    Premul low = pixels[0], high = pixels[0];
    for (int k = 1; k < count; ++k) {
        const Premul &p = pixels[k * stride];
        low = {std::min(low.r, p.r), std::min(low.g, p.g), std::min(low.b, p.b), std::min(low.a, p.a)};
        high = {std::max(high.r, p.r), std::max(high.g, p.g), std::max(high.b, p.b), std::max(high.a, p.a)};
    }
    sum.a = std::clamp(sum.a, low.a, high.a);
    // Premultiplied colour never exceeds alpha.
    sum.r = std::min(std::clamp(sum.r, low.r, high.r), sum.a);
    sum.g = std::min(std::clamp(sum.g, low.g, high.g), sum.a);
    sum.b = std::min(std::clamp(sum.b, low.b, high.b), sum.a);
    return sum;
}

} // namespace

QSize scaledStampSize(QSize stamp, QSize image, StampScale edge, int percent)
{
    if (stamp.isEmpty() || image.isEmpty())
        return stamp;
    const qint64 share = std::clamp(percent, 1, 100);
    bool alongWidth = true;
    switch (edge) {
    case StampScale::Off:
        return stamp;
    case StampScale::Width:
        alongWidth = true;
        break;
    case StampScale::Height:
        alongWidth = false;
        break;
    case StampScale::ShorterEdge:
        alongWidth = image.width() <= image.height();
        break;
    case StampScale::LongerEdge:
        alongWidth = image.width() >= image.height();
        break;
    default: // a value from a newer configuration: left as it is
        return stamp;
    }
    if (alongWidth) {
        const int width = clampToSide(scaleRounded(image.width(), share, 100));
        return {width, clampToSide(scaleRounded(width, stamp.height(), stamp.width()))};
    }
    const int height = clampToSide(scaleRounded(image.height(), share, 100));
    return {clampToSide(scaleRounded(height, stamp.width(), stamp.height())), height};
}

QImage resampleStamp(const QImage &stamp, QSize size)
{
    if (stamp.isNull() || size.isEmpty() || !effectSizeAllowed(size.width(), size.height()))
        return {};
    const QImage source = straightRgba(stamp);
    if (source.isNull())
        return {};
    if (source.size() == size)
        return source;

    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const int width = size.width();
    const int height = size.height();
    // Working memory: the weights (at most source + target, or 4 × target, a side) and
    // a few rows of premultiplied floats, each 16 bytes a pixel.
    constexpr int CachedRows = 5; // Catmull-Rom needs 4; area averaging shares 1
    const qint64 rowBytes = qint64(std::max(width, sourceWidth)) * qint64(sizeof(Premul));
    if (rowBytes * (CachedRows + 2) > MaxEffectBytes)
        return {};

    const Taps across = makeTaps(sourceWidth, width);
    const Taps down = makeTaps(sourceHeight, height);

    QImage result(size, QImage::Format_RGBA8888);
    if (result.isNull())
        return {};

    // Source rows resampled across, kept while later target rows still need them.
    // Rows are asked for in rising order, and never more than CachedRows at once that
    // are still wanted, so row j lives in slot j % CachedRows.
    std::vector<std::vector<Premul>> cache(CachedRows, std::vector<Premul>(std::size_t(width)));
    std::array<int, CachedRows> cachedRow;
    cachedRow.fill(-1);
    std::vector<Premul> sourceRow(static_cast<std::size_t>(sourceWidth));
    const auto acrossRow = [&](int j) -> const std::vector<Premul> & {
        const std::size_t slot = std::size_t(j % CachedRows);
        if (cachedRow[slot] == j)
            return cache[slot];
        const uchar *in = source.constScanLine(j);
        for (int x = 0; x < sourceWidth; ++x)
            sourceRow[std::size_t(x)] = effects_detail::premultiply(in + std::size_t(x) * 4);
        std::vector<Premul> &out = cache[slot];
        for (int x = 0; x < width; ++x) {
            const Contribution &c = across.contributions[std::size_t(x)];
            out[std::size_t(x)] = combine(sourceRow.data() + c.first, 1, across.weights.data() + c.offset, c.count,
                                          across.enlarging);
        }
        cachedRow[slot] = j;
        return out;
    };

    std::vector<Premul> column(CachedRows);
    std::vector<Premul> sum(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const Contribution &c = down.contributions[std::size_t(y)];
        uchar *out = result.scanLine(y);
        const float *weights = down.weights.data() + c.offset;
        if (down.enlarging) {
            // At most 4 rows, all in the cache together.
            std::array<const std::vector<Premul> *, 4> rows{};
            for (int k = 0; k < c.count; ++k)
                rows[std::size_t(k)] = &acrossRow(c.first + k);
            for (int x = 0; x < width; ++x) {
                for (int k = 0; k < c.count; ++k)
                    column[std::size_t(k)] = (*rows[std::size_t(k)])[std::size_t(x)];
                effects_detail::storeStraight(out + std::size_t(x) * 4,
                                              combine(column.data(), 1, weights, c.count, true));
            }
            continue;
        }
        // Area averaging (or the same height): rows are summed one at a time.
        std::fill(sum.begin(), sum.end(), Premul{});
        for (int k = 0; k < c.count; ++k) {
            const std::vector<Premul> &row = acrossRow(c.first + k);
            const float w = weights[k];
            for (int x = 0; x < width; ++x)
                sum[std::size_t(x)] += row[std::size_t(x)] * w;
        }
        for (int x = 0; x < width; ++x)
            effects_detail::storeStraight(out + std::size_t(x) * 4, sum[std::size_t(x)]);
    }
    return result;
}

} // namespace markwell
