// The colour quantizer: exact palettes, gray ramps, image palettes, the NeuQuant network and the
// box splitter.

#include "imagecore/neurquant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imagecore/ieioservices.h"

namespace {

// Upper bound for colorCount_; the TIEQuantizer constructor clamps any requested count into
// 1..kMaxColors.
constexpr int32_t kMaxColors = 65536;
// Box indices are stored in the uint8_t inverse map, which holds 0..255, so at most 256 boxes can
// be told apart.
constexpr int32_t kMaxBoxes = 256;

// Red goes in bits 16-23, green in bits 8-15 and blue in bits 0-7. CollectExactColors builds its
// keys the same way from a row's bytes, so RGBToIndex finds the entries stored there.
uint32_t Packed(TRGB color) { return (uint32_t(color.r) << 16) | (uint32_t(color.g) << 8) | color.b; }

// Rows are only read while the quantizer scans a bitmap: file-held rows are not written back.
class TReadOnlyRows {
public:
    // Saves the bitmap's current access mode before switching it to read-only; the destructor puts
    // the saved mode back, so the bitmap leaves the scan in the mode it came in with.
    explicit TReadOnlyRows(TIEBitmap& bitmap) : bitmap_(bitmap), saved_(bitmap.Access()) { bitmap.SetAccess(iedRead); }
    ~TReadOnlyRows() {
        bitmap_.ReleaseViews();
        bitmap_.SetAccess(saved_);
    }
    // Copying is deleted because two copies would each release the views and restore the saved
    // mode when destroyed.
    TReadOnlyRows(const TReadOnlyRows&) = delete;
    TReadOnlyRows& operator=(const TReadOnlyRows&) = delete;

private:
    TIEBitmap& bitmap_;
    TIEDataAccess saved_;
};

// Round half to even, as the library rounds everywhere.
int64_t RoundEven(double x) { return static_cast<int64_t>(std::nearbyint(x)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// NeuQuant: a self-organising network of colourCount neurons trained on a sample of the pixels,
// then sorted by green for a fast nearest search.

class TIENeuQuantNet {
public:
    // Sets up the untrained network: neurons spread evenly along the gray diagonal, equal
    // frequencies and zero biases.
    TIENeuQuantNet(TIEBitmap& bitmap, int32_t netSize, int32_t quality);
    // Trains the network; afterwards neuron i is palette entry i.
    void Learn(std::span<TRGB> palette, int32_t paletteEntries);
    // Gives the entries that no pixel of the image maps to the colours the palette shows worst.
    void FillUnusedEntries(std::span<TRGB> palette, int32_t paletteEntries);
    // Returns neuron[3], the palette slot of the neuron nearest to color by summed channel
    // distance. It needs the green-sorted network and netIndex_, which Learn builds.
    int32_t Search(TRGB color) const;

private:
    // Learning is split into this many phases; after each one the learning rate and the radius
    // shrink.
    static constexpr int32_t kCycles = 100;
    // During training a channel value v is stored as v << 4 (16 times v), which gives it 4
    // fraction bits.
    static constexpr int32_t kNetBiasShift = 4;
    static constexpr int32_t kIntBiasShift = 16;
    static constexpr int32_t kIntBias = 1 << kIntBiasShift;
    static constexpr int32_t kGammaShift = 10;
    static constexpr int32_t kBetaShift = 10;
    static constexpr int32_t kBeta = kIntBias >> kBetaShift;                          // 64
    static constexpr int32_t kBetaGamma = kIntBias << (kGammaShift - kBetaShift);     // 65536
    static constexpr int32_t kRadiusBiasShift = 6;
    static constexpr int32_t kRadiusBias = 1 << kRadiusBiasShift;
    static constexpr int32_t kRadiusDec = 30;
    static constexpr int32_t kAlphaBiasShift = 10;
    // An alpha of 1024 is full weight: AlterSingle moves the winner by alpha/1024 of its distance
    // to the sample.
    static constexpr int32_t kInitAlpha = 1 << kAlphaBiasShift;
    static constexpr int32_t kRadBiasShift = 8;
    static constexpr int32_t kRadBias = 1 << kRadBiasShift;
    // Divisor for AlterNeighbours, because radPower_ values are alpha (10 bits) times a 0..256
    // falloff (8 bits).
    static constexpr int32_t kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);   // 2^18

    int32_t Contest(int32_t b, int32_t g, int32_t r);
    void AlterSingle(int32_t alpha, int32_t i, int32_t b, int32_t g, int32_t r);
    void AlterNeighbours(int32_t rad, int32_t i, int32_t b, int32_t g, int32_t r);
    void FillRadPower(int32_t rad, int32_t alpha);
    void BuildIndex();

    TIEBitmap& bitmap_;
    int32_t netSize_;
    // Learn visits about pixels_ / sampleFactor_ pixels.
    int32_t sampleFactor_;
    int32_t width_;
    int64_t pixels_;
    // While training, the channels are in biased units (<< 4). After Learn they are 0..255, and
    // index 3 holds the palette slot, which survives BuildIndex's reordering.
    std::vector<std::array<int32_t, 4>> network_;   // blue, green, red, palette index
    // A neuron's bias rises on every sample and drops only when it is the closest, so Contest
    // favours neurons that win rarely.
    std::vector<int32_t> bias_;
    std::vector<int32_t> freq_;
    // radPower_ has netSize_ >> 3 entries. That is the largest rad Learn can reach, since the
    // radius starts there and only shrinks.
    std::vector<int32_t> radPower_;
    // For each green 0..255, netIndex_ gives the sorted position where Search starts.
    std::array<int32_t, 256> netIndex_{};
};

TIENeuQuantNet::TIENeuQuantNet(TIEBitmap& bitmap, int32_t netSize, int32_t quality)
    : bitmap_(bitmap), netSize_(netSize), width_(bitmap.GetWidth()),
      pixels_(int64_t(bitmap.GetWidth()) * bitmap.GetHeight()) {
    sampleFactor_ = TIEQuantizer::NeuQuantSampleFactor(pixels_, quality);
    network_.resize(size_t(netSize_));
    bias_.assign(size_t(netSize_), 0);
    // Every neuron starts with an equal frequency share, e.g. 65536 / 256 = 256 for 256 neurons.
    freq_.assign(size_t(netSize_), kIntBias / netSize_);
    radPower_.assign(size_t(netSize_ >> 3), 0);
    for (int32_t i = 0; i < netSize_; ++i) {
        // level = i * 4096 / netSize_, a gray of i * 256 / netSize_ in biased units. With 256
        // neurons, neuron 128 gets 2048, which is 128 << 4.
        const int32_t level = static_cast<int32_t>((int64_t(i) << (kNetBiasShift + 8)) / netSize_);
        network_[size_t(i)] = {level, level, level, 0};
    }
}

int32_t TIENeuQuantNet::Contest(int32_t b, int32_t g, int32_t r) {
    // Finds the closest neuron (which gets the frequency and bias update) and returns the best
    // neuron by the biased distance, which favours neurons that win rarely.
    int32_t bestDistance = INT32_MAX;
    int32_t bestBiasDistance = INT32_MAX;
    int32_t bestPosition = 0;
    int32_t bestBiasPosition = 0;
    for (int32_t i = 0; i < netSize_; ++i) {
        const auto& neuron = network_[size_t(i)];
        // Manhattan distance in biased units.
        const int32_t distance = std::abs(neuron[0] - b) + std::abs(neuron[1] - g) + std::abs(neuron[2] - r);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestPosition = i;
        }
        // The bias has 16 fraction bits and the distance has 4, so the bias is shifted down by 12
        // to match.
        const int32_t biasDistance = distance - (bias_[size_t(i)] >> (kIntBiasShift - kNetBiasShift));
        if (biasDistance < bestBiasDistance) {
            bestBiasDistance = biasDistance;
            bestBiasPosition = i;
        }
        // Every neuron's frequency decays by 1/1024, and its bias grows by that amount times 2^10.
        // With a frequency of 256, betaFreq is 0, so nothing changes until the frequency reaches
        // 1024.
        const int32_t betaFreq = freq_[size_t(i)] >> kBetaShift;
        freq_[size_t(i)] -= betaFreq;
        bias_[size_t(i)] += betaFreq << kGammaShift;
    }
    freq_[size_t(bestPosition)] += kBeta;
    bias_[size_t(bestPosition)] -= kBetaGamma;
    return bestBiasPosition;
}

void TIENeuQuantNet::AlterSingle(int32_t alpha, int32_t i, int32_t b, int32_t g, int32_t r) {
    auto& neuron = network_[size_t(i)];
    // Integer division truncates toward zero, so a remainder smaller than kInitAlpha / alpha units
    // is left unmoved; alpha 1024 puts the neuron on the sample.
    neuron[0] -= alpha * (neuron[0] - b) / kInitAlpha;
    neuron[1] -= alpha * (neuron[1] - g) / kInitAlpha;
    neuron[2] -= alpha * (neuron[2] - r) / kInitAlpha;
}

void TIENeuQuantNet::AlterNeighbours(int32_t rad, int32_t i, int32_t b, int32_t g, int32_t r) {
    // low and high are exclusive bounds clipped to the network's ends, -1 and netSize_.
    const int32_t low = std::max(i - rad, -1);
    const int32_t high = std::min(i + rad, netSize_);
    int32_t j = i + 1;
    int32_t k = i - 1;
    size_t q = 0;
    // Steps outward from the winner on both sides at once, and the q-th step uses radPower_[q], so
    // farther neighbours move less. Because high ≤ i + rad, q stays below rad, inside what
    // FillRadPower filled.
    while (j < high || k > low) {
        const int32_t a = radPower_[++q];
        if (j < high) {
            auto& neuron = network_[size_t(j++)];
            neuron[0] -= a * (neuron[0] - b) / kAlphaRadBias;
            neuron[1] -= a * (neuron[1] - g) / kAlphaRadBias;
            neuron[2] -= a * (neuron[2] - r) / kAlphaRadBias;
        }
        if (k > low) {
            auto& neuron = network_[size_t(k--)];
            neuron[0] -= a * (neuron[0] - b) / kAlphaRadBias;
            neuron[1] -= a * (neuron[1] - g) / kAlphaRadBias;
            neuron[2] -= a * (neuron[2] - r) / kAlphaRadBias;
        }
    }
}

// radPower_[i] = alpha * (rad² - i²) * 256 / rad². For example, rad 4, alpha 1024, i 1 gives 1024
// * 240 = 245760, which over 2^18 moves a neighbour about 0.94 of its distance. When rad is 0,
// nothing is written.
void TIENeuQuantNet::FillRadPower(int32_t rad, int32_t alpha) {
    const int64_t radSquared = int64_t(rad) * rad;
    for (int32_t i = 0; i < rad; ++i)
        radPower_[size_t(i)] = alpha * static_cast<int32_t>(((radSquared - int64_t(i) * i) * kRadBias) / radSquared);
}

void TIENeuQuantNet::Learn(std::span<TRGB> palette, int32_t paletteEntries) {
    // The rate falls more slowly when fewer pixels are sampled: a factor of 10 gives 33, so alpha
    // loses 1/33 each phase.
    const int32_t alphaDec = 30 + (sampleFactor_ - 1) / 3;
    // samples equals pixels_ / sampleFactor_. delta is the number of samples per phase, at least
    // 1, so the modulo below never divides by zero.
    const int64_t samples = (3 * pixels_) / (3 * int64_t(sampleFactor_));
    const int64_t delta = std::max<int64_t>(1, samples / kCycles);
    int32_t alpha = kInitAlpha;
    // The radius starts at netSize_ / 8 with 6 fraction bits: 256 neurons give 2048, so rad is 32.
    // A rad of 1 or less turns the neighbour updates off.
    int32_t radius = (netSize_ >> 3) * kRadiusBias;
    int32_t rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    FillRadPower(rad, alpha);

    // The walk visits pixels at a prime step that does not divide the byte count. The position
    // wraps modulo the pixel count, which stays inside the image even when the step exceeds it.
    const int64_t bytes = 3 * pixels_;
    int64_t step = 503;
    if (bytes % 499 != 0)
        step = 499;
    else if (bytes % 491 != 0)
        step = 491;
    else if (bytes % 487 != 0)
        step = 487;
    // An empty image has nothing to sample. Returning here, before any row is read, also keeps
    // width_ nonzero for the divisions in the loop.
    if (pixels_ <= 0) return;
    // Example: with 300 pixels, a step of 499 becomes 199.
    step %= pixels_;

    TReadOnlyRows readOnly(bitmap_);
    int64_t position = 0;
    // The scanline is fetched again only when the walk moves to another row.
    int32_t cachedRow = -1;
    const uint8_t* row = nullptr;
    for (int64_t i = 0; i < samples;) {
        const auto y = static_cast<int32_t>(position / width_);
        const auto x = static_cast<int32_t>(position % width_);
        if (y != cachedRow) {
            row = bitmap_.GetScanline(y);
            cachedRow = y;
        }
        int32_t b = 0, g = 0, r = 0;
        // A row the bitmap cannot give is trained as black.
        if (row) {
            // Rows are 3 bytes per pixel in blue, green, red order; each value is shifted into the
            // network's biased units.
            b = row[3 * x] << kNetBiasShift;
            g = row[3 * x + 1] << kNetBiasShift;
            r = row[3 * x + 2] << kNetBiasShift;
        }
        // The winner by biased distance is the only neuron that moves fully; its neighbours follow
        // by the falloff.
        const int32_t winner = Contest(b, g, r);
        AlterSingle(alpha, winner, b, g, r);
        if (rad != 0) AlterNeighbours(rad, winner, b, g, r);

        position += step;
        // The step is below pixels_, so one subtraction keeps the position in 0..pixels_ - 1.
        if (position >= pixels_) position -= pixels_;
        ++i;
        // At the end of each phase (every delta samples) alpha and the radius shrink, and the
        // falloff table is rebuilt for the new values.
        if (i % delta == 0) {
            alpha -= alpha / alphaDec;
            radius -= radius / kRadiusDec;
            rad = radius >> kRadiusBiasShift;
            if (rad <= 1) rad = 0;
            FillRadPower(rad, alpha);
        }
    }

    for (int32_t i = 0; i < netSize_; ++i) {
        auto& neuron = network_[size_t(i)];
        // Dropping the 4 fraction bits brings the channels back to 0..255, clamped into that
        // range.
        for (int c = 0; c < 3; ++c) neuron[size_t(c)] = std::clamp(neuron[size_t(c)] >> kNetBiasShift, 0, 255);
        // Records the palette slot before BuildIndex reorders the neurons, so Search can still
        // return it.
        neuron[3] = i;
        // Only slots below paletteEntries that fit the span are written, but every neuron still
        // takes part in Search.
        if (i < paletteEntries && size_t(i) < palette.size())
            palette[size_t(i)] = TRGB{uint8_t(neuron[0]), uint8_t(neuron[1]), uint8_t(neuron[2])};
    }
    // BuildIndex indexes netIndex_ by green, so it must run after the channels are back in 0..255.
    BuildIndex();
}

void TIENeuQuantNet::BuildIndex() {
    // Selection sort by green; netIndex_[g] points into the middle of the run of that green.
    int32_t previousGreen = 0;
    int32_t startPosition = 0;
    for (int32_t i = 0; i < netSize_; ++i) {
        int32_t smallest = i;
        int32_t smallestGreen = network_[size_t(i)][1];
        for (int32_t j = i + 1; j < netSize_; ++j) {
            if (network_[size_t(j)][1] < smallestGreen) {
                smallest = j;
                smallestGreen = network_[size_t(j)][1];
            }
        }
        if (smallest != i) std::swap(network_[size_t(i)], network_[size_t(smallest)]);
        // Example with greens 0,0,5,5,5,9. At i = 2, netIndex_[0] = 1 and netIndex_[1..4] = 2. At
        // i = 5, netIndex_[5] = 3 and netIndex_[6..8] = 5. After the loop, netIndex_[9] and every
        // entry above it are 5.
        if (smallestGreen != previousGreen) {
            netIndex_[size_t(previousGreen)] = (startPosition + i) >> 1;
            // A green with no neuron points at the first neuron of the next green up.
            for (int32_t j = previousGreen + 1; j < smallestGreen; ++j) netIndex_[size_t(j)] = i;
            previousGreen = smallestGreen;
            startPosition = i;
        }
    }
    // Closes the last run; greens above the largest one point at the last neuron.
    const int32_t last = netSize_ - 1;
    netIndex_[size_t(previousGreen)] = (startPosition + last) >> 1;
    for (int32_t j = previousGreen + 1; j < 256; ++j) netIndex_[size_t(j)] = last;
}

int32_t TIENeuQuantNet::Search(TRGB color) const {
    const int32_t b = color.b;
    const int32_t g = color.g;
    const int32_t r = color.r;
    // 1000 is more than any distance can be (at most 3 × 255), so the first neuron examined always
    // becomes the best.
    int32_t bestDistance = 1000;
    int32_t best = -1;
    // A neuron within reach on green becomes the best when its distance over all three channels
    // is smaller (blue is added first so that most neurons are passed over early).
    const auto consider = [&](const auto& neuron, int32_t greenDistance) {
        int32_t distance = std::abs(greenDistance) + std::abs(neuron[0] - b);
        if (distance >= bestDistance) return;
        distance += std::abs(neuron[2] - r);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = neuron[3];
        }
    };
    // Outwards from the neurons of this green, upwards with i and downwards with j, each way
    // ending where green alone is as far as the best.
    int32_t i = netIndex_[size_t(g)];
    int32_t j = i - 1;
    while (i < netSize_ || j >= 0) {
        if (i < netSize_) {
            const auto& neuron = network_[size_t(i)];
            const int32_t distance = neuron[1] - g;
            // Greens only grow upward in the sorted network. Once green alone reaches
            // bestDistance, no later neuron can be closer, so setting i to netSize_ ends that
            // direction.
            if (distance >= bestDistance) {
                i = netSize_;
            } else {
                ++i;
                consider(neuron, distance);
            }
        }
        if (j >= 0) {
            const auto& neuron = network_[size_t(j)];
            const int32_t distance = g - neuron[1];
            if (distance >= bestDistance) {
                j = -1;
            } else {
                --j;
                consider(neuron, distance);
            }
        }
    }
    // Stays -1 only when no neuron was examined.
    return best;
}

// Trained on a sample, the network spends most of its neurons near the colours that cover most
// of the image: on a frame of a few large flat areas, most entries end up where no pixel maps to
// them, while a rare colour (thin black text) is left to the nearest used one. Such unused entries
// go, one after another, to the cell of a 32 x 32 x 32 histogram whose pixels the palette then
// shows worst (pixel count times the distance of the cell's mean colour to its nearest entry),
// as that mean. Every entry a pixel maps to stays as trained, so no pixel ends up farther from
// its entry than before.
void TIENeuQuantNet::FillUnusedEntries(std::span<TRGB> palette, int32_t paletteEntries) {
    // Only slots that are both palette entries and neurons can be reused.
    const int32_t entries = std::min({paletteEntries, netSize_, int32_t(palette.size())});
    if (entries <= 0 || width_ <= 0) return;
    // entryColor is indexed by palette slot (neuron[3]), not by the neuron's sorted position.
    std::vector<TRGB> entryColor(static_cast<size_t>(netSize_));
    for (const auto& neuron : network_)
        entryColor[size_t(neuron[3])] = TRGB{uint8_t(neuron[0]), uint8_t(neuron[1]), uint8_t(neuron[2])};

    struct TCell {
        int64_t count = 0;
        std::array<int64_t, 3> sum{};   // blue, green, red
    };
    // 2^15 cells, one per 5-bit red, green and blue, laid out as at the index computed below.
    std::vector<TCell> cells(size_t(1) << 15);
    std::vector<bool> used(size_t(netSize_), false);
    {
        TReadOnlyRows readOnly(bitmap_);
        const int32_t height = int32_t(pixels_ / width_);
        TRGB last{};
        int32_t lastIndex = -1;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = bitmap_.GetScanline(y);
            if (!row) continue;
            for (int32_t x = 0; x < width_; ++x, row += 3) {
                const TRGB color{row[0], row[1], row[2]};
                // Search runs only when the colour differs from the previous pixel's, so a run of
                // one colour costs one lookup.
                if (lastIndex < 0 || !(color == last)) {
                    lastIndex = Search(color);
                    last = color;
                    if (lastIndex >= 0) used[size_t(lastIndex)] = true;
                }
                // Red is highest: for example r 200, g 100, b 8 gives (25 << 10) | (12 << 5) | 1 =
                // 25985.
                TCell& cell = cells[size_t(((color.r >> 3) << 10) | ((color.g >> 3) << 5) | (color.b >> 3))];
                ++cell.count;
                cell.sum[0] += color.b;
                cell.sum[1] += color.g;
                cell.sum[2] += color.r;
            }
        }
    }
    std::vector<int32_t> unused;
    for (int32_t i = 0; i < entries; ++i)
        if (!used[size_t(i)]) unused.push_back(i);
    if (unused.empty()) return;

    const auto distance = [](TRGB a, TRGB b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };
    struct TCandidate {
        TRGB mean;
        int64_t count;
        int32_t error;   // distance of the mean to its nearest entry
    };
    std::vector<TCandidate> candidates;
    for (const TCell& cell : cells) {
        if (cell.count == 0) continue;
        // Adding half the count before dividing rounds the mean, e.g. a sum of 5 over 2 pixels
        // gives 3.
        const auto mean = [&cell](int c) { return uint8_t((cell.sum[size_t(c)] + cell.count / 2) / cell.count); };
        const TRGB color{mean(0), mean(1), mean(2)};
        const int32_t nearest = Search(color);
        // A cell with no nearest entry gets 765, the sum of three 255 differences.
        candidates.push_back({color, cell.count, nearest < 0 ? 765 : distance(color, entryColor[size_t(nearest)])});
    }
    bool changed = false;
    for (const int32_t entry : unused) {
        TCandidate* worst = nullptr;
        // The worst cell is chosen by count times error. A cell of 5000 pixels off by 1 (5000)
        // beats one of 100 pixels off by 30 (3000). A cell with error 0 is already shown exactly
        // and is skipped.
        for (TCandidate& candidate : candidates)
            if (candidate.error > 0 && (!worst || candidate.count * candidate.error > worst->count * worst->error))
                worst = &candidate;
        // Stops once every cell mean is matched exactly; any slots still unused keep their trained
        // colours.
        if (!worst) break;
        const TRGB color = worst->mean;
        entryColor[size_t(entry)] = color;
        palette[size_t(entry)] = color;
        // The new entry may now be the closest one for other cells, so each error drops to its
        // distance from the new colour; the chosen cell's own error becomes 0.
        for (TCandidate& candidate : candidates) candidate.error = std::min(candidate.error, distance(candidate.mean, color));
        changed = true;
    }
    if (!changed) return;
    // Rewriting the neurons from entryColor makes Search, and RGBToIndex through it, return the
    // new entries. BuildIndex then re-sorts by the changed greens.
    for (auto& neuron : network_) {
        const TRGB color = entryColor[size_t(neuron[3])];
        neuron[0] = color.b;
        neuron[1] = color.g;
        neuron[2] = color.r;
    }
    BuildIndex();
}

// ---------------------------------------------------------------------------------------------
// Box splitter: boxes of a 32 x 32 x 32 histogram (5 bits per channel) are split, the one of
// largest variance first, at the cut that best separates each box's channel.

class TIEBoxSplitter {
public:
    TIEBoxSplitter(TIEBitmap& bitmap, int32_t wantedBoxes);
    void Run(std::span<TRGB> palette, int32_t paletteEntries);
    // Valid only after Run; a cell outside every box keeps the map's initial 0.
    int32_t Lookup(TRGB color) const { return inverseMap_[CellOf(color.r >> 3, color.g >> 3, color.b >> 3)]; }

private:
    enum { kRed, kGreen, kBlue };
    // Marks a channel that SplitChannel could not cut; Split only accepts scores below it.
    static constexpr double kFailedScore = 17523.6;

    struct TBox {
        // The summed squared deviation over the three channels, divided by the image's pixel
        // count; Run splits the box with the largest score.
        double score = 0;
        // Means are in 5-bit bin units, 0..31.
        std::array<double, 3> mean{};
        int64_t count = 0;
        // Pixel counts per bin of each channel, over this box only.
        std::array<std::array<int64_t, 32>, 3> hist{};   // marginal histograms: red, green, blue
        std::array<int32_t, 3> lower{};                  // inclusive
        std::array<int32_t, 3> upper{};                  // exclusive
    };

    static size_t CellOf(int32_t r, int32_t g, int32_t b) { return size_t((r << 10) | (g << 5) | b); }
    void ComputeStatistics(TBox& box) const;
    bool SplitChannel(const TBox& box, int channel, TBox& first, TBox& second) const;
    bool Split(TBox& box, TBox& second) const;

    // Pixel count per cell for the whole image; SplitChannel reads it to rebuild a half's
    // marginals.
    std::vector<uint32_t> histogram_;
    std::vector<TBox> boxes_;
    std::vector<uint8_t> inverseMap_;
    int64_t total_ = 0;
    int32_t wanted_ = 0;
};

TIEBoxSplitter::TIEBoxSplitter(TIEBitmap& bitmap, int32_t wantedBoxes)
    : histogram_(32768, 0), inverseMap_(32768, 0), wanted_(wantedBoxes) {
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    TBox first;
    TReadOnlyRows readOnly(bitmap);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        if (!row) continue;
        for (int32_t x = 0; x < width; ++x, row += 3) {
            // Row bytes are blue, green, red; each channel is reduced to its top 5 bits.
            const int32_t r = row[2] >> 3, g = row[1] >> 3, b = row[0] >> 3;
            ++histogram_[CellOf(r, g, b)];
            ++first.hist[kRed][size_t(r)];
            ++first.hist[kGreen][size_t(g)];
            ++first.hist[kBlue][size_t(b)];
        }
    }
    total_ = int64_t(width) * height;
    first.lower = {0, 0, 0};
    first.upper = {32, 32, 32};
    first.count = total_;
    // ComputeStatistics divides by total_, so total_ is set before this call.
    ComputeStatistics(first);
    boxes_.push_back(first);
}

void TIEBoxSplitter::ComputeStatistics(TBox& box) const {
    box.score = 0;
    box.mean = {0, 0, 0};
    // An empty box keeps a score of 0, so Run never picks it.
    if (box.count == 0) return;
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        double squares = 0;
        for (int32_t j = box.lower[size_t(c)]; j < box.upper[size_t(c)]; ++j) {
            const double h = double(box.hist[size_t(c)][size_t(j)]);
            sum += j * h;
            squares += double(j) * j * h;
        }
        const double mean = sum / double(box.count);
        box.mean[size_t(c)] = mean;
        // squares - mean² · count is the sum of squared deviations. For example, one pixel each in
        // bins 2 and 4 gives 4 + 16 - 9 · 2 = 2.
        box.score += squares - mean * mean * double(box.count);
    }
    if (total_ > 0) box.score /= double(total_);
}

bool TIEBoxSplitter::SplitChannel(const TBox& box, int channel, TBox& first, TBox& second) const {
    const auto ch = size_t(channel);
    const int32_t lo = box.lower[ch];
    const int32_t hi = box.upper[ch];
    // A channel only one bin wide cannot be cut.
    if (hi <= lo + 1) return false;
    const auto& hist = box.hist[ch];
    const double m = box.mean[ch];
    const int64_t n = box.count;
    // The cut is searched from halfway between lo and the mean to halfway between hi and the mean.
    // For example, lo 0, hi 32 and mean 10 give bins 5..21.
    const auto start = static_cast<int32_t>(RoundEven((lo + m) * 0.5));
    const auto end = static_cast<int32_t>(RoundEven((hi + m) * 0.5));
    int64_t c = 0;
    // c starts with the pixels below the window.
    for (int32_t k = lo; k < start; ++k) c += hist[size_t(k)];
    double t = 0;
    double best = -1;
    int32_t cut = start;
    int64_t cutCount = n;
    // Bins past hi - 1 are empty, so the count reaches n there at the latest.
    for (int32_t k = start; k <= end && k < hi; ++k) {
        c += hist[size_t(k)];
        // Once every pixel lies at or below k, no cut leaves a second half; breaking here also
        // avoids dividing by n - c = 0.
        if (c == n) break;
        // t sums k · h / n over the window only, not over the bins before it.
        t += double(hist[size_t(k)]) * k / double(n);
        // The cut kept is the k with the largest c / (n - c) · (m - t)².
        const double criterion = double(c) / double(n - c) * (m - t) * (m - t);
        if (criterion > best) {
            best = criterion;
            cut = k;
            cutCount = c;
        }
    }
    // Fails when no cut leaves both halves with pixels.
    if (cutCount <= 0 || cutCount >= n) return false;

    first = box;
    // The first half takes bins lo..cut of this channel, the second half cut + 1..hi - 1.
    first.upper[ch] = cut + 1;
    first.count = cutCount;
    second = box;
    second.lower[ch] = cut + 1;
    second.count = n - cutCount;

    // The first half's marginals from the cells inside its bounds; the second half keeps the rest.
    for (auto& marginal : first.hist) marginal.fill(0);
    for (int32_t r = first.lower[kRed]; r < first.upper[kRed]; ++r)
        for (int32_t g = first.lower[kGreen]; g < first.upper[kGreen]; ++g)
            for (int32_t b = first.lower[kBlue]; b < first.upper[kBlue]; ++b) {
                const uint32_t cell = histogram_[CellOf(r, g, b)];
                if (cell == 0) continue;
                first.hist[kRed][size_t(r)] += cell;
                first.hist[kGreen][size_t(g)] += cell;
                first.hist[kBlue][size_t(b)] += cell;
            }
    // The two halves together hold exactly the box's pixels, so the second's marginals are the
    // box's minus the first's.
    for (size_t k = 0; k < 3; ++k)
        for (size_t j = 0; j < 32; ++j) second.hist[k][j] -= first.hist[k][j];

    // Each half's bounds shrink to the bins it occupies: from its first non-empty bin to one past
    // its last.
    for (TBox* half : {&first, &second}) {
        for (size_t k = 0; k < 3; ++k) {
            // A channel with no pixels keeps bounds 32 and 1, an empty range.
            int32_t low = 32;
            int32_t high = 1;
            for (int32_t j = 0; j < 32; ++j) {
                if (half->hist[k][size_t(j)] == 0) continue;
                if (low == 32) low = j;
                high = j + 1;
            }
            half->lower[k] = low;
            half->upper[k] = high;
        }
        ComputeStatistics(*half);
    }
    return true;
}

// Tries a cut on each channel and keeps the one whose halves have the smallest summed score; ties
// go to red, then green, then blue. On success, box becomes the first half and second receives the
// other.
bool TIEBoxSplitter::Split(TBox& box, TBox& second) const {
    std::array<TBox, 3> firsts;
    std::array<TBox, 3> seconds;
    std::array<double, 3> scores{};
    for (int c = 0; c < 3; ++c) {
        const auto ch = size_t(c);
        scores[ch] = SplitChannel(box, c, firsts[ch], seconds[ch]) ? firsts[ch].score + seconds[ch].score
                                                                    : kFailedScore;
    }
    int chosen = -1;
    if (scores[kRed] < kFailedScore && scores[kRed] <= scores[kGreen] && scores[kRed] <= scores[kBlue])
        chosen = kRed;
    else if (scores[kGreen] < kFailedScore && scores[kGreen] <= scores[kRed] && scores[kGreen] <= scores[kBlue])
        chosen = kGreen;
    else if (scores[kBlue] < kFailedScore)
        chosen = kBlue;
    // No channel could be cut, so box is left unchanged.
    if (chosen < 0) return false;
    box = firsts[size_t(chosen)];
    second = seconds[size_t(chosen)];
    return true;
}

void TIEBoxSplitter::Run(std::span<TRGB> palette, int32_t paletteEntries) {
    // Keeps splitting the highest-scoring box until there are wanted_ boxes or no box has a
    // positive score.
    while (int32_t(boxes_.size()) < wanted_) {
        int32_t chosen = -1;
        double bestScore = 0;
        for (size_t i = 0; i < boxes_.size(); ++i) {
            if (boxes_[i].score > bestScore) {
                bestScore = boxes_[i].score;
                chosen = int32_t(i);
            }
        }
        // Every score is zero, so no box can be split further.
        if (chosen < 0) break;
        TBox second;
        if (Split(boxes_[size_t(chosen)], second))
            boxes_.push_back(second);
        else
            boxes_[size_t(chosen)].score = 0;
    }
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const TBox& box = boxes_[i];
        // The palette holds the box means, in bins times 8: a red mean of 12.4 rounds to 12 and
        // becomes 96.
        if (int32_t(i) < paletteEntries && i < palette.size()) {
            const auto level = [&box](int c) {
                return static_cast<uint8_t>(std::clamp<int64_t>(RoundEven(box.mean[size_t(c)]) * 8, 0, 255));
            };
            palette[i] = TRGB{level(kBlue), level(kGreen), level(kRed)};
        }
        // Boxes do not overlap: each split separates its halves along one channel, and later
        // bounds only shrink.
        for (int32_t r = box.lower[kRed]; r < box.upper[kRed]; ++r)
            for (int32_t g = box.lower[kGreen]; g < box.upper[kGreen]; ++g)
                for (int32_t b = box.lower[kBlue]; b < box.upper[kBlue]; ++b)
                    inverseMap_[CellOf(r, g, b)] = static_cast<uint8_t>(i);
    }
}

// ---------------------------------------------------------------------------------------------
// TIEQuantizer

int32_t TIEQuantizer::NeuQuantSampleFactor(int64_t pixels, int32_t quality) {
    if (quality < 0) {
        if (pixels < 2000) return 1;
        // Example: 100000 pixels give 1274000 / 148000 + 2 ≈ 10.6, which rounds to 11; large
        // images reach the cap of 30.
        const auto factor = RoundEven(double(pixels * 13 - 26000) / 148000.0 + 2);
        return static_cast<int32_t>(std::clamp<int64_t>(factor, 1, 30));
    }
    const int32_t q = std::min(quality, 100);
    // Quality 100 gives 1 (every pixel sampled), 0 gives 30, and 50 gives trunc(14.5) + 1 = 15.
    return static_cast<int32_t>(std::trunc((100 - q) / 100.0 * 29)) + 1;
}

TIEQuantizer::TIEQuantizer(TIEBitmap& bitmap, int32_t colorCount, std::span<TRGB> palette)
    : colorCount_(std::clamp(colorCount, 1, kMaxColors)) {
    pixelFormat_ = bitmap.GetPixelFormat();
    gray_ = bitmap.IsGrayScale();
    // The number of palette slots to write, never more than the span holds.
    const auto entries = static_cast<int32_t>(std::min<size_t>(size_t(colorCount_), palette.size()));

    // Only 24-bit colour images reach the exact, box and NeuQuant paths. Palette images copy their
    // palette, gray images get a ramp, and other formats leave the palette and kind_ as they are.
    if (gray_ || pixelFormat_ != ie24RGB) {
        if (pixelFormat_ == ie8p) {
            kind_ = TKind::ImagePalette;
            imagePaletteLength_ = bitmap.GetPaletteLength();
            // At least one element is allocated, even for an empty palette.
            imagePalette_ = std::make_unique<TRGB[]>(size_t(std::max(imagePaletteLength_, 1)));
            for (int32_t i = 0; i < imagePaletteLength_; ++i) imagePalette_[size_t(i)] = bitmap.GetPaletteColor(i);
            for (int32_t i = 0; i < entries && i < imagePaletteLength_; ++i) palette[size_t(i)] = imagePalette_[size_t(i)];
        } else if (gray_) {
            // Even steps from black to white, both ends included, so that a white page stays
            // white in a palette of fewer than 256 grays.
            kind_ = TKind::GrayRamp;
            for (int32_t i = 0; i < entries; ++i) {
                const auto level = static_cast<uint8_t>(RampLevel(i));
                palette[size_t(i)] = TRGB{level, level, level};
            }
        }
        return;
    }
    // The exact path is taken when the image has no more distinct colours than colorCount_.
    if (CollectExactColors(bitmap, palette)) {
        kind_ = TKind::Exact;
        return;
    }
    // IEQuantizerMethod 1 always uses boxes and 0 always uses NeuQuant; any other value uses boxes
    // below 128 colours.
    const bool useBoxes = IEQuantizerMethod == 1 || (IEQuantizerMethod != 0 && colorCount_ < 128);
    if (useBoxes) {
        kind_ = TKind::BoxSplitter;
        boxes_ = std::make_unique<TIEBoxSplitter>(bitmap, std::min(colorCount_, kMaxBoxes));
        boxes_->Run(palette, entries);
    } else {
        kind_ = TKind::NeuQuant;
        network_ = std::make_unique<TIENeuQuantNet>(bitmap, colorCount_, IENeuQuantQuality);
        network_->Learn(palette, entries);
        // Runs after Learn because it relies on the sorted network and netIndex_.
        network_->FillUnusedEntries(palette, entries);
    }
}

TIEQuantizer::~TIEQuantizer() = default;

int32_t TIEQuantizer::RampLevel(int32_t index) const {
    // Rounds 255 · index / (n - 1); for n = 4 this gives 0, 85, 170 and 255. A single colour is
    // black.
    return colorCount_ > 1 ? int32_t((int64_t(255) * index + (colorCount_ - 1) / 2) / (colorCount_ - 1)) : 0;
}

bool TIEQuantizer::CollectExactColors(TIEBitmap& bitmap, std::span<TRGB> palette) {
    auto table = std::make_unique<std::unordered_map<uint32_t, int32_t>>();
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    bool fits = true;
    // Packed colours use only 24 bits, so this value never matches and the first pixel always goes
    // through the table.
    uint32_t previous = 0xFFFFFFFF;
    TReadOnlyRows readOnly(bitmap);
    for (int32_t y = 0; y < height && fits; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        if (!row) continue;
        for (int32_t x = 0; x < width; ++x, row += 3) {
            const uint32_t color = (uint32_t(row[2]) << 16) | (uint32_t(row[1]) << 8) | row[0];
            if (color == previous || table->contains(color)) {
                previous = color;
                continue;
            }
            // Finding one more distinct colour than colorCount_ means the image does not fit, and
            // the scan stops.
            if (int32_t(table->size()) >= colorCount_) {
                fits = false;
                break;
            }
            // Indices follow the order in which colours first appear.
            table->emplace(color, int32_t(table->size()));
            previous = color;
        }
    }
    if (!fits) return false;
    for (const auto& [color, index] : *table)
        if (size_t(index) < palette.size())
            palette[size_t(index)] = TRGB{uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)};
    // The table is kept only on success, so RGBToIndex uses it only when it holds every colour of
    // the image.
    exactTable_ = std::move(table);
    return true;
}

// The first branch that applies decides the result.
int32_t TIEQuantizer::RGBToIndex(TRGB color) {
    if (exactTable_) {
        const auto found = exactTable_->find(Packed(color));
        return found == exactTable_->end() ? -1 : found->second;
    }
    // The inverse of RampLevel, read from the red channel: for n = 4, red 170 gives (510 + 127) /
    // 255 = 2.
    if (gray_) return colorCount_ > 1 ? (color.r * (colorCount_ - 1) + 127) / 255 : 0;
    if (network_) return network_->Search(color);
    if (boxes_) return boxes_->Lookup(color);
    if (pixelFormat_ == ie8p) {
        for (int32_t i = 0; i < imagePaletteLength_; ++i)
            if (imagePalette_[size_t(i)] == color) return i;
        // A colour not in the image palette gives imagePaletteLength_, one past the last index.
        return imagePaletteLength_;
    }
    return 0;
}
