// The H.265 decoder binding on small stored streams: 66x38 pictures (cropped
// from 72x40, so no plane row is as long as its stride), six frames with
// B-frames, in 4:2:0 at 8 and 10 bits and 4:2:2 at 8 bits.
#include "codecs/uhHevc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadStream(const char* name) {
    std::ifstream file(std::string(HALVANE_TEST_DATA) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The NAL units of an Annex B stream, start codes taken off.
std::vector<Bytes> SplitNalUnits(const Bytes& stream) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) starts.push_back(i + 3);
    std::vector<Bytes> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
        while (end > starts[k] && stream[end - 1] == 0)
            --end;
        units.emplace_back(stream.begin() + ptrdiff_t(starts[k]), stream.begin() + ptrdiff_t(end));
    }
    return units;
}

uint64_t Fnv1a(const Bytes& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

struct Delivered {
    Bytes bytes;
    intptr_t context = 0;
    int width = 0, height = 0, depth = 0;
};

// The callbacks carry no user data of their own; the tests run on one thread.
std::vector<Delivered>* delivered = nullptr;

void Packed(const uint8_t* bytes, int size, void* context, int width, int height, int depth, void*) {
    delivered->push_back(
        {Bytes(bytes, bytes + size), reinterpret_cast<intptr_t>(context), width, height, depth});
}

// Packs the planes the way a consumer of the picture callback does.
void Planes(const uhPicture& picture, void* context, void*) {
    const int sampleBytes = picture.bitDepth > 8 ? 2 : 1;
    Delivered out{{}, reinterpret_cast<intptr_t>(context), picture.width, picture.height, picture.bitDepth};
    for (int plane = 0; plane < 3; ++plane) {
        const int width = (plane == 0 ? picture.width : picture.chromaWidth) * sampleBytes;
        const int rows = plane == 0 ? picture.height : picture.chromaHeight;
        EXPECT_GE(picture.strides[plane], width);
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = picture.planes[plane] + ptrdiff_t(y) * picture.strides[plane];
            out.bytes.insert(out.bytes.end(), row, row + width);
        }
    }
    delivered->push_back(std::move(out));
}

// Feeds the stream with a context per slice (the first of an access unit is
// the one kept) and flushes.
void Decode(void* decoder, const Bytes& stream) {
    intptr_t next = 1;
    for (const Bytes& unit : SplitNalUnits(stream)) {
        const bool slice = ((unit[0] >> 1) & 0x3F) < 32;
        EXPECT_GE(uhDecodeFrame(decoder, unit.data(), int(unit.size()),
                                slice ? reinterpret_cast<void*>(next++) : nullptr, nullptr),
                  0);
    }
    EXPECT_GE(uhFlushFrame(decoder), 0);
}

struct Case {
    const char* file;
    int depth;
    int chromaHeight;
    uint64_t hash; // of the pictures one after another, recorded from the packed callback
};

const Case kCases[] = {
    {"main420.h265", 8, 19, 0xc93f7a063811484bull},
    {"main10.h265", 10, 19, 0x1f58aafe73ad4001ull},
    {"main422.h265", 8, 38, 0x9c0f7828f16d3fd5ull},
};

// Both callbacks give the recorded pictures: the packed one packs what the
// picture callback hands out, and a picture callback, once set, takes every
// picture from the packed one.
TEST(uhHevc, PicturesComeInDisplayOrderAsRecordedThroughEitherCallback) {
    for (const Case& k : kCases) {
        for (const bool planes : {false, true}) {
            SCOPED_TRACE(std::string(k.file) + (planes ? " planes" : " packed"));
            const Bytes stream = ReadStream(k.file);
            ASSERT_FALSE(stream.empty());
            std::vector<Delivered> pictures;
            delivered = &pictures;
            void* decoder = uhInitDecoder(2, 0, true, true, false);
            ASSERT_NE(decoder, nullptr);
            uhSetCallBack(decoder, Packed);
            if (planes) uhSetPictureCallBack(decoder, Planes);
            Decode(decoder, stream);
            uhDestroyDecoder(decoder);
            delivered = nullptr;
            ASSERT_EQ(pictures.size(), 6u);
            const size_t sampleBytes = k.depth > 8 ? 2 : 1;
            const size_t frameBytes = (66 * 38 + 2 * 33 * size_t(k.chromaHeight)) * sampleBytes;
            Bytes all;
            for (const Delivered& picture : pictures) {
                EXPECT_EQ(picture.width, 66);
                EXPECT_EQ(picture.height, 38);
                EXPECT_EQ(picture.depth, k.depth);
                ASSERT_EQ(picture.bytes.size(), frameBytes);
                all.insert(all.end(), picture.bytes.begin(), picture.bytes.end());
            }
            // Contexts went out in decode order; B-frames bring them back out of it.
            bool reordered = false;
            for (size_t i = 1; i < pictures.size(); ++i)
                reordered = reordered || pictures[i].context < pictures[i - 1].context;
            EXPECT_TRUE(reordered);
            EXPECT_EQ(Fnv1a(all), k.hash) << std::hex << Fnv1a(all);
        }
    }
}

} // namespace
