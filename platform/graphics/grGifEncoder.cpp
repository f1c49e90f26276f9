#include "grGifEncoder.h"

#include <QImage>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

void put16(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// Packs variable-width codes least significant bit first into sub-blocks of at most 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(std::string& out) : fOut(out) {}
    void Put(int code, int width) {
        fBits |= static_cast<uint32_t>(code) << fCount;
        fCount += width;
        while (fCount >= 8) {
            Byte(static_cast<uint8_t>(fBits & 0xFF));
            fBits >>= 8;
            fCount -= 8;
        }
    }
    void Finish() {
        if (fCount > 0) Byte(static_cast<uint8_t>(fBits & 0xFF));
        fBits = 0;
        fCount = 0;
        Flush();
        fOut += '\0';
    }

private:
    void Byte(uint8_t b) {
        fBlock[fUsed++] = b;
        if (fUsed == 255) Flush();
    }
    void Flush() {
        if (fUsed == 0) return;
        fOut += static_cast<char>(fUsed);
        fOut.append(reinterpret_cast<const char*>(fBlock), fUsed);
        fUsed = 0;
    }

    std::string& fOut;
    uint32_t fBits = 0;
    int fCount = 0;
    uint8_t fBlock[255];
    int fUsed = 0;
};

void lzw(const std::vector<uint8_t>& indices, std::string& out) {
    const int minSize = 8;
    const int clear = 1 << minSize;
    const int end = clear + 1;
    out += static_cast<char>(minSize);
    CodeWriter writer(out);
    std::unordered_map<uint32_t, int> table;
    int next = end + 1;
    int width = minSize + 1;
    writer.Put(clear, width);
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        uint32_t key = (static_cast<uint32_t>(prefix) << 8) | indices[i];
        auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        writer.Put(prefix, width);
        if (next < 4096) {
            table.emplace(key, next);
            // A decoder widens its codes once the table reaches the next power of two.
            if (next == (1 << width) && width < 12) ++width;
            ++next;
        } else {
            writer.Put(clear, width);
            table.clear();
            next = end + 1;
            width = minSize + 1;
        }
        prefix = indices[i];
    }
    writer.Put(prefix, width);
    writer.Put(end, width);
    writer.Finish();
}

} // namespace

int grEncodeGIF(const QImage& image, std::string* out) {
    if (!out || image.isNull() || image.width() > 0xFFFF || image.height() > 0xFFFF) return -1;
    QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    const int w = plain.width();
    const int h = plain.height();

    // Exact colours when they fit, with one slot kept for transparency.
    std::unordered_map<uint32_t, int> exact;
    bool transparent = false;
    bool fits = true;
    for (int y = 0; y < h && fits; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(plain.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) < 128) {
                transparent = true;
                continue;
            }
            uint32_t rgb = row[x] & 0xFFFFFF;
            if (exact.count(rgb)) continue;
            if (exact.size() >= 255) {
                fits = false;
                break;
            }
            int index = static_cast<int>(exact.size());
            exact.emplace(rgb, index);
        }
    }

    std::vector<uint32_t> palette(256, 0);
    int transparentIndex = 255;
    if (fits) {
        for (const auto& [rgb, index] : exact)
            palette[index] = rgb;
    } else {
        transparentIndex = 252;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    palette[(r * 7 + g) * 6 + b] = ((r * 51) << 16) | ((g * 255 / 6) << 8) | (b * 51);
    }

    std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(plain.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            int index;
            if ((p >> 24) < 128) {
                index = transparentIndex;
            } else if (fits) {
                index = exact[p & 0xFFFFFF];
            } else {
                int r = (((p >> 16) & 0xFF) * 5 + 127) / 255;
                int g = (((p >> 8) & 0xFF) * 6 + 127) / 255;
                int b = ((p & 0xFF) * 5 + 127) / 255;
                index = (r * 7 + g) * 6 + b;
            }
            indices[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(index);
        }
    }

    std::string& o = *out;
    o.assign("GIF89a");
    put16(o, w);
    put16(o, h);
    o += static_cast<char>(0xF7); // a global table of 256 colours, 8 bits each
    o += '\0';
    o += '\0';
    for (uint32_t rgb : palette) {
        o += static_cast<char>((rgb >> 16) & 0xFF);
        o += static_cast<char>((rgb >> 8) & 0xFF);
        o += static_cast<char>(rgb & 0xFF);
    }
    if (transparent) {
        o += "\x21\xF9\x04\x01";
        put16(o, 0);
        o += static_cast<char>(transparentIndex);
        o += '\0';
    }
    o += '\x2C';
    put16(o, 0);
    put16(o, 0);
    put16(o, w);
    put16(o, h);
    o += '\0';
    lzw(indices, o);
    o += '\x3B';
    return 0;
}
