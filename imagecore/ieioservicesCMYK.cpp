// The library's CMYK conversions: through the built-in CMYK printer profile while
// IEUseCMYKProfile is on, else by formulas.
//
// The built-in profile is made here, once, from an ink model, and then used like any profile
// found in a file, through lcms transforms to and from sRGB.
//
// Ink model (forward, CMYK to colour): the Yule-Nielsen modified Neugebauer model in CIE XYZ
// (D50) with n = 2. The 16 Neugebauer primaries (paper, every overprint of solid C, M, Y and K)
// are typical coated offset values: paper, the three inks, their two- and three-colour overprints
// and black are given as L*a*b* below; every overprint with black is the same overprint without
// black filtered by the black ink (XYZ multiplied by black / paper). A tint's colour is
// XYZ = (sum of w_i * sqrt(XYZ_i))^2, w_i the Demichel area weights of the four dot areas. The
// tables are media-relative: XYZ is scaled so that paper maps to the D50 white.
//
// Separation (backward, colour to CMYK): for each L*a*b* grid node, the CMY tint that comes
// closest to it (least squares in L*a*b*, tints clipped to 0..1) gives the grey component
// g = min(c, m, y); black := (g - 0.25) / 0.75 above a quarter of grey component (a light grey
// component replacement), then cyan, magenta and yellow are solved again with that black, and a
// total ink limit of 300% holds. The gamut table marks nodes the model misses by more than
// delta E 5.
//
// The profile: ICC version 2.2, printer class, CMYK data, Lab connection space; desc, cprt,
// wtpt (paper) and bkpt (solid four-colour black) tags; A2B0..2 (a 4-D table of 11 points a side)
// and B2A0..2 (a 3-D table of 17 points a side), one table shared by the three intents; and gamt.

#include "imagecore/ieioservices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "imagecore/ieutilsICC.h"
#include "loaders/LibLCMS2.h"

namespace {

// Little CMS is opened by the first profile built or transform made (LoadLibLCMS2): every call
// below is reached only once it is loaded.
const TLibLCMS2& Cms() { return LCMS2Lib(); }

using TTint = std::array<double, 4>;   // c, m, y, k dot areas 0..1
using TTriple = std::array<double, 3>;

constexpr double YuleNielsenN = 2;
constexpr double GreyComponentStart = 0.25;
constexpr double TotalInkLimit = 3.0;
constexpr double OutOfGamutDeltaE = 5.0;
constexpr int ForwardGridPoints = 11;
constexpr int BackwardGridPoints = 17;

TTriple LabToXYZ(double l, double a, double b) {
    const cmsCIELab lab{l, a, b};
    cmsCIEXYZ xyz;
    Cms().cmsLab2XYZ(Cms().cmsD50_XYZ(), &xyz, &lab);
    return {xyz.X, xyz.Y, xyz.Z};
}

// The model's primaries, kept as the n-th roots of their media-relative XYZ.
class TInkModel {
public:
    TInkModel() {
        // L*a*b* (D50) of paper and the CMY overprints, indexed by c + 2m + 4y, and of solid black.
        const double cmy[8][3] = {{95, 0, -2},  {55, -37, -50}, {48, 74, -3}, {24, 22, -46},
                                  {89, -5, 93}, {50, -65, 27},  {47, 68, 48}, {23, 0, 0}};
        const TTriple paper = LabToXYZ(cmy[0][0], cmy[0][1], cmy[0][2]);
        const TTriple black = LabToXYZ(16, 0, 0);
        const cmsCIEXYZ* d50 = Cms().cmsD50_XYZ();
        const TTriple white{d50->X, d50->Y, d50->Z};
        for (int i = 0; i < 16; ++i) {
            const double* lab = cmy[i & 7];
            TTriple xyz = LabToXYZ(lab[0], lab[1], lab[2]);
            for (int channel = 0; channel < 3; ++channel) {
                if (i & 8) xyz[channel] *= black[channel] / paper[channel];
                const double relative = xyz[channel] * white[channel] / paper[channel];
                roots_[i][channel] = std::pow(relative, 1 / YuleNielsenN);
            }
        }
        paperXYZ_ = paper;
    }

    // Media-relative XYZ of a tint.
    TTriple XYZ(const TTint& tint) const {
        TTriple sum{0, 0, 0};
        for (int i = 0; i < 16; ++i) {
            double weight = 1;
            for (int ink = 0; ink < 4; ++ink) weight *= (i >> ink & 1) ? tint[size_t(ink)] : 1 - tint[size_t(ink)];
            for (int channel = 0; channel < 3; ++channel) sum[channel] += weight * roots_[i][channel];
        }
        for (double& value : sum) value = std::pow(value, YuleNielsenN);
        return sum;
    }

    TTriple Lab(const TTint& tint) const {
        const TTriple xyz = XYZ(tint);
        const cmsCIEXYZ value{xyz[0], xyz[1], xyz[2]};
        cmsCIELab lab;
        Cms().cmsXYZ2Lab(Cms().cmsD50_XYZ(), &lab, &value);
        return {lab.L, lab.a, lab.b};
    }

    const TTriple& PaperXYZ() const { return paperXYZ_; }

private:
    double roots_[16][3] = {};
    TTriple paperXYZ_{};
};

double Distance(const TTriple& a, const TTriple& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Cyan, magenta and yellow (black fixed) that bring the tint closest to target: Levenberg-
// Marquardt steps on the three tints, clipped to 0..1. Returns the remaining delta E.
double SolveCMY(const TInkModel& model, const TTriple& target, TTint& tint) {
    double lambda = 1e-3;
    TTriple lab = model.Lab(tint);
    double error = Distance(lab, target);
    for (int iteration = 0; iteration < 60 && error > 1e-3; ++iteration) {
        double jacobian[3][3];   // [Lab component][ink]
        for (int ink = 0; ink < 3; ++ink) {
            TTint moved = tint;
            const double step = tint[size_t(ink)] > 0.5 ? -1e-4 : 1e-4;
            moved[size_t(ink)] += step;
            const TTriple movedLab = model.Lab(moved);
            for (int row = 0; row < 3; ++row) jacobian[row][ink] = (movedLab[size_t(row)] - lab[size_t(row)]) / step;
        }
        // (J^T J + lambda diag) delta = J^T (target - lab)
        double normal[3][4] = {};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                for (int row = 0; row < 3; ++row) normal[i][j] += jacobian[row][i] * jacobian[row][j];
            for (int row = 0; row < 3; ++row) normal[i][3] += jacobian[row][i] * (target[size_t(row)] - lab[size_t(row)]);
            normal[i][i] *= 1 + lambda;
            normal[i][i] += 1e-9;
        }
        for (int pivot = 0; pivot < 3; ++pivot) {   // Gauss-Jordan on the 3x3 system
            int best = pivot;
            for (int row = pivot + 1; row < 3; ++row)
                if (std::fabs(normal[row][pivot]) > std::fabs(normal[best][pivot])) best = row;
            std::swap(normal[pivot], normal[best]);
            const double divisor = normal[pivot][pivot];
            if (std::fabs(divisor) < 1e-15) return error;
            for (double& value : normal[pivot]) value /= divisor;
            for (int row = 0; row < 3; ++row) {
                if (row == pivot) continue;
                const double factor = normal[row][pivot];
                for (int column = 0; column < 4; ++column) normal[row][column] -= factor * normal[pivot][column];
            }
        }
        TTint candidate = tint;
        for (int ink = 0; ink < 3; ++ink)
            candidate[size_t(ink)] = std::clamp(tint[size_t(ink)] + normal[ink][3], 0.0, 1.0);
        const TTriple candidateLab = model.Lab(candidate);
        const double candidateError = Distance(candidateLab, target);
        if (candidateError < error) {
            const double gain = error - candidateError;
            tint = candidate;
            lab = candidateLab;
            error = candidateError;
            lambda = std::max(lambda / 4, 1e-6);
            if (gain < 1e-5) break;
        } else {
            lambda *= 8;
            if (lambda > 1e6) break;
        }
    }
    return error;
}

// The separation of one L*a*b* colour; start holds the previous node's tint as a first guess.
TTint Separate(const TInkModel& model, const TTriple& target, const TTint& start, double& deltaE) {
    TTint tint{start[0], start[1], start[2], 0};
    SolveCMY(model, target, tint);
    const double grey = std::min({tint[0], tint[1], tint[2]});
    const double black = grey > GreyComponentStart ? (grey - GreyComponentStart) / (1 - GreyComponentStart) : 0;
    if (black > 0) {
        for (int ink = 0; ink < 3; ++ink) tint[size_t(ink)] = std::max(0.0, tint[size_t(ink)] - black * 0.5);
        tint[3] = black;
        SolveCMY(model, target, tint);
    }
    const double total = tint[0] + tint[1] + tint[2] + tint[3];
    if (total > TotalInkLimit) {
        const double scale = (TotalInkLimit - tint[3]) / (tint[0] + tint[1] + tint[2]);
        for (int ink = 0; ink < 3; ++ink) tint[size_t(ink)] *= scale;
    }
    deltaE = Distance(model.Lab(tint), target);
    return tint;
}

uint16_t Word(double unit) { return uint16_t(std::lround(std::clamp(unit, 0.0, 1.0) * 65535.0)); }

// Version 2 tables hold L*a*b* as L 0..100 over 0..0xFF00 and a*, b* offset by 128 in 1/256.
void PutLabV2(const TTriple& lab, cmsUInt16Number* out) {
    out[0] = uint16_t(std::lround(std::clamp(lab[0], 0.0, 100.0) * 652.8));
    out[1] = uint16_t(std::lround(std::clamp(lab[1] + 128.0, 0.0, 255.99) * 256.0));
    out[2] = uint16_t(std::lround(std::clamp(lab[2] + 128.0, 0.0, 255.99) * 256.0));
}

TTriple LabV2OfNode(const cmsUInt16Number* in) {
    return {in[0] / 652.8, in[1] / 256.0 - 128.0, in[2] / 256.0 - 128.0};
}

int ForwardSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto& model = *static_cast<const TInkModel*>(cargo);
    PutLabV2(model.Lab({in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0}), out);
    return 1;
}

// The backward table and the gamut table, computed together node by node.
struct TBackwardTables {
    std::vector<cmsUInt16Number> ink, gamut;
};

TBackwardTables SeparationTables(const TInkModel& model) {
    TBackwardTables tables;
    constexpr int n = BackwardGridPoints;
    tables.ink.resize(size_t(n) * n * n * 4);
    tables.gamut.resize(size_t(n) * n * n);
    // Nodes in table order (L slowest, b fastest); each row of b starts from the tint found for
    // the node before it, which keeps the solver on one smooth branch.
    TTint previous{0.3, 0.3, 0.3, 0};
    for (int l = 0; l < n; ++l)
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                const cmsUInt16Number node[3] = {uint16_t(l * 65535 / (n - 1)), uint16_t(a * 65535 / (n - 1)),
                                                 uint16_t(b * 65535 / (n - 1))};
                double deltaE = 0;
                const TTint tint = Separate(model, LabV2OfNode(node), previous, deltaE);
                previous = tint;
                const size_t index = (size_t(l) * n + size_t(a)) * n + size_t(b);
                for (int ink = 0; ink < 4; ++ink) tables.ink[index * 4 + size_t(ink)] = Word(tint[size_t(ink)]);
                tables.gamut[index] = deltaE > OutOfGamutDeltaE ? 0xFFFF : 0;
            }
    return tables;
}

struct TCopyCargo {
    const std::vector<cmsUInt16Number>* values;
    int channels;
    size_t next;
};

// Hands out precomputed node values in the order lcms samples the table (first input slowest).
int CopySampler(const cmsUInt16Number[], cmsUInt16Number out[], void* cargo) {
    auto& copy = *static_cast<TCopyCargo*>(cargo);
    for (int channel = 0; channel < copy.channels; ++channel) out[channel] = (*copy.values)[copy.next++];
    return 1;
}

bool WriteTable(cmsHPROFILE profile, cmsTagSignature tag, int inputs, int outputs, int gridPoints,
                cmsSAMPLER16 sampler, void* cargo) {
    cmsPipeline* pipeline = Cms().cmsPipelineAlloc(nullptr, cmsUInt32Number(inputs), cmsUInt32Number(outputs));
    if (!pipeline) return false;
    cmsStage* table = Cms().cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(gridPoints), cmsUInt32Number(inputs),
                                             cmsUInt32Number(outputs), nullptr);
    bool written = table && Cms().cmsStageSampleCLut16bit(table, sampler, cargo, 0) &&
                   Cms().cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    if (!written && table) Cms().cmsStageFree(table);
    written = written && Cms().cmsWriteTag(profile, tag, pipeline);
    Cms().cmsPipelineFree(pipeline);
    return written;
}

bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = Cms().cmsMLUalloc(nullptr, 1);
    if (!mlu) return false;
    const bool written = Cms().cmsMLUsetASCII(mlu, "en", "US", text) && Cms().cmsWriteTag(profile, tag, mlu);
    Cms().cmsMLUfree(mlu);
    return written;
}

std::vector<uint8_t> BuildCMYKProfile() {
    if (!LoadLibLCMS2()) return {};
    const TInkModel model;
    const TBackwardTables backward = SeparationTables(model);
    cmsHPROFILE profile = Cms().cmsCreateProfilePlaceholder(nullptr);
    if (!profile) return {};
    Cms().cmsSetProfileVersion(profile, 2.2);
    Cms().cmsSetDeviceClass(profile, cmsSigOutputClass);
    Cms().cmsSetColorSpace(profile, cmsSigCmykData);
    Cms().cmsSetPCS(profile, cmsSigLabData);
    Cms().cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);

    const TTriple& paper = model.PaperXYZ();
    const cmsCIEXYZ mediaWhite{paper[0], paper[1], paper[2]};
    const TTriple black = model.XYZ({1, 1, 1, 1});
    const cmsCIEXYZ mediaBlack{black[0], black[1], black[2]};
    TInkModel cargo = model;
    TCopyCargo inkCargo{&backward.ink, 4, 0}, gamutCargo{&backward.gamut, 1, 0};
    bool made = WriteText(profile, cmsSigProfileDescriptionTag, "Flickwright built-in CMYK (coated offset model)") &&
                WriteText(profile, cmsSigCopyrightTag, "No copyright, use freely") &&
                Cms().cmsWriteTag(profile, cmsSigMediaWhitePointTag, &mediaWhite) &&
                Cms().cmsWriteTag(profile, cmsSigMediaBlackPointTag, &mediaBlack) &&
                WriteTable(profile, cmsSigAToB0Tag, 4, 3, ForwardGridPoints, ForwardSampler, &cargo) &&
                WriteTable(profile, cmsSigBToA0Tag, 3, 4, BackwardGridPoints, CopySampler, &inkCargo) &&
                WriteTable(profile, cmsSigGamutTag, 3, 1, BackwardGridPoints, CopySampler, &gamutCargo) &&
                Cms().cmsLinkTag(profile, cmsSigAToB1Tag, cmsSigAToB0Tag) &&
                Cms().cmsLinkTag(profile, cmsSigAToB2Tag, cmsSigAToB0Tag) &&
                Cms().cmsLinkTag(profile, cmsSigBToA1Tag, cmsSigBToA0Tag) &&
                Cms().cmsLinkTag(profile, cmsSigBToA2Tag, cmsSigBToA0Tag);
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (made && Cms().cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!Cms().cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    Cms().cmsCloseProfile(profile);
    return bytes;
}

// The transforms between the built-in CMYK profile and sRGB, on 8-bit pixels. They are made once
// and never change; without lcms's one-pixel cache a transform can be shared by threads unlocked, and
// the optimised 8-bit pipeline (a precalculated table) costs tens of nanoseconds a pixel.
struct TCMYKTransforms {
    cmsHTRANSFORM toRGB = nullptr, toCMYK = nullptr;
    bool valid = false;
};

TCMYKTransforms& Transforms() {
    static TCMYKTransforms transforms;
    return transforms;
}

std::once_flag transformsOnce;

void MakeTransforms() {
    if (!IELoadColorSystem()) return;
    const std::vector<uint8_t>& bytes = IEBuiltInCMYKProfile();
    if (bytes.empty()) return;
    cmsHPROFILE cmyk = Cms().cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE srgb = Cms().cmsCreate_sRGBProfile();
    TCMYKTransforms& transforms = Transforms();
    if (cmyk && srgb) {
        transforms.toRGB =
            Cms().cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        transforms.toCMYK =
            Cms().cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    }
    if (cmyk) Cms().cmsCloseProfile(cmyk);
    if (srgb) Cms().cmsCloseProfile(srgb);
    transforms.valid = transforms.toRGB != nullptr && transforms.toCMYK != nullptr;
}

// The transform one way when the profile is usable and switched on; nullptr otherwise.
cmsHTRANSFORM ProfileTransform(bool fromCMYK) {
    if (!IEUseCMYKProfile.load(std::memory_order_relaxed) || !InitCMYKProfiles()) return nullptr;
    return fromCMYK ? Transforms().toRGB : Transforms().toCMYK;
}

}  // namespace

const std::vector<uint8_t>& IEBuiltInCMYKProfile() {
    static const std::vector<uint8_t> bytes = BuildCMYKProfile();
    return bytes;
}

bool InitCMYKProfiles() {
    std::call_once(transformsOnce, MakeTransforms);
    return Transforms().valid;
}

int32_t RGBToCMYK(int32_t color) {
    const uint32_t value = static_cast<uint32_t>(color);
    const uint32_t r = (value >> 16) & 0xFF;
    const uint32_t g = (value >> 8) & 0xFF;
    const uint32_t b = value & 0xFF;
    if (const cmsHTRANSFORM transform = ProfileTransform(false)) {
        const uint8_t input[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
        uint8_t ink[4];
        Cms().cmsDoTransform(transform, input, ink, 1);
        uint32_t stored = 0;
        for (int channel = 0; channel < 4; ++channel) stored |= uint32_t(255 - ink[channel]) << (8 * channel);
        return static_cast<int32_t>(stored);
    }
    uint32_t k = r > g ? r : g;
    if (b > k) k = b;
    if (k == 0) k = 1;
    return static_cast<int32_t>((r * 255 / k) | ((g * 255 / k) << 8) | ((b * 255 / k) << 16) | (k << 24));
}

void CMYKToRGB(int32_t cmyk, TRGB& rgb) {
    const uint32_t value = static_cast<uint32_t>(cmyk);
    if (const cmsHTRANSFORM transform = ProfileTransform(true)) {
        uint8_t ink[4], output[3];
        for (int channel = 0; channel < 4; ++channel) ink[channel] = uint8_t(255 - ((value >> (8 * channel)) & 0xFF));
        Cms().cmsDoTransform(transform, ink, output, 1);
        rgb.r = output[0];
        rgb.g = output[1];
        rgb.b = output[2];
        return;
    }
    const uint32_t k = value >> 24;
    rgb.r = static_cast<uint8_t>((value & 0xFF) * k / 255);
    rgb.g = static_cast<uint8_t>(((value >> 8) & 0xFF) * k / 255);
    rgb.b = static_cast<uint8_t>(((value >> 16) & 0xFF) * k / 255);
}
