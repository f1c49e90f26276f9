#pragma once
// The small value types of the MXF model. Every multi-byte integer in an MXF
// file is big-endian; labels, UUIDs and UMIDs are byte strings and are never
// swapped. Values are plain copies: no reference counts, no virtuals.
#include <cstdint>

namespace Orvelle::Kiv {

class CStream;
class CBinaryReader;
class CBinaryWriter;

// A 16-byte universal label. Bytes are numbered 1 to 16 in wire order.
class MxfUL {
public:
    constexpr MxfUL() : bytes{} {}
    constexpr MxfUL(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4, unsigned char b5,
                    unsigned char b6, unsigned char b7, unsigned char b8, unsigned char b9, unsigned char b10,
                    unsigned char b11, unsigned char b12, unsigned char b13, unsigned char b14,
                    unsigned char b15, unsigned char b16)
        : bytes{b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16} {}

    unsigned char GetByte(int n) const { return n >= 1 && n <= 16 ? bytes[n - 1] : 0; }
    void SetByte(int n, unsigned char v) {
        if (n >= 1 && n <= 16) bytes[n - 1] = v;
    }
    const unsigned char* GetBytes() const { return bytes; }
    unsigned char* GetBytes() { return bytes; }

    // Read answers 16, RESULT_END_OF_STREAM when fewer bytes arrived, or the
    // stream's error; Write the stream's result.
    int Read(CStream* stream);
    int Write(CStream* stream) const;
    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;

    // "xx.xx. ... .xx" (47 characters) into a buffer of at least 48; the
    // result name for a null or short buffer, which is left untouched.
    const char* ToString(char* buffer, int size) const;

    // True when this label, taken as a pattern, matches the other: each byte
    // of this label is 0xFF or equal to the other's. Not symmetric.
    bool Matches(const MxfUL& label) const;
    // The same rule taken one byte at a time: the reference Matches answers as.
    bool MatchesBytewise(const MxfUL& label) const;
    // Byte-for-byte equality.
    bool operator==(const MxfUL& other) const;
    bool operator!=(const MxfUL& other) const { return !(*this == other); }

private:
    unsigned char bytes[16];
};

class MxfUUID {
public:
    constexpr MxfUUID() : bytes{} {}
    constexpr MxfUUID(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4,
                      unsigned char b5, unsigned char b6, unsigned char b7, unsigned char b8,
                      unsigned char b9, unsigned char b10, unsigned char b11, unsigned char b12,
                      unsigned char b13, unsigned char b14, unsigned char b15, unsigned char b16)
        : bytes{b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16} {}

    unsigned char GetByte(int n) const { return n >= 1 && n <= 16 ? bytes[n - 1] : 0; }
    void SetByte(int n, unsigned char v) {
        if (n >= 1 && n <= 16) bytes[n - 1] = v;
    }
    const unsigned char* GetBytes() const { return bytes; }

    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;
    const char* ToString(char* buffer, int size) const;

    // A new random version-1 style UUID with the RFC 4122 variant bits.
    void Generate();

    bool operator==(const MxfUUID& other) const;
    bool operator!=(const MxfUUID& other) const { return !(*this == other); }

private:
    unsigned char bytes[16];
};

// A basic UMID: a 16-byte label part (12-byte UMID label, length byte,
// 3-byte instance number) and a material number.
class MxfUMID {
public:
    // A new basic UMID with a random material number.
    MxfUMID();

    void Set(const MxfUL& label, const MxfUUID& material);
    void Generate();

    const MxfUL& GetLabel() const { return label; }
    const MxfUUID& GetMaterial() const { return material; }

    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;

    // The label parts compare with this UMID's as the pattern; material
    // numbers byte for byte.
    bool operator==(const MxfUMID& other) const;
    bool operator!=(const MxfUMID& other) const { return !(*this == other); }

private:
    MxfUL label;
    MxfUUID material;
};

struct MxfRational {
    int32_t numerator = 0;
    int32_t denominator = 0;

    constexpr MxfRational() = default;
    constexpr MxfRational(int n, int d) : numerator(n), denominator(d) {}

    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;
};

struct MxfTimestamp {
    int16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0, quarterMilliseconds = 0;

    MxfTimestamp() = default;
    MxfTimestamp(short y, unsigned char mo, unsigned char d, unsigned char h, unsigned char mi,
                 unsigned char s)
        : year(y), month(mo), day(d), hour(h), minute(mi), second(s) {}

    // The wall clock in the local time zone.
    static MxfTimestamp Now();

    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;
};

struct MxfVersion {
    uint16_t major = 0, minor = 0, patch = 0, build = 0, release = 0;

    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;
};

// Eight bytes moved as they stand.
struct MxfTimecode {
    unsigned char bytes[8] = {};

    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;
};

} // namespace Orvelle::Kiv
