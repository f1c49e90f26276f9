#pragma once
// GXF ancillary-track field records built byte by byte, as the format lays them out.
#include <cstdint>
#include <vector>

namespace GxfTest {

using Bytes = std::vector<unsigned char>;

inline void Add16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

inline void Add32(Bytes& out, uint32_t value) {
    Add16(out, value & 0xFFFF);
    Add16(out, value >> 16);
}

inline Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void AddId(Bytes& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

// A line's chunks in a field record: where it lies, then a packet (its DID,
// SDID, DC and data words with their parity bits) or a line of samples.
struct Line {
    uint32_t line, a, b;
    std::vector<uint16_t> words; // empty: a "vbi " chunk
};

// One field record as an ancillary track stores it, filled with its "pad "
// chunk to the record length; without a pad the record just stops.
inline Bytes FieldRecord(uint32_t number, const std::vector<Line>& lines, uint32_t listSize = 4656,
                         bool pad = true) {
    Bytes out;
    AddId(out, "finf");
    Add32(out, 4);
    Add32(out, number);
    AddId(out, "LIST");
    Add32(out, listSize);
    AddId(out, "anc ");
    for (const Line& l : lines) {
        AddId(out, "pos ");
        Add32(out, 12);
        Add32(out, l.line);
        Add32(out, l.a);
        Add32(out, l.b);
        if (l.words.empty()) {
            AddId(out, "vbi ");
            out.insert(out.end(), 720, 0x10);
            continue;
        }
        AddId(out, "pyld");
        Add32(out, static_cast<uint32_t>(2 * (l.words.size() + 1)));
        for (uint16_t word : l.words)
            Add16(out, word);
        Add16(out, 0x1AB); // checksum
    }
    if (pad) {
        AddId(out, "pad ");
        const size_t length = 20 + listSize;
        Add32(out, static_cast<uint32_t>(length - out.size() - 4));
        out.resize(length, 0);
    }
    return out;
}

// A CEA-608 field-1 packet on line 21: 0x95, then the pair.
inline std::vector<uint16_t> CaptionWords(uint8_t a, uint8_t b) {
    return {0x161, 0x102, 0x103, 0x195, static_cast<uint16_t>(0x100 | a), static_cast<uint16_t>(0x200 | b)};
}

} // namespace GxfTest
