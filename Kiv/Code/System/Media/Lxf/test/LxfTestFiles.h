#pragma once
// LXF packets built byte by byte for the reader's tests, in either header
// version. The word at offset 20 is set so that the header's 32-bit words
// sum to zero, as files from the servers carry it.
#include <cstdint>
#include <vector>

namespace LxfTest {

using Bytes = std::vector<unsigned char>;

inline void Put32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

inline void Put64(Bytes& out, uint64_t value) {
    Put32(out, static_cast<uint32_t>(value));
    Put32(out, static_cast<uint32_t>(value >> 32));
}

inline void Set32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Signature, version, header size, type, check word, the two time values.
inline Bytes Common(int version, int type, int64_t first, int64_t second) {
    Bytes out = {'L', 'E', 'I', 'T', 'C', 'H', 0, 0};
    Put32(out, static_cast<uint32_t>(version));
    Put32(out, version == 0 ? 60 : 72);
    Put32(out, static_cast<uint32_t>(type));
    Put32(out, 0);
    if (version == 0) {
        Put32(out, static_cast<uint32_t>(first));
        Put32(out, static_cast<uint32_t>(second));
    } else {
        Put64(out, static_cast<uint64_t>(first));
        Put64(out, static_cast<uint64_t>(second));
    }
    return out;
}

inline void Seal(Bytes& header) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= header.size(); i += 4)
        sum += uint32_t(header[i]) | uint32_t(header[i + 1]) << 8 | uint32_t(header[i + 2]) << 16 |
               uint32_t(header[i + 3]) << 24;
    Set32(header, 20, 0u - sum);
}

struct Clip {
    int version = 0;
    uint32_t videoFormat = 2;        // coding bits 0-3, bit-rate code 14-21, 16:9 flag bit 23
    uint8_t timeCodeType = 2;        // 625-line
    uint8_t startTimeCode[4] = {};   // frames, seconds, minutes, hours (packed BCD)
    int64_t duration = 0;            // the second time value
    Bytes extendedFields;            // length byte + content, one after another
};

// A video-info entry (type 4) whose map has bit n set and whose word holds
// chroma format and pixel aspect ratio code.
inline Bytes VideoInfo(int n, int chroma, int aspect) {
    Bytes out = {16};
    Bytes map(12, 0);
    if (n >= 0) map[n / 8] = static_cast<unsigned char>(1u << (n % 8));
    out.insert(out.end(), map.begin(), map.end());
    Put32(out, static_cast<uint32_t>(chroma << 4 | aspect << 7));
    return out;
}

// Empty entries up to (not including) field type, then the entry.
inline Bytes FieldAt(int type, const Bytes& entry, int before = 0) {
    Bytes out(static_cast<size_t>(type - before), 0);
    out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

inline Bytes Header(const Clip& clip) {
    Bytes out = Common(clip.version, 2, 0, clip.duration);
    Put32(out, 0);
    Put32(out, 120);
    Put32(out, static_cast<uint32_t>(clip.extendedFields.size()));
    out.resize(out.size() + 12, 0);
    Put32(out, 0);
    if (clip.version == 1) Put32(out, 0);
    Seal(out);
    Bytes data(120, 0);
    for (int i = 0; i < 4; ++i)
        data[28 + i] = clip.startTimeCode[i];
    Set32(data, 40, clip.videoFormat);
    data[60] = clip.timeCodeType;
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), clip.extendedFields.begin(), clip.extendedFields.end());
    return out;
}

inline Bytes Video(int version, uint32_t format, int64_t time, const Bytes& frame, const Bytes& vbi = {},
                   const Bytes& leading = {}) {
    Bytes out = Common(version, 0, time, 0);
    Put32(out, format);
    Put32(out, static_cast<uint32_t>(frame.size()));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(vbi.size()));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(leading.size()));
    Put32(out, 0);
    if (version == 1) Put32(out, 0);
    Seal(out);
    out.insert(out.end(), leading.begin(), leading.end());
    out.insert(out.end(), vbi.begin(), vbi.end());
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// tracks: one byte run per set bit of mask, each trackSize long.
inline Bytes Audio(int version, int sampleSize, uint32_t mask, int64_t time, const std::vector<Bytes>& tracks) {
    Bytes out = Common(version, 1, time, 0);
    if (version == 0) {
        Put32(out, 0);
        Put32(out, 0);
    }
    const uint32_t trackSize = tracks.empty() ? 0 : static_cast<uint32_t>(tracks[0].size());
    // Sample size in bits 0-5 and the same tight packing in bits 6-11.
    Put32(out, static_cast<uint32_t>(sampleSize | sampleSize << 6));
    Put32(out, mask);
    Put32(out, trackSize);
    out.resize(out.size() + (version == 0 ? 4 : 12), 0);
    Put32(out, 0);
    if (version == 1) Put32(out, 0);
    Seal(out);
    for (const Bytes& track : tracks)
        out.insert(out.end(), track.begin(), track.end());
    return out;
}

inline void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

} // namespace LxfTest
