#pragma once

#include <cstdint>
#include <vector>

struct ckParameters;

// Four-character codes of the source encodings the kernels understand.
constexpr int ckFourCC(char a, char b, char c, char d) {
    return static_cast<int>(static_cast<unsigned>(static_cast<unsigned char>(a)) << 24 |
                            static_cast<unsigned>(static_cast<unsigned char>(b)) << 16 |
                            static_cast<unsigned>(static_cast<unsigned char>(c)) << 8 |
                            static_cast<unsigned>(static_cast<unsigned char>(d)));
}
constexpr int kCkEncodingARGB = ckFourCC('A', 'R', 'G', 'B'); // one 0xAARRGGBB word per pixel
constexpr int kCkEncoding422 = ckFourCC('4', ':', '2', '2');  // UYVY words, chroma per two pixels
constexpr int kCkEncoding411 = ckFourCC('4', ':', '1', '1');  // UYVY words, chroma repeated per four pixels

// The key table: one entry per 8-bit (Cb, Cr) pair, indexed Cb * 256 + Cr.
// Bits 24-31 alpha (255 keeps the pixel), 16-23 the spill-corrected Cb,
// 8-15 the spill-corrected Cr.
struct ckLookup {
    ckLookup();
    bool filled = false;
    uint32_t table[65536];
};

// A keyer: one frame of source pixels to premultiplied ARGB words.
class ckChromaKey_Abstract {
public:
    virtual ~ckChromaKey_Abstract();
    virtual void Process(const ckParameters& params, const ckLookup& lookup, int64_t width, int64_t height,
                         const void* source, int64_t sourceRowBytes, void* destination,
                         int64_t destinationRowBytes) = 0;
};

class ckChromaKey_scalar : public ckChromaKey_Abstract {
public:
    void Process(const ckParameters& params, const ckLookup& lookup, int64_t width, int64_t height,
                 const void* source, int64_t sourceRowBytes, void* destination,
                 int64_t destinationRowBytes) override;
};

// The keyer the factory hands out. 4:2:2 rows read each table entry once and
// are keyed eight words at a time where the processor has AVX2 (unless told
// not to), one word at a time otherwise. Other encodings go through the
// scalar keyer; every way gives the same bytes.
class ckChromaKey_fast : public ckChromaKey_Abstract {
public:
    explicit ckChromaKey_fast(bool vectors = true);
    void Process(const ckParameters& params, const ckLookup& lookup, int64_t width, int64_t height,
                 const void* source, int64_t sourceRowBytes, void* destination,
                 int64_t destinationRowBytes) override;

private:
    ckChromaKey_scalar m_scalar;
    bool m_avx2;
    std::vector<uint32_t> m_first, m_second; // one row's table entries
};

struct ckChromaKey_cpu {
    // A new keyer, owned by the caller.
    static ckChromaKey_Abstract* Factory();
};

struct ckChromaKey {
    static void Param_Defaults(ckParameters& params);
    // Both table passes; false when the key colour is neutral (the table is left as it was).
    static bool Lookup_Fill(ckParameters& params, ckLookup& lookup);
    static bool Lookup_Key(ckParameters& params, ckLookup& lookup);
    static void Lookup_Antibleed_YUV(ckLookup& lookup, int keyCb, int keyCr);
    static int DetectEncoding(int encoding, int64_t width, int64_t height, const void* pixels, int64_t rowBytes);
    // The average chroma of an inclusive rectangle; Cb and Cr are left alone when it holds no pixel.
    static void FindColorForRect(int& cb, int& cr, int64_t left, int64_t top, int64_t right, int64_t bottom,
                                 int64_t width, int64_t height, const void* pixels, int64_t rowBytes, int encoding);
    static void Param_AutoConfigure(ckParameters& params, int64_t width, int64_t height, const void* pixels,
                                    int64_t rowBytes, int encoding);
};
