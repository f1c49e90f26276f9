// The H.265 decompressor against ffmpeg's own decoding of streams x265 made.
#include "AudioTestSupport.h"
#include "VideoTestSupport.h"
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CGraphicsContext.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CGraphicsSurface.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/AudioCodecResults.h"
#include "Media/Filter/CFilter.h"
#include "Media/Filter/VideoDecompressors/CH265Decompressor.h"
#include "Media/Filter/VideoDecompressors/COrvelleH265DecoderApi.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "RObject.h"
#include "Result.h"
#include "codecs/uhHevc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<uint8_t>;
using videotest::Packet;

unsigned int ValueAt(CValueList<unsigned int>* list, int index) {
    unsigned int value = 0;
    list->GetValue(index, value);
    return value;
}

uint32_t Fourcc(const char* text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), int(bytes.size())));
}

// Properties of an 'hvc1' track as the MP4 reader makes them.
RObject<CVideoProperties> HevcProperties(const Bytes& hvcC, int width, int height, int subsampling) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(Fourcc("hvc1"));
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetSubsampling(subsampling);
    if (!hvcC.empty()) {
        CMpegHevcProperties* extension = nullptr;
        EXPECT_EQ(CMpegHevcProperties::Create(ArrayOf(hvcC).ObjectPointer(), extension), 0);
        RObject<CMpegHevcProperties> hold(extension);
        properties->AddExtension(extension);
    }
    return properties;
}

RObject<CMpegHevcDecoderConfiguration> RecordOf(const Bytes& hvcC) {
    RObject<CMpegHevcDecoderConfiguration> record(new CMpegHevcDecoderConfiguration());
    EXPECT_EQ(record->Read(ArrayOf(hvcC).ObjectPointer()), 0);
    return record;
}

RObject<CVideoSample> HevcSample(const Packet& packet, CMpegHevcDecoderConfiguration* record) {
    RObject<CVideoSample> sample(new CVideoSample(0, int(packet.duration), int(packet.pts - packet.dts)));
    sample->SetTime(packet.dts);
    CMpegHevcDataReference* reference = nullptr;
    CMpegHevcDataReference::Create(Fourcc("hvc1"), record, ArrayOf(packet.bytes).ObjectPointer(), reference);
    RObject<CMpegHevcDataReference> hold(reference);
    sample->SetDataReference(reference);
    return sample;
}

class FakeSurface : public CGraphicsSurface {
public:
    FakeSurface() : CGraphicsSurface(Fourcc("fsrf")) {}
    int Lock() override { return 0; }
    void Unlock() override {}
};

// Hands out surfaces, or fails with the code it was given.
class FakeContext : public CGraphicsContext {
public:
    explicit FakeContext(int failure) : CGraphicsContext(Fourcc("fctx")), failure(failure) {}
    int CreateSurface(const CVideoProperties* properties, CGraphicsSurface*& surface) override {
        formats.push_back(properties->GetFormat());
        if (failure < 0) return failure;
        surface = new FakeSurface();
        return 0;
    }
    int failure;
    std::vector<uint32_t> formats;
};

struct Picture {
    int64_t time = 0;
    Bytes bytes;
};

std::vector<Picture> ReadPictures(CH265Decompressor& decoder, size_t frameBytes) {
    std::vector<Picture> pictures;
    for (;;) {
        CVideoSample* out = nullptr;
        if (decoder.ReadSample(out) < 0 || out == nullptr) break;
        RObject<CVideoSample> hold(out);
        Picture picture;
        picture.time = out->GetTime();
        RObject<CLockedDataReference> locked(out->GetLockedDataReference());
        if (locked != nullptr && locked->GetData() != nullptr && size_t(locked->GetLength()) >= frameBytes)
            picture.bytes.assign(locked->GetData(), locked->GetData() + frameBytes);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

struct Stream {
    std::vector<Packet> packets;
    Bytes hvcC;
    Bytes peer; // ffmpeg's decoding, frames one after another
};

Stream MakeStream(const audiotest::TempDir& dir, const std::string& size, int frames,
                  const std::string& options, const std::string& peerFormat) {
    const std::string file = dir / "stream.mp4";
    audiotest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                   std::to_string(frames) + " -c:v libx265 " + options + " " + file);
    Stream stream;
    stream.packets = videotest::ReadPackets(dir, file);
    stream.hvcC = videotest::BoxPayload(file, "hvcC");
    audiotest::Run("ffmpeg -nostdin -v error -y -i " + file + " -f rawvideo -pix_fmt " + peerFormat + " " +
                   dir / "peer.raw");
    stream.peer = audiotest::ReadFile(dir / "peer.raw");
    return stream;
}

TEST(H265Decompressor, DecodesInDisplayOrderWhatFfmpegDecodes) {
    struct Case {
        const char* name;
        const char* options;
        const char* peerFormat;
        int subsampling;
        const char* output;
        bool tenBit; // the peer's words are narrowed by two bits to compare
        int width = 320, height = 240;
    };
    const Case cases[] = {
        {"Main with B-frames", "-pix_fmt yuv420p -x265-params log-level=error:bframes=3:keyint=8", "yuv420p",
         0x22, "I420", false},
        {"Main 10 with B-frames", "-pix_fmt yuv420p10le -x265-params log-level=error:bframes=3",
         "yuv420p10le", 0x22, "I420", true},
        {"4:2:2 8-bit", "-pix_fmt yuv422p -x265-params log-level=error:bframes=2", "yuv422p", 0x21, "I422",
         false},
        // Cropped by the conformance window: no decoded row is as long as its stride.
        {"Main cropped to 322x186", "-pix_fmt yuv420p -x265-params log-level=error:bframes=3", "yuv420p",
         0x22, "I420", false, 322, 186},
        {"Main 10 cropped to 322x186", "-pix_fmt yuv420p10le -x265-params log-level=error:bframes=3",
         "yuv420p10le", 0x22, "I420", true, 322, 186},
    };
    const int frames = 12;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int width = k.width, height = k.height;
        audiotest::TempDir dir;
        const Stream stream = MakeStream(dir, std::to_string(width) + "x" + std::to_string(height), frames,
                                         k.options, k.peerFormat);
        ASSERT_EQ(stream.packets.size(), size_t(frames));
        const size_t chroma =
            k.subsampling == 0x22 ? size_t(width / 2) * (height / 2) : size_t(width / 2) * height;
        const size_t frameBytes = size_t(width) * height + 2 * chroma;
        ASSERT_EQ(stream.peer.size(), frameBytes * frames * (k.tenBit ? 2 : 1));

        RObject<CMpegHevcDecoderConfiguration> record(RecordOf(stream.hvcC));
        CH265Decompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(HevcProperties(stream.hvcC, width, height, k.subsampling)), 0);
        ASSERT_EQ(decoder.SetOutputFormat(Fourcc(k.output)), 0);
        ASSERT_EQ(decoder.Begin(), 0);
        std::vector<int64_t> times;
        bool reordered = false;
        for (const Packet& packet : stream.packets) {
            reordered = reordered || (!times.empty() && packet.pts < times.back());
            times.push_back(packet.pts);
            ASSERT_EQ(decoder.WriteSample(HevcSample(packet, record.ObjectPointer())), 0);
        }
        EXPECT_TRUE(reordered) << "the stream has no B-frames";
        decoder.WriteSample(nullptr);
        const std::vector<Picture> pictures = ReadPictures(decoder, frameBytes);
        EXPECT_EQ(decoder.GetApi()->GetPendingContextCount(), 0);
        std::sort(times.begin(), times.end());
        ASSERT_EQ(pictures.size(), size_t(frames));
        for (int i = 0; i < frames; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pictures[i].time, times[i]);
            ASSERT_EQ(pictures[i].bytes.size(), frameBytes);
            Bytes expected(frameBytes);
            if (k.tenBit) {
                const uint8_t* words = stream.peer.data() + frameBytes * 2 * i;
                for (size_t j = 0; j < frameBytes; ++j)
                    expected[j] = uint8_t(std::min((words[2 * j] | words[2 * j + 1] << 8) >> 2, 255));
            } else {
                std::memcpy(expected.data(), stream.peer.data() + frameBytes * i, frameBytes);
            }
            EXPECT_TRUE(pictures[i].bytes == expected) << "picture differs from ffmpeg's";
        }
        EXPECT_EQ(decoder.End(), 0);
    }
}

TEST(H265Decompressor, DamagedAndTruncatedFramesLeaveTheNextKeyFrameExact) {
    audiotest::TempDir dir;
    const int width = 320, height = 240, frames = 8;
    const Stream stream =
        MakeStream(dir, "320x240", frames,
                   "-pix_fmt yuv420p -x265-params log-level=error:bframes=0:keyint=4:min-keyint=4:scenecut=0",
                   "yuv420p");
    ASSERT_EQ(stream.packets.size(), size_t(frames));
    const size_t frameBytes = size_t(width) * height * 3 / 2;
    RObject<CMpegHevcDecoderConfiguration> record(RecordOf(stream.hvcC));
    CH265Decompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(HevcProperties(stream.hvcC, width, height, 0x22)), 0);
    ASSERT_EQ(decoder.SetOutputFormat(Fourcc("I420")), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    for (int i = 0; i < frames; ++i) {
        Packet packet = stream.packets[i];
        if (i == 1) {
            // Cut inside the slice data, the length field fixed to match.
            const size_t keep = packet.bytes.size() / 2;
            packet.bytes.resize(keep);
            for (size_t at = 0; at + 4 <= packet.bytes.size();) {
                const size_t length = size_t(packet.bytes[at]) << 24 | packet.bytes[at + 1] << 16 |
                                      packet.bytes[at + 2] << 8 | packet.bytes[at + 3];
                if (at + 4 + length > packet.bytes.size()) {
                    const uint32_t rest = uint32_t(packet.bytes.size() - at - 4);
                    for (int b = 0; b < 4; ++b)
                        packet.bytes[at + b] = uint8_t(rest >> (24 - 8 * b));
                    break;
                }
                at += 4 + length;
            }
        }
        if (i == 2)
            for (size_t at = packet.bytes.size() / 3; at < packet.bytes.size(); at += 7)
                packet.bytes[at] ^= 0x5A;
        EXPECT_EQ(decoder.WriteSample(HevcSample(packet, record.ObjectPointer())), 0) << i;
    }
    // A sample whose reference is not a parsed H.265 access unit.
    RObject<CVideoSample> plain(new CVideoSample(0, 512, 0));
    RObject<CBufferDataReference> bytes(
        new CBufferDataReference(ArrayOf(stream.packets[0].bytes).ObjectPointer()));
    plain->SetDataReference(bytes.ObjectPointer());
    EXPECT_EQ(decoder.WriteSample(plain.ObjectPointer()), RESULT_UNEXPECTED);
    decoder.WriteSample(nullptr);
    const std::vector<Picture> pictures = ReadPictures(decoder, frameBytes);
    ASSERT_GE(pictures.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Picture& picture = pictures[pictures.size() - 4 + i];
        EXPECT_EQ(picture.time, stream.packets[4 + i].pts);
        EXPECT_TRUE(picture.bytes == Bytes(stream.peer.begin() + frameBytes * (4 + i),
                                           stream.peer.begin() + frameBytes * (5 + i)));
    }
    EXPECT_EQ(pictures.front().time, stream.packets[0].pts);
    EXPECT_TRUE(pictures.front().bytes == Bytes(stream.peer.begin(), stream.peer.begin() + frameBytes));
}

TEST(H265Decompressor, ContextsTravelWithDelimitersAndSlicesOnly) {
    audiotest::TempDir dir;
    const Stream stream =
        MakeStream(dir, "320x240", 3,
                   "-pix_fmt yuv420p -x265-params log-level=error:bframes=0:slices=2:aud=1", "yuv420p");
    RObject<CMpegHevcDecoderConfiguration> record(RecordOf(stream.hvcC));
    CH265Decompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(HevcProperties(stream.hvcC, 320, 240, 0x22)), 0);
    ASSERT_EQ(decoder.SetOutputFormat(Fourcc("I420")), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    // The first access unit as an Annex B stream carries it: delimiter,
    // parameter sets and two slices.
    RObject<CVideoSample> sample(HevcSample(stream.packets[0], record.ObjectPointer()));
    RObject<CMpegHevcDataReference> stored(dynamic_cast<CMpegHevcDataReference*>(sample->GetDataReference()));
    CMemoryDataReference* converted = nullptr;
    ASSERT_EQ(stored->ToDataReference(Fourcc("h265"), record.ObjectPointer(), true, true, converted), 0);
    RObject<CMemoryDataReference> annexB(converted);
    annexB->Lock();
    const Bytes bytes(annexB->GetData(), annexB->GetData() + annexB->GetLength());
    annexB->Unlock();
    CMpegHevcDataReference* parsed = nullptr;
    ASSERT_EQ(CMpegHevcDataReference::Create(ArrayOf(bytes).ObjectPointer(), parsed), 0);
    RObject<CMpegHevcDataReference> reference(parsed);
    RObject<CVideoSample> first(new CVideoSample(0, int(stream.packets[0].duration), 0));
    first->SetTime(stream.packets[0].dts);
    first->SetDataReference(parsed);
    RObject<CMpegHevcAccessUnit> unit(reference->GetAccessUnit());
    RObject<CList<CMpegHevcNalUnit>> units(unit->GetNalUnits());
    int slices = 0, others = 0;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpegHevcNalUnit> nal(units->Get(i));
        (nal->IsVideoCodingLayer() ? slices : others) += 1;
    }
    RObject<CMpegHevcNalUnit> delimiter(unit->GetAccessUnitDelimiter());
    ASSERT_TRUE(delimiter != nullptr);
    ASSERT_EQ(slices, 2);
    ASSERT_EQ(others, 3);
    ASSERT_EQ(decoder.WriteSample(first.ObjectPointer()), 0);
    EXPECT_EQ(decoder.GetApi()->GetPendingContextCount(), 3);
    for (size_t i = 1; i < stream.packets.size(); ++i)
        ASSERT_EQ(decoder.WriteSample(HevcSample(stream.packets[i], record.ObjectPointer())), 0);
    decoder.WriteSample(nullptr);
    EXPECT_EQ(decoder.GetApi()->GetPendingContextCount(), 0);
    EXPECT_EQ(ReadPictures(decoder, 0).size(), stream.packets.size());
}

TEST(H265Decompressor, SurfacesAreAskedOfTheInputGraphicsContext) {
    audiotest::TempDir dir;
    const Stream stream =
        MakeStream(dir, "320x240", 4, "-pix_fmt yuv420p -x265-params log-level=error:bframes=1", "yuv420p");
    RObject<CMpegHevcDecoderConfiguration> record(RecordOf(stream.hvcC));
    for (const int failure : {0, RESULT_IO_ERROR}) {
        SCOPED_TRACE(failure);
        RObject<FakeContext> context(new FakeContext(failure));
        RObject<CVideoProperties> properties(HevcProperties(stream.hvcC, 320, 240, 0x22));
        RObject<CGraphicsContextExtension> extension(new CGraphicsContextExtension(context.ObjectPointer()));
        ASSERT_EQ(properties->AddExtension(extension.ObjectPointer()), 0);
        CH265Decompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(properties), 0);
        ASSERT_EQ(decoder.SetOutputFormat(Fourcc("I420")), 0);
        ASSERT_EQ(decoder.Begin(), 0);
        for (const Packet& packet : stream.packets)
            EXPECT_EQ(decoder.WriteSample(HevcSample(packet, record.ObjectPointer())), failure);
        decoder.WriteSample(nullptr);
        ASSERT_EQ(context->formats.size(), stream.packets.size());
        for (uint32_t format : context->formats)
            EXPECT_EQ(format, Fourcc("BGRA"));
        // Pictures still come through the processor's memory.
        const size_t frameBytes = 320 * 240 * 3 / 2;
        const std::vector<Picture> pictures = ReadPictures(decoder, frameBytes);
        EXPECT_EQ(pictures.size(), failure < 0 ? 0u : stream.packets.size());
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_TRUE(pictures[i].bytes == Bytes(stream.peer.begin() + frameBytes * i,
                                                   stream.peer.begin() + frameBytes * (i + 1)));
    }
}

TEST(H265Decompressor, FormatsOutputPropertiesAndFlush) {
    audiotest::TempDir dir;
    // An odd picture size (cropped by the conformance window) and a frame rate of its own.
    const std::string file = dir / "stream.mp4";
    audiotest::Run(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=322x186:rate=30000/1001 -frames:v 6 "
        "-c:v libx265 -x265-params log-level=error:bframes=2 " +
        file);
    const Bytes hvcC = videotest::BoxPayload(file, "hvcC");
    const std::vector<Packet> packets = videotest::ReadPackets(dir, file);

    struct Formats {
        int subsampling;
        std::vector<uint32_t> formats;
    };
    const Formats table[] = {{0x22, {Fourcc("I420")}},
                             {0x21, {Fourcc("I422")}},
                             {0x11, {Fourcc("I422"), Fourcc("I420")}},
                             {0x41, {Fourcc("I422"), Fourcc("I420")}}};
    for (const Formats& f : table) {
        CH265Decompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(HevcProperties(hvcC, 0, 0, f.subsampling)), 0);
        RObject<CValueList<unsigned int>> formats(decoder.GetOutputFormats());
        ASSERT_EQ(formats->GetCount(), int(f.formats.size())) << f.subsampling;
        for (size_t i = 0; i < f.formats.size(); ++i)
            EXPECT_EQ(ValueAt(formats.ObjectPointer(), int(i)), f.formats[i]);
    }
    {
        CH265Decompressor decoder;
        RObject<CValueList<unsigned int>> formats(decoder.GetOutputFormats());
        EXPECT_EQ(formats->GetCount(), 2);
        RObject<CValueList<unsigned int>> inputs(decoder.GetInputFormats());
        ASSERT_EQ(inputs->GetCount(), 2);
        EXPECT_EQ(ValueAt(inputs.ObjectPointer(), 0), Fourcc("h265"));
        EXPECT_EQ(ValueAt(inputs.ObjectPointer(), 1), Fourcc("hvc1"));
        // Aliases are taken through their canonical format; other codecs are not.
        for (const char* alias : {"hev1", "hvc1", "h265", "HEVC", "x265"}) {
            RObject<CVideoProperties> properties(HevcProperties({}, 320, 240, 0x22));
            properties->SetFormat(Fourcc(alias));
            EXPECT_EQ(decoder.Evaluate(properties.ObjectPointer()), 128) << alias;
        }
        RObject<CVideoProperties> other(HevcProperties({}, 320, 240, 0x22));
        other->SetFormat(Fourcc("avc1"));
        EXPECT_EQ(decoder.Evaluate(other.ObjectPointer()), 0);
        CVideoProperties* out = nullptr;
        EXPECT_EQ(decoder.CreateOutputProperties(Fourcc("I420"), out), RESULT_FILTER_NO_INPUT_PROPERTIES);
        ReleaseReference(out);
        // Without the extension, and with a record that holds no SPS.
        ASSERT_EQ(decoder.SetInputProperties(HevcProperties({}, 322, 186, 0x22)), 0);
        out = nullptr;
        EXPECT_EQ(decoder.CreateOutputProperties(Fourcc("I420"), out), RESULT_FILTER_NO_CONFIGURATION);
        ReleaseReference(out);
    }
    // The picture size and rate come from the SPS, not from what the container said.
    CH265Decompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(HevcProperties(hvcC, 640, 480, 0x22)), 0);
    CVideoProperties* made = nullptr;
    ASSERT_EQ(decoder.CreateOutputProperties(Fourcc("I420"), made), 0);
    RObject<CVideoProperties> output(made);
    EXPECT_EQ(output->GetWidth(), 322);
    EXPECT_EQ(output->GetHeight(), 186);
    EXPECT_EQ(output->GetFrameRate().numerator * 1001, output->GetFrameRate().denominator * 30000);

    // After the filter's flush the pictures still in the decoder have lost
    // their timing and are dropped; after the drain nothing stays pending.
    RObject<CMpegHevcDecoderConfiguration> record(RecordOf(hvcC));
    ASSERT_EQ(decoder.SetOutputFormat(Fourcc("I420")), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    for (const Packet& packet : packets)
        ASSERT_EQ(decoder.WriteSample(HevcSample(packet, record.ObjectPointer())), 0);
    decoder.Flush();
    decoder.WriteSample(nullptr);
    EXPECT_TRUE(ReadPictures(decoder, 0).empty());
    EXPECT_EQ(decoder.GetApi()->GetPendingContextCount(), 0);
    // The same decoder goes on with the stream from its start.
    for (const Packet& packet : packets)
        ASSERT_EQ(decoder.WriteSample(HevcSample(packet, record.ObjectPointer())), 0);
    decoder.WriteSample(nullptr);
    EXPECT_EQ(ReadPictures(decoder, 0).size(), packets.size());
}

// The packing of decoded planes into a sample beside a plain row-by-row copy
// (words narrowed one by one), on planes with and without gaps between rows,
// sizes that leave every tail and targets at every alignment.
TEST(H265Decompressor, PackedPicturesMatchARowByRowCopy) {
    struct Shape {
        int width, height, depth;
        int gap; // bytes between the end of a row and the next
    };
    const Shape shapes[] = {{66, 38, 8, 0},  {66, 38, 8, 30}, {1920, 4, 8, 0}, {322, 7, 8, 0},
                            {322, 7, 8, 62}, {66, 38, 10, 0}, {66, 38, 10, 8}, {30, 2, 10, 0},
                            {2, 2, 8, 0},    {350, 9, 10, 2}};
    for (const Shape& shape : shapes) {
        for (const int chromaRows : {(shape.height + 1) / 2, shape.height}) {
            for (const size_t misalign : {size_t(0), size_t(1), size_t(7), size_t(13)}) {
                SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " depth " +
                             std::to_string(shape.depth) + " gap " + std::to_string(shape.gap) + " rows " +
                             std::to_string(chromaRows) + " at " + std::to_string(misalign));
                const int sampleBytes = shape.depth > 8 ? 2 : 1;
                const int chromaWidth = (shape.width + 1) / 2;
                const int widths[3] = {shape.width, chromaWidth, chromaWidth};
                const int rows[3] = {shape.height, chromaRows, chromaRows};
                uhPicture picture{};
                picture.width = shape.width;
                picture.height = shape.height;
                picture.chromaWidth = chromaWidth;
                picture.chromaHeight = chromaRows;
                picture.bitDepth = shape.depth;
                std::vector<Bytes> planes(3);
                uint32_t seed = 12345;
                for (int p = 0; p < 3; ++p) {
                    picture.strides[p] = widths[p] * sampleBytes + shape.gap;
                    planes[p].resize(size_t(picture.strides[p]) * rows[p]);
                    for (uint8_t& b : planes[p]) {
                        seed = seed * 1103515245u + 12345u;
                        b = uint8_t(seed >> 16);
                    }
                    picture.planes[p] = planes[p].data();
                }
                Bytes expected;
                for (int p = 0; p < 3; ++p)
                    for (int y = 0; y < rows[p]; ++y)
                        for (int x = 0; x < widths[p]; ++x) {
                            const uint8_t* at = planes[p].data() + size_t(y) * picture.strides[p];
                            expected.push_back(
                                shape.depth > 8
                                    ? uint8_t(std::min((at[2 * x] | at[2 * x + 1] << 8) >> 2, 255))
                                    : at[x]);
                        }
                ASSERT_EQ(COrvelleH265DecoderApi::PackedSize(picture), int(expected.size()));
                Bytes target(expected.size() + misalign + 16, 0xEE);
                COrvelleH265DecoderApi::PackPicture(picture, target.data() + misalign);
                EXPECT_TRUE(Bytes(target.begin() + ptrdiff_t(misalign),
                                  target.begin() + ptrdiff_t(misalign + expected.size())) == expected);
                for (size_t i = misalign + expected.size(); i < target.size(); ++i)
                    ASSERT_EQ(target[i], 0xEE) << "written past the picture";
            }
        }
    }
    uhPicture other{};
    other.width = other.height = other.chromaWidth = other.chromaHeight = 2;
    other.bitDepth = 12;
    EXPECT_EQ(COrvelleH265DecoderApi::PackedSize(other), 0);
}

} // namespace
