#include "ipp/ipDVSparse.h"

#include <cmath>
#include <cstdint>

namespace Orvelle::ipp {

namespace {

// A sum that starts at +0 is unchanged by adding ±0, so leaving out the products
// of zero coefficients (and of rows that are zero throughout) gives the same
// doubles as the full sums, term order kept.
struct SparseTables {
    double c8[8][8];
    double c4[4][4];
    SparseTables() {
        const double pi = std::acos(-1.0);
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                c8[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos(pi * u * (2 * x + 1) / 16.0);
        for (int v = 0; v < 4; ++v)
            for (int z = 0; z < 4; ++z)
                c4[v][z] =
                    (v == 0 ? std::sqrt(0.5) : 1.0) * std::sqrt(0.5) * std::cos(pi * v * (2 * z + 1) / 8.0);
    }
};

const SparseTables& Tables() {
    static const SparseTables tables;
    return tables;
}

// The horizontal pass: rows[v] for every coefficient row; a bit per row that is not zero.
unsigned RowPass(const short* in, double rows[64]) {
    const SparseTables& t = Tables();
    unsigned live = 0;
    for (int v = 0; v < 8; ++v) {
        double sum[8] = {};
        const short* row = in + 8 * v;
        for (int u = 0; u < 8; ++u) {
            if (row[u] == 0) continue;
            const double coefficient = row[u];
            for (int x = 0; x < 8; ++x)
                sum[x] += t.c8[u][x] * coefficient;
            live |= 1u << v;
        }
        for (int x = 0; x < 8; ++x)
            rows[8 * v + x] = sum[x];
    }
    return live;
}

void Inverse8x8(const short* in, double out[64]) {
    const SparseTables& t = Tables();
    double rows[64];
    const unsigned live = RowPass(in, rows);
    for (int y = 0; y < 8; ++y) {
        double sum[8] = {};
        for (int v = 0; v < 8; ++v) {
            if (!(live >> v & 1)) continue;
            const double weight = t.c8[v][y];
            for (int x = 0; x < 8; ++x)
                sum[x] += weight * rows[v * 8 + x];
        }
        for (int x = 0; x < 8; ++x)
            out[y * 8 + x] = sum[x];
    }
}

// Round to nearest even as nearbyint does in the default rounding mode.
inline double Nearest(double value) {
    return std::nearbyint(value);
}

short Saturate16(double value) {
    const double rounded = Nearest(value);
    if (rounded > 32767.0) return 32767;
    if (rounded < -32768.0) return -32768;
    return static_cast<short>(rounded);
}

} // namespace

void ipDCT8x8InvSparse_16s_C1(const short* coefficients, short* target) {
    double out[64];
    Inverse8x8(coefficients, out);
    for (int i = 0; i < 64; ++i)
        target[i] = Saturate16(out[i]);
}

void ipDCT8x8InvSparseLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride) {
    double out[64];
    Inverse8x8(coefficients, out);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double value = Nearest(out[y * 8 + x]) + 128.0;
            if (value < 0) value = 0;
            if (value > 255) value = 255;
            target[y * stride + x] = static_cast<unsigned char>(value);
        }
}

void ipDCT2x4x8InvSparse_16s_C1I(short* coefficients) {
    const SparseTables& t = Tables();
    const double butterfly = std::sqrt(0.5);
    double rows[64];
    const unsigned live = RowPass(coefficients, rows);
    double out[64];
    for (int z = 0; z < 4; ++z) {
        double sum[8] = {}, difference[8] = {};
        for (int v = 0; v < 4; ++v) {
            const double weight = t.c4[v][z];
            if (live >> v & 1)
                for (int x = 0; x < 8; ++x)
                    sum[x] += weight * rows[v * 8 + x];
            if (live >> (v + 4) & 1)
                for (int x = 0; x < 8; ++x)
                    difference[x] += weight * rows[(v + 4) * 8 + x];
        }
        for (int x = 0; x < 8; ++x) {
            out[(2 * z) * 8 + x] = butterfly * (sum[x] + difference[x]);
            out[(2 * z + 1) * 8 + x] = butterfly * (sum[x] - difference[x]);
        }
    }
    for (int i = 0; i < 64; ++i)
        coefficients[i] = Saturate16(out[i]);
}

} // namespace Orvelle::ipp
