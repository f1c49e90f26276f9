#include "ipp/ipDV.h"

#include <cmath>

namespace Orvelle::ipp {

namespace {

struct Tables {
    // c8[u][x] = k(u)/2 · cos(π u (2x + 1) / 16); c4[v][z] = k(v)/√2 · cos(π v (2z + 1) / 8).
    double c8[8][8];
    double c4[4][4];
    Tables() {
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

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

short Saturate16(double value) {
    const double rounded = std::nearbyint(value);
    if (rounded > 32767.0) return 32767;
    if (rounded < -32768.0) return -32768;
    return static_cast<short>(rounded);
}

// The sums run over the frequencies in the same order for every output; the
// outputs of a row are independent, so the inner loops vectorise.
void Inverse8x8(const short* in, double out[64]) {
    const Tables& t = GetTables();
    double rows[64];
    // Horizontal pass per frequency row.
    for (int v = 0; v < 8; ++v) {
        double sum[8] = {};
        for (int u = 0; u < 8; ++u) {
            const double coefficient = in[v * 8 + u];
            for (int x = 0; x < 8; ++x)
                sum[x] += t.c8[u][x] * coefficient;
        }
        for (int x = 0; x < 8; ++x)
            rows[v * 8 + x] = sum[x];
    }
    for (int y = 0; y < 8; ++y) {
        double sum[8] = {};
        for (int v = 0; v < 8; ++v) {
            const double weight = t.c8[v][y];
            for (int x = 0; x < 8; ++x)
                sum[x] += weight * rows[v * 8 + x];
        }
        for (int x = 0; x < 8; ++x)
            out[y * 8 + x] = sum[x];
    }
}

} // namespace

void ipDCT8x8Inv_16s_C1(const short* coefficients, short* target) {
    double out[64];
    Inverse8x8(coefficients, out);
    for (int i = 0; i < 64; ++i)
        target[i] = Saturate16(out[i]);
}

void ipDCT8x8InvLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride) {
    double out[64];
    Inverse8x8(coefficients, out);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double value = std::nearbyint(out[y * 8 + x]) + 128.0;
            if (value < 0) value = 0;
            if (value > 255) value = 255;
            target[y * stride + x] = static_cast<unsigned char>(value);
        }
}

void ipDCT2x4x8Inv_16s_C1I(short* coefficients) {
    const Tables& t = GetTables();
    const double butterfly = std::sqrt(0.5);
    double rows[64];
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += t.c8[u][x] * coefficients[v * 8 + u];
            rows[v * 8 + x] = sum;
        }
    double out[64];
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 8; ++x) {
            double sum = 0, difference = 0;
            for (int v = 0; v < 4; ++v) {
                sum += t.c4[v][z] * rows[v * 8 + x];
                difference += t.c4[v][z] * rows[(v + 4) * 8 + x];
            }
            out[(2 * z) * 8 + x] = butterfly * (sum + difference);
            out[(2 * z + 1) * 8 + x] = butterfly * (sum - difference);
        }
    for (int i = 0; i < 64; ++i)
        coefficients[i] = Saturate16(out[i]);
}

} // namespace Orvelle::ipp
