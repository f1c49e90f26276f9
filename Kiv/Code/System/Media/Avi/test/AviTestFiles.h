#pragma once

// Builds AVI files byte by byte for the AVI reader's tests: chunks and lists
// whose sizes are patched when they end, so that a test can say where every
// chunk lies and point indexes at them.
#include <cstdint>
#include <string>
#include <vector>

namespace AviTest {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

inline void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void Put64(Bytes& out, uint64_t value) {
    for (int i = 0; i < 8; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void PutCode(Bytes& out, const char* code) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(code[i]));
}

inline void Patch32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++)
        out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void Patch64(Bytes& out, size_t at, uint64_t value) {
    for (int i = 0; i < 8; i++)
        out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Chunks and lists written in order; End patches the size of the innermost open one.
class Writer {
public:
    Bytes bytes;

    size_t Position() const { return bytes.size(); }

    // A chunk with its data (padded to even); answers the position of its header.
    size_t Chunk(const char* code, const Bytes& data) {
        const size_t at = Position();
        PutCode(bytes, code);
        Put32(bytes, static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        if (data.size() & 1) bytes.push_back(0);
        return at;
    }

    // Opens a list ("RIFF" or "LIST") of the type; answers the position of its header.
    size_t Begin(const char* code, const char* type) {
        const size_t at = Position();
        PutCode(bytes, code);
        Put32(bytes, 0);
        PutCode(bytes, type);
        open.push_back(at);
        return at;
    }

    void End() {
        const size_t at = open.back();
        open.pop_back();
        Patch32(bytes, at + 4, static_cast<uint32_t>(Position() - at - 8));
        if (Position() & 1) bytes.push_back(0);
    }

private:
    std::vector<size_t> open;
};

inline Bytes MainHeader(uint32_t streams, uint32_t width, uint32_t height, uint32_t frames = 0) {
    Bytes out;
    Put32(out, 40000); // microseconds per frame
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0x10); // has index
    Put32(out, frames);
    Put32(out, 0);
    Put32(out, streams);
    Put32(out, 0);
    Put32(out, width);
    Put32(out, height);
    for (int i = 0; i < 4; i++)
        Put32(out, 0);
    return out;
}

// A 56-byte stream header.
inline Bytes StreamHeader(const char* type, const char* handler, uint32_t scale, uint32_t rate,
                          uint32_t length, uint32_t sampleSize = 0) {
    Bytes out;
    PutCode(out, type);
    PutCode(out, handler);
    Put32(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, scale);
    Put32(out, rate);
    Put32(out, 0);
    Put32(out, length);
    Put32(out, 0);
    Put32(out, 0xFFFFFFFF);
    Put32(out, sampleSize);
    for (int i = 0; i < 4; i++)
        Put16(out, 0);
    return out;
}

inline Bytes BitmapInfo(int width, int height, const char* compression, uint16_t bits = 24) {
    Bytes out;
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, bits);
    PutCode(out, compression);
    Put32(out, 0);
    for (int i = 0; i < 4; i++)
        Put32(out, 0);
    return out;
}

inline Bytes WaveFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool withSize = true) {
    Bytes out;
    const uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    Put16(out, tag);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * align);
    Put16(out, align);
    Put16(out, bits);
    if (withSize) Put16(out, 0);
    return out;
}

// One 'idx1' entry.
inline void IndexEntry(Bytes& out, const char* code, uint32_t flags, uint32_t offset, uint32_t size) {
    PutCode(out, code);
    Put32(out, flags);
    Put32(out, offset);
    Put32(out, size);
}

// A standard index's data: entries of (offset from base, size with bit 31 for non-key frames).
struct StandardEntry {
    uint32_t offset;
    uint32_t size;
    bool key;
};

inline Bytes StandardIndex(const char* code, uint64_t base, const std::vector<StandardEntry>& entries,
                           uint16_t longsPerEntry = 2) {
    Bytes out;
    Put16(out, longsPerEntry);
    out.push_back(0);
    out.push_back(1); // index of chunks
    Put32(out, static_cast<uint32_t>(entries.size()));
    PutCode(out, code);
    Put64(out, base);
    Put32(out, 0);
    for (const StandardEntry& entry : entries) {
        Put32(out, entry.offset);
        Put32(out, entry.size | (entry.key ? 0u : 0x80000000u));
        for (int extra = 2; extra < longsPerEntry; extra++)
            Put32(out, 0xEEEEEEEE);
    }
    return out;
}

// A super index whose entries are to be patched: answers the data with
// room for count entries.
inline Bytes SuperIndex(const char* code, uint32_t count) {
    Bytes out;
    Put16(out, 4);
    out.push_back(0);
    out.push_back(0); // index of indexes
    Put32(out, count);
    PutCode(out, code);
    for (int i = 0; i < 3; i++)
        Put32(out, 0);
    out.resize(out.size() + 16u * count, 0);
    return out;
}

// Writes super-index entry i of the 'indx' chunk whose header is at position.
inline void PatchSuperIndexEntry(Bytes& file, size_t indx, uint32_t i, uint64_t offset, uint32_t size,
                                 uint32_t duration) {
    const size_t at = indx + 8 + 24 + 16u * i;
    Patch64(file, at, offset);
    Patch32(file, at + 8, size);
    Patch32(file, at + 12, duration);
}

} // namespace AviTest
