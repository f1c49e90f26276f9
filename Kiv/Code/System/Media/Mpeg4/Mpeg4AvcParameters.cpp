#include "Media/Mpeg4/Mpeg4AvcParameters.h"

#include <cstddef>

namespace Orvelle::Kiv {

namespace {

// Reads the bits of a NAL unit's payload, emulation prevention bytes removed.
class BitReader {
public:
    explicit BitReader(const std::vector<unsigned char>& nal) {
        // After the header byte; in 00 00 03 the 03 only guards the zeros.
        for (size_t i = 1; i < nal.size(); i++) {
            if (zeros >= 2 && nal[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = nal[i] == 0 ? zeros + 1 : 0;
            bytes.push_back(nal[i]);
        }
    }

    bool Ok() const { return ok; }

    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; i++) {
            if (position >= bytes.size() * 8) {
                ok = false;
                return 0;
            }
            value = value << 1 | ((bytes[position / 8] >> (7 - position % 8)) & 1);
            position++;
        }
        return value;
    }

    uint32_t Ue() {
        int leading = 0;
        while (Bits(1) == 0) {
            if (!ok || ++leading > 31) {
                ok = false;
                return 0;
            }
        }
        return ((1u << leading) - 1) + Bits(leading);
    }

    int32_t Se() {
        const uint32_t code = Ue();
        return (code & 1) != 0 ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
    }

private:
    std::vector<unsigned char> bytes;
    size_t position = 0;
    int zeros = 0;
    bool ok = true;
};

void SkipScalingList(BitReader& bits, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && bits.Ok(); j++) {
        if (next != 0) next = (last + bits.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

bool Mpeg4AvcConfiguration::Read(const unsigned char* p, int length) {
    if (p == nullptr || length < 7 || p[0] != 1) return false;
    lengthSize = (p[4] & 3) + 1;
    int at = 5;
    const int spsCount = p[at++] & 0x1F;
    for (int i = 0; i < spsCount; i++) {
        if (at + 2 > length) return false;
        const int size = p[at] << 8 | p[at + 1];
        at += 2;
        if (size > length - at) return false;
        if (i == 0) sps.assign(p + at, p + at + size);
        at += size;
    }
    if (at >= length) return false;
    const int ppsCount = p[at++];
    for (int i = 0; i < ppsCount; i++) {
        if (at + 2 > length) return false;
        const int size = p[at] << 8 | p[at + 1];
        at += 2;
        if (size > length - at) return false;
        if (i == 0) pps.assign(p + at, p + at + size);
        at += size;
    }
    return true;
}

bool ReadAvcSpsTiming(const std::vector<unsigned char>& sps, int64_t& timeScale, int64_t& frameDuration) {
    if (sps.size() < 4 || (sps[0] & 0x1F) != 7) return false;
    BitReader bits(sps);
    const uint32_t profile = bits.Bits(8);
    bits.Bits(16);
    bits.Ue();
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135: {
        const uint32_t chroma = bits.Ue();
        if (chroma == 3) bits.Bits(1);
        bits.Ue();
        bits.Ue();
        bits.Bits(1);
        if (bits.Bits(1) != 0) {
            for (int i = 0; i < (chroma != 3 ? 8 : 12) && bits.Ok(); i++)
                if (bits.Bits(1) != 0) SkipScalingList(bits, i < 6 ? 16 : 64);
        }
        break;
    }
    default:
        break;
    }
    bits.Ue();
    const uint32_t pocType = bits.Ue();
    if (pocType == 0) {
        bits.Ue();
    } else if (pocType == 1) {
        bits.Bits(1);
        bits.Se();
        bits.Se();
        const uint32_t cycle = bits.Ue();
        for (uint32_t i = 0; i < cycle && i < 256 && bits.Ok(); i++)
            bits.Se();
    }
    bits.Ue();
    bits.Bits(1);
    bits.Ue();
    bits.Ue();
    if (bits.Bits(1) == 0) bits.Bits(1);
    bits.Bits(1);
    if (bits.Bits(1) != 0) {
        for (int i = 0; i < 4; i++)
            bits.Ue();
    }
    if (bits.Bits(1) == 0 || !bits.Ok()) return false;
    if (bits.Bits(1) != 0 && bits.Bits(8) == 255) bits.Bits(32);
    if (bits.Bits(1) != 0) bits.Bits(1);
    if (bits.Bits(1) != 0) {
        bits.Bits(4);
        if (bits.Bits(1) != 0) bits.Bits(24);
    }
    if (bits.Bits(1) != 0) {
        bits.Ue();
        bits.Ue();
    }
    if (bits.Bits(1) == 0) return false;
    const uint32_t units = bits.Bits(32);
    const uint32_t scale = bits.Bits(32);
    if (!bits.Ok() || units == 0 || scale == 0) return false;
    // Two units of the clock make a frame.
    timeScale = scale;
    frameDuration = 2 * static_cast<int64_t>(units);
    return true;
}

bool HasAvcNalUnit(const unsigned char* bytes, int length, int lengthSize, int type) {
    int at = 0;
    while (bytes != nullptr && at + lengthSize <= length) {
        uint32_t size = 0;
        for (int i = 0; i < lengthSize; i++)
            size = size << 8 | bytes[at + i];
        at += lengthSize;
        if (size == 0 || size > static_cast<uint32_t>(length - at)) return false;
        if ((bytes[at] & 0x1F) == type) return true;
        at += static_cast<int>(size);
    }
    return false;
}

} // namespace Orvelle::Kiv
