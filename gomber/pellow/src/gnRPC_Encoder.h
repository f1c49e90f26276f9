#pragma once

#include <cstdint>

class gnEncoderBuffer;

// Encodes grabbed pixels (32-bit words, bytes B, G, R, A) of one picture size
// as JPEG. Rows are encoded in memory order.
class gnRPC_Encoder {
public:
    static constexpr uint32_t kQualityLow = 0x6C6F772E;    // 'low.'
    static constexpr uint32_t kQualityNormal = 0x6E6F726D; // 'norm'
    static constexpr uint32_t kQualityHigh = 0x68696768;   // 'high'

    // Null for a size that cannot be encoded.
    static gnRPC_Encoder* Factory(int width, int height, int rowBytes);
    // "low" and "high" (any case), anything else normal.
    static uint32_t QualityFromString(const char* text);
    // The lossy compression quality of a code, 0.0 to 1.0 (1.0 for unknown codes).
    static double CompressionQuality(uint32_t code);

    virtual ~gnRPC_Encoder() = default;
    virtual gnEncoderBuffer* NewBuffer();
    // 0, or -1 when the bytes do not hold a whole picture or encoding failed.
    virtual int EncodeJPEG(gnEncoderBuffer* out, const void* pixels, uint32_t byteCount,
                           uint32_t quality) = 0;
};
