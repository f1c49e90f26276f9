#include "Media/Audio/Acm/CG726Decompressor.h"

#include "ComponentCatalogue.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "ipp/pkAudio.h"

#include <algorithm>
#include <cstdlib>

namespace Orvelle::Kiv {

namespace {

const bool registered =
    ComponentCatalogue::AddClass<CAudioDecompressor, CG726Decompressor>(ComponentKind::AudioDecompressor);

// The fixed-point blocks of the G.726 decoder, in the recommendation's order.
// Values held in 16-bit registers there are int16_t here, so they wrap alike.

int Quan(int value, const int16_t* table, int size) {
    int i = 0;
    while (i < size && value >= table[i])
        ++i;
    return i;
}

// The search of the powers of two 1, 2, 4 … 0x4000: how many of them value
// reaches, which is its bit length, at most 15.
inline int PowerOfTwoIndex(int value) {
    if (value <= 0) return 0;
    return std::min(32 - __builtin_clz(unsigned(value)), 15);
}

// Multiplies a predictor coefficient by a value in the 4-bit exponent, 6-bit mantissa form.
inline int FMult(int an, int srn) {
    const int16_t anmag = int16_t(an > 0 ? an : ((-an) & 0x1FFF));
    const int16_t anexp = int16_t(PowerOfTwoIndex(anmag) - 6);
    const int16_t anmant = int16_t(anmag == 0 ? 32 : anexp >= 0 ? anmag >> anexp : anmag << -anexp);
    const int16_t wanexp = int16_t(anexp + ((srn >> 6) & 0xF) - 13);
    const int16_t wanmant = int16_t((anmant * (srn & 077) + 0x30) >> 4);
    const int16_t retval = int16_t(wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp));
    return ((an ^ srn) < 0) ? -retval : retval;
}

int PredictorZero(const G726State& s) {
    int sezi = FMult(s.b[0] >> 2, s.dq[0]);
    for (int i = 1; i < 6; ++i)
        sezi += FMult(s.b[i] >> 2, s.dq[i]);
    return sezi;
}

int PredictorPole(const G726State& s) {
    return FMult(s.a[1] >> 2, s.sr[1]) + FMult(s.a[0] >> 2, s.sr[0]);
}

int StepSize(const G726State& s) {
    if (s.ap >= 256) return s.yu;
    int y = s.yl >> 6;
    const int dif = s.yu - y;
    const int al = s.ap >> 2;
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

int Reconstruct(int sign, int dqln, int y) {
    const int16_t dql = int16_t(dqln + (y >> 2));
    if (dql < 0) return sign ? -0x8000 : 0;
    const int16_t dex = int16_t((dql >> 7) & 15);
    const int16_t dqt = int16_t(128 + (dql & 127));
    const int16_t dq = int16_t((dqt << 7) >> (14 - dex));
    return sign ? (dq - 0x8000) : dq;
}

// Exponent-mantissa form of a magnitude with its sign.
int16_t FloatForm(int value) {
    if (value == 0) return 0x20;
    const int mag = std::abs(value);
    const int exp = PowerOfTwoIndex(mag);
    const int form = (exp << 6) + ((mag << 6) >> exp);
    return int16_t(value > 0 ? form : form - 0x400);
}

void Update(int bits, int y, int wi, int fi, int dq, int sr, int dqsez, G726State& s) {
    const int16_t pk0 = dqsez < 0 ? 1 : 0;
    int16_t mag = int16_t(dq & 0x7FFF);
    const int16_t ylint = int16_t(s.yl >> 15);
    const int16_t ylfrac = int16_t((s.yl >> 10) & 0x1F);
    const int16_t thr1 = int16_t((32 + ylfrac) << ylint);
    const int16_t thr2 = int16_t(ylint > 9 ? 31 << 10 : thr1);
    const int16_t dqthr = int16_t((thr2 + (thr2 >> 1)) >> 1);
    const bool tr = s.td != 0 && mag > dqthr; // a modem signal rather than voice

    s.yu = int16_t(y + ((wi - y) >> 5));
    if (s.yu < 544)
        s.yu = 544;
    else if (s.yu > 5120)
        s.yu = 5120;
    s.yl += s.yu + ((-s.yl) >> 6);

    int16_t a2p = 0;
    if (tr) {
        s.a[0] = s.a[1] = 0;
        for (int16_t& b : s.b)
            b = 0;
    } else {
        const int16_t pks1 = int16_t(pk0 ^ s.pk[0]);
        a2p = int16_t(s.a[1] - (s.a[1] >> 7));
        if (dqsez != 0) {
            const int16_t fa1 = pks1 ? s.a[0] : int16_t(-s.a[0]);
            if (fa1 < -8191)
                a2p = int16_t(a2p - 0x100);
            else if (fa1 > 8191)
                a2p = int16_t(a2p + 0xFF);
            else
                a2p = int16_t(a2p + (fa1 >> 5));
            if (pk0 ^ s.pk[1]) {
                if (a2p <= -12160)
                    a2p = -12288;
                else if (a2p >= 12416)
                    a2p = 12288;
                else
                    a2p = int16_t(a2p - 0x80);
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p = int16_t(a2p + 0x80);
            }
        }
        s.a[1] = a2p;
        s.a[0] = int16_t(s.a[0] - (s.a[0] >> 8));
        if (dqsez != 0) s.a[0] = int16_t(pks1 == 0 ? s.a[0] + 192 : s.a[0] - 192);
        const int16_t a1ul = int16_t(15360 - a2p);
        if (s.a[0] < -a1ul)
            s.a[0] = int16_t(-a1ul);
        else if (s.a[0] > a1ul)
            s.a[0] = a1ul;
        for (int i = 0; i < 6; ++i) {
            s.b[i] = int16_t(s.b[i] - (bits == 5 ? s.b[i] >> 9 : s.b[i] >> 8));
            if (dq & 0x7FFF) s.b[i] = int16_t((dq ^ s.dq[i]) >= 0 ? s.b[i] + 128 : s.b[i] - 128);
        }
    }

    for (int i = 5; i > 0; --i)
        s.dq[i] = s.dq[i - 1];
    if (mag == 0)
        s.dq[0] = int16_t(dq >= 0 ? 0x20 : 0xFC20);
    else
        s.dq[0] = FloatForm(dq >= 0 ? mag : -mag);

    s.sr[1] = s.sr[0];
    if (sr == 0)
        s.sr[0] = 0x20;
    else if (sr > -32768)
        s.sr[0] = FloatForm(sr);
    else
        s.sr[0] = int16_t(0xFC20);

    s.pk[1] = s.pk[0];
    s.pk[0] = pk0;

    if (tr)
        s.td = 0;
    else
        s.td = a2p < -11776 ? 1 : 0;

    s.dms = int16_t(s.dms + ((fi - s.dms) >> 5));
    s.dml = int16_t(s.dml + (((fi << 2) - s.dml) >> 7));
    if (tr)
        s.ap = 256;
    else if (y < 1536 || s.td == 1 || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3))
        s.ap = int16_t(s.ap + ((0x200 - s.ap) >> 4));
    else
        s.ap = int16_t(s.ap + ((-s.ap) >> 4));
}

int Quantize(int d, int y, const int16_t* table, int size, bool zeroCode) {
    const int16_t dqm = int16_t(std::abs(d));
    const int16_t exp = int16_t(PowerOfTwoIndex(dqm >> 1));
    const int16_t mant = int16_t(((dqm << 7) >> exp) & 0x7F);
    const int16_t dl = int16_t((exp << 7) + mant);
    const int16_t dln = int16_t(dl - (y >> 2));
    const int i = Quan(dln, table, size);
    if (d < 0) return (size << 1) + 1 - i;
    // Rates with a zero level code it as the complement of 0.
    if (i == 0 && zeroCode) return (size << 1) + 1;
    return i;
}

// Synchronous coding adjustment: the A-law code whose requantisation gives the received code.
int TandemAdjustALaw(int sr, int se, int y, int i, int sign, const int16_t* table, int size, bool zeroCode) {
    if (sr <= -32768) sr = -1;
    const uint8_t sp = pkALawCompress(int16_t((sr >> 1) << 3));
    const int16_t dx = int16_t((pkALawExpand(sp) >> 2) - se);
    const int id = Quantize(dx, y, table, size, zeroCode);
    if (id == i) return sp;
    const int im = i ^ sign;
    const int imx = id ^ sign;
    if (imx > im) {
        // The next lower level.
        if (sp & 0x80) return sp == 0xD5 ? 0x55 : ((sp ^ 0x55) - 1) ^ 0x55;
        return sp == 0x2A ? 0x2A : ((sp ^ 0x55) + 1) ^ 0x55;
    }
    if (sp & 0x80) return sp == 0xAA ? 0xAA : ((sp ^ 0x55) + 1) ^ 0x55;
    return sp == 0x55 ? 0xD5 : ((sp ^ 0x55) - 1) ^ 0x55;
}

// The tables of each rate: log reconstruction levels, scale-factor and
// speed-control weights, and the quantiser's decision levels.
struct RateTables {
    const int16_t* dqln;
    const int16_t* wi;
    const int16_t* fi;
    const int16_t* quantiser;
    int quantiserSize;
    int witabScale; // 32 where the weights are kept divided by 32
};

constexpr int16_t Dqln16[4] = {116, 365, 365, 116};
constexpr int16_t Wi16[4] = {-704, 14048, 14048, -704};
constexpr int16_t Fi16[4] = {0, 0xE00, 0xE00, 0};
constexpr int16_t Q16[1] = {261};

constexpr int16_t Dqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int16_t Wi24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int16_t Fi24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};
constexpr int16_t Q24[3] = {8, 218, 331};

constexpr int16_t Dqln32[16] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                                425,   373, 323, 273, 213, 135, 4,   -2048};
constexpr int16_t Wi32[16] = {-12, 18, 41, 64, 112, 198, 355, 1122, 1122, 355, 198, 112, 64, 41, 18, -12};
constexpr int16_t Fi32[16] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                              0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};
constexpr int16_t Q32[7] = {-124, 80, 178, 246, 300, 349, 400};

constexpr int16_t Dqln40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395,  429,
                                459,   488, 514, 539, 566, 566, 539, 514, 488, 459,  429,
                                395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr int16_t Wi40[32] = {448,  448,   768,   1248,  1280,  1312,  1856,  3200,  4512,  5728, 7008,
                              8960, 11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960, 7008,
                              5728, 4512,  3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr int16_t Fi40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200, 0x400,
                              0x600, 0x800, 0xA00, 0xC00, 0xC00, 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400,
                              0x200, 0x200, 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};
constexpr int16_t Q40[15] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};

const RateTables& TablesFor(int bits) {
    static const RateTables tables[4] = {{Dqln16, Wi16, Fi16, Q16, 1, 1},
                                         {Dqln24, Wi24, Fi24, Q24, 3, 1},
                                         {Dqln32, Wi32, Fi32, Q32, 7, 32},
                                         {Dqln40, Wi40, Fi40, Q40, 15, 1}};
    return tables[bits - 2];
}

} // namespace

void G726Reset(G726State& s) {
    s.yl = 34816;
    s.yu = 544;
    s.dms = s.dml = s.ap = 0;
    for (int i = 0; i < 2; ++i) {
        s.a[i] = 0;
        s.pk[i] = 0;
        s.sr[i] = 32;
    }
    for (int i = 0; i < 6; ++i) {
        s.b[i] = 0;
        s.dq[i] = 32;
    }
    s.td = 0;
}

uint8_t G726DecodeALaw(G726State& s, int code, int bits) {
    const RateTables& t = TablesFor(bits);
    const int sign = 1 << (bits - 1);
    const int i = code & ((1 << bits) - 1);
    const int16_t sezi = int16_t(PredictorZero(s));
    const int16_t sez = int16_t(sezi >> 1);
    const int16_t sei = int16_t(sezi + PredictorPole(s));
    const int16_t se = int16_t(sei >> 1);
    const int16_t y = int16_t(StepSize(s));
    const int16_t dq = int16_t(Reconstruct(i & sign, t.dqln[i], y));
    const int16_t sr = int16_t(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
    const int16_t dqsez = int16_t(sr - se + sez);
    Update(bits, y, t.wi[i] * t.witabScale, t.fi[i], dq, sr, dqsez, s);
    return uint8_t(TandemAdjustALaw(sr, se, y, i, sign, t.quantiser, t.quantiserSize, bits != 2));
}

CG726Decode::CG726Decode(CWindowsAudioFormat* format, int bits) : CWaveDecode(format), bits(bits) {}

int CG726Decode::Decode(int16_t* output, int frameCapacity, int& count, const uint8_t* input, int length) {
    count = 0;
    if (reset) {
        G726Reset(state);
        reset = false;
    }
    const int channels = std::max(format->GetChannels(), 1);
    const int64_t codes = std::min<int64_t>(int64_t(length) * 8 / bits, int64_t(frameCapacity) * channels);
    // Codes are packed most significant bit first; a byte is taken only when the
    // code at hand needs it, so no more than the codes' own bytes are read.
    const unsigned mask = (1u << bits) - 1;
    unsigned held = 0;
    int heldBits = 0;
    const uint8_t* next = input;
    for (int64_t n = 0; n < codes; ++n) {
        while (heldBits < bits) {
            held = held << 8 | *next++;
            heldBits += 8;
        }
        heldBits -= bits;
        output[n] = pkALawExpand(G726DecodeALaw(state, int(held >> heldBits & mask), bits));
    }
    count = int(codes);
    return RESULT_OK;
}

CValueList<unsigned int>* CG726Decompressor::GetInputFormats() const {
    return ListOf({WaveFormatCode(0x0045), FourCharCode("g726")});
}

void CG726Decompressor::Flush() {
    CWaveDecompressor::Flush();
    if (decoder != nullptr) decoder->Reset();
}

int CG726Decompressor::MakeDecoder(CWindowsAudioFormat* format, CWaveDecode*& out) {
    out = nullptr;
    // The code width: the input's bits per sample, else the format record's.
    int bits = inputProperties->GetBitsPerSample();
    if (bits < 2 || bits > 5) bits = format->GetBitsPerSample();
    if (bits < 2 || bits > 5) return RESULT_FORMAT_ERROR;
    out = NewFilterObject<CG726Decode>(format, bits);
    return out != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

} // namespace Orvelle::Kiv
