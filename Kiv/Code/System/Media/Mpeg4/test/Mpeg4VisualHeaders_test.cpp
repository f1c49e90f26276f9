// MPEG-4 Part 2 video configurations: the headers ffmpeg's encoder writes read
// to what ffprobe says of the stream and written back byte for byte; hand-made
// layers show the conditional elements and the refused tools.
#include "Media/Mpeg4/CMpeg4VisualObjectSequence.h"
#include "Media/Mpeg4/CMpeg4VideoAccessUnit.h"

#include "CList.h"
#include "CMemoryStream.h"

#include "CByteArray.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Rational.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace mpeg4_visual_headers_test {

using Bytes = std::vector<unsigned char>;

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

Bytes Written(const CMpeg4VisualObjectSequence& sequence) {
    RObject<CByteArray> out(new CByteArray(sequence.GetLength()));
    EXPECT_EQ(sequence.Write(out), 0);
    return Bytes(out->GetData(), out->GetData() + out->GetLength());
}

// The bytes ahead of the first group of pictures (00 00 01 B3) or picture (B6).
Bytes Configuration(const Bytes& stream) {
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 &&
            (stream[i + 3] == 0xB3 || stream[i + 3] == 0xB6))
            return Bytes(stream.begin(), stream.begin() + static_cast<long>(i));
    return stream;
}

std::string Probe(const std::string& path, const std::string& key) {
    const std::string text = MediaTest::RunCommand("ffprobe -v error -show_entries stream=" + key +
                                                   " -of default=nw=1:nk=1 '" + path + "'");
    return text.substr(0, text.find('\n'));
}

TEST(Mpeg4VisualHeaders, FfmpegConfigurationsReadAsProbedAndWriteBack) {
    MediaTest::TempFolder folder("m4v");
    struct Case {
        const char* options;
        int width, height;
    } cases[] = {{"-s 352x288 -aspect 16:9", 352, 288},
                 {"-s 720x576 -flags +ildct -aspect 4:3", 720, 576},
                 {"-s 640x360 -maxrate 2M -bufsize 1M -b:v 1M -r 30000/1001", 640, 360}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string path = folder.Path("clip" + std::to_string(n++) + ".m4v");
        MediaTest::RunCommand(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=rate=25 -frames:v 3 " +
            std::string(c.options) + " -c:v mpeg4 -f m4v '" + path + "'");
        const Bytes configuration = Configuration(MediaTest::ReadFile(path));
        CMpeg4VisualObjectSequence sequence;
        ASSERT_EQ(sequence.Read(ArrayOf(configuration)), 0);
        EXPECT_EQ(sequence.GetWidth(), c.width);
        EXPECT_EQ(sequence.GetHeight(), c.height);
        EXPECT_EQ(std::to_string(sequence.GetWidth()), Probe(path, "width"));
        Rational<int> aspect;
        ASSERT_TRUE(sequence.GetPixelAspectRatio(aspect));
        EXPECT_EQ(std::to_string(aspect.numerator) + ":" + std::to_string(aspect.denominator),
                  Probe(path, "sample_aspect_ratio"));
        EXPECT_EQ(sequence.IsInterlaced(), std::string(c.options).find("ildct") != std::string::npos);
        EXPECT_EQ(sequence.GetLength(), static_cast<int>(configuration.size()));
        EXPECT_EQ(Written(sequence), configuration);
        // A new profile and level changes that byte alone.
        sequence.SetProfileAndLevel(0xF5);
        Bytes changed = configuration;
        changed[4] = 0xF5;
        EXPECT_EQ(Written(sequence), changed);
    }
}

// A bare video object and layer (no sequence or visual object header): a
// rectangular layer of 720x576, 30000 ticks a second, a fixed increment of 1001,
// the given aspect ratio information and VBV parameters.
Bytes Layer(uint32_t aspect, bool vbv, bool quantType) {
    Bytes bytes = {0, 0, 1, 0x00, 0, 0, 1, 0x20};
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](int n, uint32_t value) {
        for (int i = n - 1; i >= 0; --i) {
            bits = bits << 1 | (value >> i & 1);
            if (++count == 8) {
                bytes.push_back(static_cast<unsigned char>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    put(1, 0);      // random_accessible_vol
    put(8, 1);      // video_object_type_indication
    put(1, 0);      // is_object_layer_identifier
    put(4, aspect); // aspect_ratio_info
    if (aspect == 15) put(8, 64), put(8, 45);
    put(1, vbv ? 1 : 0); // vol_control_parameters
    if (vbv) {
        put(2, 1), put(1, 1), put(1, 1); // chroma_format, low_delay, vbv_parameters
        put(15, 0), put(1, 1), put(15, 2500), put(1, 1), put(15, 100), put(1, 1), put(3, 0), put(11, 5),
            put(1, 1), put(15, 6), put(1, 1);
    }
    put(2, 0);                            // rectangular
    put(1, 1), put(16, 30000), put(1, 1); // vop_time_increment_resolution
    put(1, 1), put(15, 1001);             // fixed_vop_rate, fixed_vop_time_increment
    put(1, 1), put(13, 720), put(1, 1), put(13, 576), put(1, 1);
    put(1, 0), put(1, 1), put(1, 0), put(1, 0); // interlaced, obmc_disable, sprite_enable, not_8_bit
    put(1, quantType ? 1 : 0);
    put(1, 1), put(1, 0), put(1, 0),
        put(1, 0); // complexity_estimation_disable, resync, partitioned, scalability
    put(1, 0);
    while (count != 0)
        put(1, 1); // next_start_code
    return bytes;
}

TEST(Mpeg4VisualHeaders, LayersWithoutSequenceHeadersAndConditionalElements) {
    CMpeg4VisualObjectSequence sequence;
    ASSERT_EQ(sequence.Read(ArrayOf(Layer(15, true, false))), 0);
    EXPECT_EQ(sequence.visual_object_type, 1u);
    unsigned char format = 0;
    EXPECT_FALSE(sequence.GetVideoFormat(format));
    long long scale = 0, duration = 0;
    ASSERT_TRUE(sequence.GetFrameRate(scale, duration));
    EXPECT_EQ(scale, 30000);
    EXPECT_EQ(duration, 1001);
    Rational<int> aspect;
    ASSERT_TRUE(sequence.GetPixelAspectRatio(aspect));
    EXPECT_EQ(aspect.numerator, 64);
    EXPECT_EQ(aspect.denominator, 45);
    long long rate = 0;
    ASSERT_TRUE(sequence.GetBitRate(rate));
    EXPECT_EQ(rate, 1000000);
    unsigned char chroma = 0;
    ASSERT_TRUE(sequence.GetChromaFormat(chroma));
    EXPECT_EQ(chroma, 1);
    EXPECT_EQ(sequence.GetWidth(), 720);
    EXPECT_EQ(sequence.GetHeight(), 576);

    // Written with the sequence and visual object headers in front.
    const Bytes written = Written(sequence);
    const Bytes head = {0, 0, 1, 0xB0, 0, 0, 0, 1, 0xB5, 0x08 | 0x00};
    ASSERT_GT(written.size(), head.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 9), Bytes(head.begin(), head.begin() + 9));
    CMpeg4VisualObjectSequence again;
    ASSERT_EQ(again.Read(ArrayOf(written)), 0);
    EXPECT_EQ(Written(again), written);

    for (uint32_t info : {0u, 7u}) {
        CMpeg4VisualObjectSequence other;
        ASSERT_EQ(other.Read(ArrayOf(Layer(info, false, false))), 0);
        EXPECT_FALSE(other.GetPixelAspectRatio(aspect)) << info;
        EXPECT_FALSE(other.GetBitRate(rate));
    }
}

TEST(Mpeg4VisualHeaders, RefusedToolsAndDamagedHeaders) {
    CMpeg4VisualObjectSequence sequence;
    EXPECT_EQ(sequence.Read(ArrayOf(Layer(1, false, true))), RESULT_NOT_SUPPORTED);
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {{"no start code", {0xFF, 0, 0, 1, 0xB0}},
                 {"other start code", {0, 0, 1, 0xB3, 0x10}},
                 {"layer code expected", {0, 0, 1, 0x00, 0, 0, 1, 0xB6}},
                 {"ends before the layer", {0, 0, 1, 0xB0, 0x01}}};
    for (const Case& c : cases)
        EXPECT_EQ(sequence.Read(ArrayOf(c.bytes)), RESULT_ERROR) << c.name;
    Bytes cut = Layer(1, true, false);
    cut.resize(14);
    EXPECT_LT(sequence.Read(ArrayOf(cut)), 0);
    // An array too small for the headers.
    ASSERT_EQ(sequence.Read(ArrayOf(Layer(1, false, false))), 0);
    RObject<CByteArray> small(new CByteArray(6));
    EXPECT_EQ(sequence.Write(small), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(Mpeg4VisualHeaders, CodingUnitsCutAStreamAndWriteItBack) {
    MediaTest::TempFolder folder("m4v");
    const std::string path = folder.Path("clip.m4v");
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 "
                          "-frames:v 5 -c:v mpeg4 -f m4v '" +
                          path + "'");
    const Bytes stream = MediaTest::ReadFile(path);
    RObject<CMpeg4VideoAccessUnit> unit(new CMpeg4VideoAccessUnit());
    ASSERT_EQ(unit->Read(ArrayOf(stream), static_cast<int>(stream.size())), 0);
    RObject<CList<CMpeg4VideoCodingUnit>> units(unit->GetCodingUnits());
    int pictures = 0;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4VideoCodingUnit> one(units->Get(i));
        if (one->GetUnitType() == 0xB6) ++pictures;
    }
    EXPECT_EQ(pictures, 5);
    ASSERT_EQ(unit->GetLength(), static_cast<int>(stream.size()));
    RObject<CByteArray> out(new CByteArray(unit->GetLength()));
    ASSERT_EQ(unit->Write(out), 0);
    EXPECT_EQ(Bytes(out->GetData(), out->GetData() + out->GetLength()), stream);

    // The last unit, with no start code after it, only when the data is said to end there.
    const Bytes tail = {0, 0, 1, 0xB6, 0x10, 0x20};
    for (bool atEnd : {false, true}) {
        RObject<CMemoryStream> memory(new CMemoryStream());
        memory->Write(tail.data(), static_cast<int>(tail.size()));
        memory->Seek(0, CStream::Begin);
        RObject<CMpeg4VideoCodingUnit> found;
        ASSERT_EQ(CMpeg4VideoCodingUnit::Read(memory, atEnd, *&found), 0);
        EXPECT_EQ(found != nullptr, atEnd);
        if (found != nullptr) {
            EXPECT_EQ(found->GetLength(), 6);
        }
    }
}

} // namespace mpeg4_visual_headers_test
