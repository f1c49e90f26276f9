#include "Media/Filter/VideoDecompressors/H264Configuration.h"

#include <cstddef>

namespace Orvelle::Kiv {

namespace {

// Reads bits of a NAL unit payload (emulation prevention bytes removed).
class Bits {
public:
    explicit Bits(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}
    bool Good() const { return good; }
    unsigned Bit() {
        if (position >= data.size() * 8) {
            good = false;
            return 0;
        }
        const unsigned bit = (data[position >> 3] >> (7 - (position & 7))) & 1;
        ++position;
        return bit;
    }
    unsigned Read(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | Bit();
        return value;
    }
    unsigned Ue() {
        int zeros = 0;
        while (good && Bit() == 0)
            if (++zeros > 31) {
                good = false;
                return 0;
            }
        return (1u << zeros) - 1 + Read(zeros);
    }
    int Se() {
        const unsigned value = Ue();
        return value & 1 ? int((value + 1) / 2) : -int(value / 2);
    }

private:
    std::vector<uint8_t> data;
    size_t position = 0;
    bool good = true;
};

void SkipScalingList(Bits& bits, int size) {
    int last = 8, next = 8;
    for (int i = 0; i < size && bits.Good(); ++i) {
        if (next != 0) next = (last + bits.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

bool ReadAvcConfigurationSps(const std::vector<uint8_t>& avcC, H264SequenceInfo& info) {
    if (avcC.size() < 8 || (avcC[5] & 0x1F) == 0) return false;
    const size_t length = size_t(avcC[6]) << 8 | avcC[7];
    if (length < 4 || length > avcC.size() - 8) return false;
    std::vector<uint8_t> payload;
    for (size_t i = 9; i < 8 + length; ++i) { // after the NAL header byte
        if (i >= 11 && avcC[i] == 3 && avcC[i - 1] == 0 && avcC[i - 2] == 0) continue;
        payload.push_back(avcC[i]);
    }
    Bits bits(std::move(payload));
    info = H264SequenceInfo{};
    info.profile = int(bits.Read(8));
    bits.Read(16); // constraint flags, level
    bits.Ue();     // id
    unsigned chromaFormat = 1;
    bool separatePlanes = false;
    switch (info.profile) {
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
    case 135:
        chromaFormat = bits.Ue();
        if (chromaFormat == 3) separatePlanes = bits.Bit();
        bits.Ue(); // luma depth
        bits.Ue(); // chroma depth
        bits.Bit();
        if (bits.Bit())
            for (int i = 0; i < (chromaFormat != 3 ? 8 : 12); ++i)
                if (bits.Bit()) SkipScalingList(bits, i < 6 ? 16 : 64);
        break;
    default:
        break;
    }
    bits.Ue(); // log2 max frame number
    const unsigned orderType = bits.Ue();
    if (orderType == 0) {
        bits.Ue();
    } else if (orderType == 1) {
        bits.Bit();
        bits.Se();
        bits.Se();
        const unsigned cycle = bits.Ue();
        for (unsigned i = 0; i < cycle && i < 256 && bits.Good(); ++i)
            bits.Se();
    }
    bits.Ue(); // reference frames
    bits.Bit();
    const unsigned widthInMbs = bits.Ue() + 1;
    const unsigned heightInUnits = bits.Ue() + 1;
    const unsigned frameMbsOnly = bits.Bit();
    if (!frameMbsOnly) bits.Bit();
    bits.Bit(); // direct 8x8 inference
    unsigned cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (bits.Bit()) {
        cropLeft = bits.Ue();
        cropRight = bits.Ue();
        cropTop = bits.Ue();
        cropBottom = bits.Ue();
    }
    const unsigned arrayType = separatePlanes ? 0 : chromaFormat;
    const unsigned unitX = arrayType == 1 || arrayType == 2 ? 2 : 1;
    const unsigned unitY = (arrayType == 1 ? 2 : 1) * (2 - frameMbsOnly);
    const long width = long(widthInMbs) * 16 - long(unitX) * (cropLeft + cropRight);
    const long height = long(heightInUnits) * 16 * (2 - frameMbsOnly) - long(unitY) * (cropTop + cropBottom);
    if (!bits.Good() || width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    info.width = int(width);
    info.height = int(height);
    if (bits.Bit() && bits.Bit()) { // VUI, aspect ratio information
        static const int ratios[17][2] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                          {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                          {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};
        const unsigned idc = bits.Read(8);
        if (idc == 255) {
            info.aspectNumerator = int(bits.Read(16));
            info.aspectDenominator = int(bits.Read(16));
        } else if (idc < 17) {
            info.aspectNumerator = ratios[idc][0];
            info.aspectDenominator = ratios[idc][1];
        }
        if (!bits.Good()) info.aspectNumerator = info.aspectDenominator = 0;
    }
    return true;
}

int AvcLengthSize(const std::vector<uint8_t>& avcC) {
    return avcC.size() >= 5 ? (avcC[4] & 3) + 1 : 4;
}

void AvcParameterSets(const std::vector<uint8_t>& avcC, std::vector<uint8_t>& sps,
                      std::vector<uint8_t>& pps) {
    sps.clear();
    pps.clear();
    if (avcC.size() < 6) return;
    size_t at = 6;
    const int spsCount = avcC[5] & 0x1F;
    for (int i = 0; i < spsCount; ++i) {
        if (at + 2 > avcC.size()) return;
        const size_t n = size_t(avcC[at]) << 8 | avcC[at + 1];
        if (n > avcC.size() - at - 2) return;
        if (i == 0) sps.assign(avcC.begin() + long(at + 2), avcC.begin() + long(at + 2 + n));
        at += 2 + n;
    }
    if (at >= avcC.size()) return;
    const int ppsCount = avcC[at++];
    if (ppsCount > 0 && at + 2 <= avcC.size()) {
        const size_t n = size_t(avcC[at]) << 8 | avcC[at + 1];
        if (n <= avcC.size() - at - 2)
            pps.assign(avcC.begin() + long(at + 2), avcC.begin() + long(at + 2 + n));
    }
}

std::vector<uint8_t> AvcToAnnexB(const uint8_t* data, size_t length, int lengthSize) {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (data != nullptr && at + size_t(lengthSize) <= length) {
        size_t n = 0;
        for (int i = 0; i < lengthSize; ++i)
            n = n << 8 | data[at + size_t(i)];
        at += size_t(lengthSize);
        if (n > length - at) break;
        if (n > 0 && (data[at] & 0x1F) != 9) { // access unit delimiters are left out
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), data + at, data + at + n);
        }
        at += n;
    }
    return out;
}

std::vector<uint8_t> AnnexBToAvc(const uint8_t* data, size_t size, int lengthSize) {
    if (data == nullptr || size > 0x7FFFFFFF) return {};
    const int length = int(size);
    std::vector<uint8_t> out;
    int i = 0;
    auto startCode = [&](int at) {
        return at + 3 <= length && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1;
    };
    while (i < length && !startCode(i))
        ++i;
    while (i < length) {
        const int begin = i + 3;
        int end = begin;
        while (end < length && !startCode(end))
            ++end;
        int last = end;
        if (end < length)
            while (last > begin && data[last - 1] == 0)
                --last; // zero bytes before the next start code
        if (last > begin && (data[begin] & 0x1F) != 9) {
            const uint32_t size = uint32_t(last - begin);
            for (int b = lengthSize - 1; b >= 0; --b)
                out.push_back(uint8_t(size >> (8 * b)));
            out.insert(out.end(), data + begin, data + last);
        }
        i = end;
    }
    return out;
}

bool AnnexBHasUnit(const std::vector<uint8_t>& stream, int type) {
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && (stream[i + 3] & 0x1F) == type)
            return true;
    return false;
}

} // namespace Orvelle::Kiv
