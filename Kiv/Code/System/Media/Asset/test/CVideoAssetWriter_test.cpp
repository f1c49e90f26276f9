// Frames that reach the older video writer as platform pixel buffers: a
// compressor that takes such buffers gets them as they are, any other gets a
// copy in a sample of the writer's pool; buffers of pool frames written to a
// ProRes movie, directly or through an asset, decode back through ffmpeg
// close to the source.
#include "AssetTestFiles.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAsset.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/Asset/CVideoAssetWriter.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxFormat.h"
#include "corevideo/pxPixelBuffer.h"
#include "corevideo/pxPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int Width = 160;
constexpr int Height = 120;
constexpr int Frames = 25;
constexpr const char* TakesBuffers = "net.orvelle.acceptNonKivBuffers";

int RowBytes(uint32_t pixelFormat, int width) {
    return pixelFormat == pxFormatBGRA ? width * 4 : (width + 1) / 2 * 4;
}

RObject<CVideoProperties> Source(uint32_t format, int width = Width, int height = Height) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetTimeScale(25);
    properties->SetFrameDuration(1);
    properties->SetSubsampling(format == FourCharCode("BGRA") ? 0x44 : 0x42);
    return properties;
}

// A pool buffer holding the rows of one packed frame (the caller's reference).
pxBuffer* PoolFrame(pxPool* pool, uint32_t pixelFormat, int width, int height, const unsigned char* rows) {
    pxBuffer* buffer = nullptr;
    if (pxPoolCreateBuffer(pool, width, height, pixelFormat, &buffer) != 0 || buffer == nullptr) {
        ADD_FAILURE() << "no pool buffer";
        return nullptr;
    }
    pxBufferLockBaseAddress(buffer, 0);
    auto* base = static_cast<unsigned char*>(pxBufferGetBaseAddress(buffer));
    const int stride = pxBufferGetBytesPerRow(buffer);
    const int row = RowBytes(pixelFormat, width);
    for (int y = 0; y < height; y++)
        std::memcpy(base + static_cast<size_t>(y) * stride, rows + static_cast<size_t>(y) * row, row);
    pxBufferUnlockBaseAddress(buffer, 0);
    return buffer;
}

// An asset sample carrying the buffer as its picture, at frame n.
RObject<CVideoAssetSample> BufferSample(pxBuffer* buffer, CVideoProperties* source, int n) {
    RObject<CVideoSample> frame(new CVideoSample(0, 1, 0));
    frame->SetTime(n);
    frame->SetFrameNumber(n);
    RObject<CCVImageBufferDataReference> data(new CCVImageBufferDataReference(buffer));
    frame->SetDataReference(data);
    RObject<CVideoAssetSample> sample(new CVideoAssetSample());
    EXPECT_EQ(sample->SetVideoSample(source, frame, n, 0, false), 0);
    return sample;
}

// What a compressor was handed: the payload's type, the buffer it showed
// (for a platform buffer), its locked bytes and its timing.
struct Received {
    bool platformBuffer = false;
    pxBuffer* buffer = nullptr;
    Bytes bytes;
    const unsigned char* data = nullptr; // where the picture lay
    int stride = 0;
    int64_t time = 0;
    int duration = 0;
    int pictureType = -1;
};

// The first rows of a received picture, row bytes each.
Bytes Rows(const Received& got, int rowBytes, int rows) {
    Bytes out;
    const int stride = got.stride > 0 ? got.stride : rowBytes;
    for (int y = 0; y < rows && size_t(y) * stride + rowBytes <= got.bytes.size(); y++)
        out.insert(out.end(), got.bytes.begin() + y * stride, got.bytes.begin() + y * stride + rowBytes);
    return out;
}

std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}

// Records every input and makes nothing.
class CRecordingCompressor : public CVideoCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("rcrd");
    static constexpr uint32_t Output = FourCharCode("rcrd");
    CValueList<unsigned int>* GetInputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(FourCharCode("BGRA"));
        list->AddValue(FourCharCode("UYVY"));
        return list;
    }
    CValueList<unsigned int>* GetOutputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(Output);
        return list;
    }
    using CVideoCompressor::Compress;
    int Compress(CVideoSample* input, CVideoSample*& output) override {
        output = nullptr;
        if (input == nullptr) return 0;
        Received got;
        got.time = input->GetCompositionTime();
        got.duration = input->GetDuration();
        got.pictureType = input->GetPictureType();
        RObject<CMediaSampleDataReference> data(input->GetDataReference());
        if (data != nullptr && data->IsType(CCVImageBufferDataReference::TypeId)) {
            got.platformBuffer = true;
            got.buffer = static_cast<CCVImageBufferDataReference*>(data.ObjectPointer())->GetBuffer();
            pxBufferRelease(got.buffer); // compared by address only
        }
        RObject<CLockedDataReference> locked(input->GetLockedDataReference());
        if (locked != nullptr && locked->GetData() != nullptr && locked->GetLength() > 0) {
            got.bytes.assign(locked->GetData(), locked->GetData() + locked->GetLength());
            got.data = locked->GetData();
            got.stride = locked->GetStride();
        }
        Log().push_back(got);
        return 0;
    }
};

[[maybe_unused]] const bool recorderAdded =
    ComponentCatalogue::AddClass<CVideoCompressor, CRecordingCompressor>(ComponentKind::VideoCompressor);

void RegisterRecorder() {
    static const bool registered = ComponentCatalogue::Register(
        ComponentKind::VideoCompressor, CRecordingCompressor::ComponentID, "Recorder");
    ASSERT_TRUE(registered);
}

Bytes Pattern(int width, int height, uint32_t pixelFormat, int seed) {
    Bytes rows(static_cast<size_t>(RowBytes(pixelFormat, width)) * height);
    for (size_t i = 0; i < rows.size(); i++)
        rows[i] = static_cast<unsigned char>(i * 31 + seed * 7 + i / 97);
    return rows;
}

// Where the writer learns that its compressor takes platform buffers.
enum class Takes { No, Compressor, InputProperties };

struct RouteCase {
    const char* name;
    uint32_t pixelFormat; // of the buffer; 0: the sample has none
    Takes takes;
    int result;
    bool platformBuffer; // what the compressor got
};

TEST(VideoAssetWriterPixelBuffers, RoutedByWhatTheCompressorTakes) {
    const RouteCase cases[] = {
        {"BGRA copied", pxFormatBGRA, Takes::No, 0, false},
        {"2vuy copied", pxFormat2vuy, Takes::No, 0, false},
        {"BGRA as it is", pxFormatBGRA, Takes::Compressor, 0, true},
        {"2vuy as it is, flag on the input", pxFormat2vuy, Takes::InputProperties, 0, true},
        {"v210 not copied", pxFormatV210, Takes::No, RESULT_UNEXPECTED, false},
        {"no pixels anywhere", 0, Takes::No, RESULT_UNEXPECTED, false},
        // Handed on as it is: the compressor encodes a frame without pixels as black.
        {"no pixels, compressor takes buffers", 0, Takes::Compressor, 0, false},
    };
    RegisterRecorder();
    pxPool* pool = pxPoolCreate(0, 0);
    ASSERT_NE(pool, nullptr);
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t media = c.pixelFormat == pxFormatBGRA ? FourCharCode("BGRA") : FourCharCode("UYVY");
        RObject<CVideoProperties> source(Source(media));
        if (c.takes == Takes::InputProperties) source->SetProperty(TakesBuffers, int32_t(1));
        RObject<CVideoProperties> output(new CVideoProperties(source));
        output->SetFormat(CRecordingCompressor::Output);
        RObject<CAssetCodecs> codecs(new CAssetCodecs());
        RObject<CVideoAssetWriter> writer(new CVideoAssetWriter(nullptr, codecs, source, output));
        const Bytes rows = Pattern(Width, Height, c.pixelFormat, 3);
        pxBuffer* buffer =
            c.pixelFormat != 0 ? PoolFrame(pool, c.pixelFormat, Width, Height, rows.data()) : nullptr;
        RObject<CVideoAssetSample> sample;
        if (buffer != nullptr) {
            sample = BufferSample(buffer, source, 4);
        } else {
            // A frame the decoder did not produce and no buffer to take it from.
            sample = new CVideoAssetSample();
            RObject<CVideoSample> empty(new CVideoSample(0, 1, 0));
            sample->SetVideoSample(source, empty, 4, 0, false);
        }
        EXPECT_EQ(writer->AddVideoAssetSample(sample), RESULT_NULL_POINTER) << "before Begin";
        ASSERT_EQ(writer->Begin(), 0);
        RObject<CVideoCompressor> compressor(writer->GetCompressor());
        ASSERT_NE(dynamic_cast<CRecordingCompressor*>(compressor.ObjectPointer()), nullptr);
        if (c.takes == Takes::Compressor) compressor->SetProperty(TakesBuffers, int32_t(1));
        Log().clear();
        EXPECT_EQ(writer->AddVideoAssetSample(sample), c.result);
        if (c.result < 0) {
            EXPECT_TRUE(Log().empty()) << "nothing reaches the compressor";
        } else {
            ASSERT_EQ(Log().size(), 1u);
            const Received& got = Log()[0];
            EXPECT_EQ(got.platformBuffer, c.platformBuffer);
            if (c.platformBuffer) {
                EXPECT_EQ(got.buffer, buffer) << "the caller's buffer itself";
            }
            // A frame without pixels is the compressor's to encode (as black).
            if (c.pixelFormat != 0) {
                EXPECT_TRUE(Rows(got, RowBytes(c.pixelFormat, Width), Height) == rows)
                    << "pixels as the buffer holds them";
                EXPECT_EQ(got.time, 4);
                EXPECT_EQ(got.duration, 1);
                EXPECT_EQ(got.pictureType, 0);
            }
        }
        pxBufferRelease(buffer);
    }

    // A sample with no picture at all, whatever the compressor takes.
    RObject<CVideoProperties> source(Source(FourCharCode("BGRA")));
    RObject<CVideoProperties> output(new CVideoProperties(source));
    output->SetFormat(CRecordingCompressor::Output);
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetWriter> writer(new CVideoAssetWriter(nullptr, codecs, source, output));
    ASSERT_EQ(writer->Begin(), 0);
    RObject<CVideoAssetSample> bare(new CVideoAssetSample());
    EXPECT_EQ(writer->AddVideoAssetSample(bare), RESULT_UNEXPECTED);
    RObject<CVideoCompressor>(writer->GetCompressor())->SetProperty(TakesBuffers, int32_t(1));
    EXPECT_EQ(writer->AddVideoAssetSample(bare), RESULT_UNEXPECTED);
    pxPoolRelease(pool);
}

TEST(VideoAssetWriterPixelBuffers, CopiesFollowTheBufferSizeAndLeaveTheBufferFree) {
    RegisterRecorder();
    pxPool* pool = pxPoolCreate(0, 0);
    ASSERT_NE(pool, nullptr);
    RObject<CVideoProperties> source(Source(FourCharCode("BGRA")));
    RObject<CVideoProperties> output(new CVideoProperties(source));
    output->SetFormat(CRecordingCompressor::Output);
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetWriter> writer(new CVideoAssetWriter(nullptr, codecs, source, output));
    ASSERT_EQ(writer->Begin(), 0);
    Log().clear();
    // Sizes change mid-stream: each copy holds its own frame whole.
    const struct {
        int width, height;
    } sizes[] = {{Width, Height}, {Width, Height}, {Width / 2, Height / 2}, {Width, Height}};
    std::vector<Bytes> expected;
    for (int n = 0; n < 4; n++) {
        const Bytes rows = Pattern(sizes[n].width, sizes[n].height, pxFormatBGRA, n);
        pxBuffer* buffer = PoolFrame(pool, pxFormatBGRA, sizes[n].width, sizes[n].height, rows.data());
        RObject<CVideoAssetSample> sample(BufferSample(buffer, source, n));
        ASSERT_EQ(writer->AddVideoAssetSample(sample), 0);
        // The copy does not hold the caller's buffer.
        sample = nullptr;
        EXPECT_EQ(pxBufferGetRetainCount(buffer), 1);
        pxBufferRelease(buffer);
        expected.push_back(rows);
    }
    ASSERT_EQ(Log().size(), 4u);
    for (int n = 0; n < 4; n++) {
        EXPECT_FALSE(Log()[n].platformBuffer);
        EXPECT_TRUE(Rows(Log()[n], sizes[n].width * 4, sizes[n].height) == expected[n]) << "frame " << n;
        EXPECT_EQ(Log()[n].time, n);
    }
    pxPoolRelease(pool);
}

// A buffer whose rows lie just behind the pooled sample's rows modulo the page
// (as two pictures side by side on the heap do) is copied another way; at
// every distance, with rows of the pool's length or longer, the copy is the
// buffer's rows.
TEST(VideoAssetWriterPixelBuffers, CopiesAreTheRowsWhereverTheBufferLies) {
    RegisterRecorder();
    pxPool* pool = pxPoolCreate(0, 0);
    ASSERT_NE(pool, nullptr);
    // Rows of a picture as wide as HD, long enough for the library's string move.
    constexpr int wide = 1920;
    constexpr int rows = 12;
    const size_t distances[] = {0, 1, 15, 16, 17, 31, 32, 48, 63, 64, 65, 2048, 4080, 4095};
    for (uint32_t pixelFormat : {pxFormatBGRA, pxFormat2vuy}) {
        SCOPED_TRACE(pixelFormat == pxFormatBGRA ? "BGRA" : "2vuy");
        const uint32_t media = pixelFormat == pxFormatBGRA ? FourCharCode("BGRA") : FourCharCode("UYVY");
        const int rowBytes = RowBytes(pixelFormat, wide);
        RObject<CVideoProperties> source(Source(media, wide, rows));
        RObject<CVideoProperties> output(new CVideoProperties(source));
        output->SetFormat(CRecordingCompressor::Output);
        RObject<CAssetCodecs> codecs(new CAssetCodecs());
        RObject<CVideoAssetWriter> writer(new CVideoAssetWriter(nullptr, codecs, source, output));
        ASSERT_EQ(writer->Begin(), 0);
        Log().clear();
        // A first frame shows where the pool keeps its picture.
        const Bytes first = Pattern(wide, rows, pixelFormat, 0);
        pxBuffer* buffer = PoolFrame(pool, pixelFormat, wide, rows, first.data());
        ASSERT_EQ(writer->AddVideoAssetSample(BufferSample(buffer, source, 0)), 0);
        pxBufferRelease(buffer);
        ASSERT_EQ(Log().size(), 1u);
        const unsigned char* pooled = Log()[0].data;
        ASSERT_NE(pooled, nullptr);
        int n = 1;
        for (size_t ahead : distances)
            // Rows as long as the pool's keep the distance over the whole
            // picture; longer ones move through it.
            for (int padding : {0, 16, 64}) {
                SCOPED_TRACE("pooled rows " + std::to_string(ahead) + " bytes past the buffer's, rows " +
                             std::to_string(padding) + " bytes longer");
                const int stride = rowBytes + padding;
                const Bytes expected = Pattern(wide, rows, pixelFormat, n);
                Bytes memory(size_t(stride) * rows + 4096, 0xEE);
                const size_t at = (reinterpret_cast<uintptr_t>(pooled) - ahead -
                                   reinterpret_cast<uintptr_t>(memory.data())) &
                                  4095;
                unsigned char* base = memory.data() + at;
                for (int y = 0; y < rows; y++)
                    std::memcpy(base + size_t(y) * stride, expected.data() + size_t(y) * rowBytes, rowBytes);
                pxBuffer* placed = nullptr;
                ASSERT_EQ(
                    pxBufferCreateWithBytes(wide, rows, pixelFormat, base, stride, nullptr, nullptr, &placed),
                    0);
                ASSERT_EQ(writer->AddVideoAssetSample(BufferSample(placed, source, n)), 0);
                pxBufferRelease(placed);
                ASSERT_EQ(Log().size(), size_t(n) + 1);
                const Received& got = Log()[size_t(n)];
                ASSERT_EQ(got.data, pooled) << "the pool gave other memory: the distance is not the case's";
                EXPECT_TRUE(Rows(got, rowBytes, rows) == expected) << "pixels as the buffer holds them";
                EXPECT_EQ(got.time, n);
                n++;
            }
    }
    pxPoolRelease(pool);
}

struct PeerCase {
    const char* name;
    uint32_t media;
    uint32_t pixelFormat;
    const char* ffmpegFormat;
    bool takes;
    bool viaAsset;
    double minimumPsnr;
};

double Psnr(const Bytes& a, const Bytes& b, size_t offset, size_t length, bool skipAlpha) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < length; i++) {
        if (skipAlpha && i % 4 == 3) continue;
        const double d = double(a[offset + i]) - double(b[offset + i]);
        sum += d * d;
        count++;
    }
    if (sum == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

TEST(VideoAssetWriterPixelBuffers, PoolFramesWrittenToProResDecodeLikeTheSource) {
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "),
                                     "Mov Container Writer") &&
        ComponentCatalogue::Register(ComponentKind::VideoCompressor, FourCharCode("vtbx"), "VideoToolbox");
    ASSERT_TRUE(registered);
    const PeerCase cases[] = {
        {"bgra", FourCharCode("BGRA"), pxFormatBGRA, "bgra", true, false, 30.0},
        {"bgra-copied", FourCharCode("BGRA"), pxFormatBGRA, "bgra", false, true, 30.0},
        {"uyvy", FourCharCode("UYVY"), pxFormat2vuy, "uyvy422", true, true, 35.0},
        {"uyvy-copied", FourCharCode("UYVY"), pxFormat2vuy, "uyvy422", false, false, 35.0},
    };
    TempFolder folder;
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    pxPool* pool = pxPoolCreate(6, 0);
    ASSERT_NE(pool, nullptr);
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = folder.Path(std::string(c.name) + ".raw");
        RunCommand(ff + "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v " + std::to_string(Frames) +
                   " -f rawvideo -pix_fmt " + c.ffmpegFormat + " " + raw);
        const Bytes source = ReadFile(raw);
        const size_t frameBytes = static_cast<size_t>(RowBytes(c.pixelFormat, Width)) * Height;
        ASSERT_EQ(source.size(), frameBytes * Frames);

        RObject<CVideoProperties> properties(Source(c.media));
        RObject<CVideoProperties> output(new CVideoProperties(properties));
        output->SetFormat(FourCharCode("apcn"));
        const std::string movie = folder.Path(std::string(c.name) + ".mov");
        RObject<CAssetCodecs> codecs(new CAssetCodecs());
        RObject<CVideoAssetWriter> writer;
        RObject<CAsset> asset;
        RObject<CContainerWriter> container;
        if (c.viaAsset) {
            // The asset's road: the track is described by the output properties.
            CreateAsset(asset);
            ASSERT_EQ(asset->Create(movie.c_str()), 0);
            ASSERT_GE(asset->CreateVideoWriter(writer, output, codecs), 0);
            ASSERT_NE(writer, nullptr);
            ASSERT_EQ(writer->SetSourceProperties(properties), 0);
        } else {
            RObject<CString> name(new CString(movie.c_str()));
            container = CContainerWriter::Create(name, FourCharCode("mov "));
            ASSERT_NE(container, nullptr);
            writer = new CVideoAssetWriter(container, codecs, properties, output);
        }
        ASSERT_EQ(writer->Begin(), 0);
        RObject<CVideoCompressor> compressor(writer->GetCompressor());
        ASSERT_NE(compressor, nullptr);
        compressor->SetProperty(TakesBuffers, int32_t(c.takes ? 1 : 0));
        if (c.viaAsset) {
            ASSERT_EQ(asset->Begin(), 0);
        } else {
            CVideoProperties* stored = nullptr;
            ASSERT_EQ(writer->GetProperties(stored), 0);
            RObject<CVideoProperties> track(stored);
            ASSERT_GE(container->AddVideoMedia(track), 0);
            ASSERT_EQ(container->BeginIndex(), 0);
        }
        for (int n = 0; n < Frames; n++) {
            pxBuffer* buffer = PoolFrame(pool, c.pixelFormat, Width, Height, source.data() + frameBytes * n);
            ASSERT_NE(buffer, nullptr);
            RObject<CVideoAssetSample> sample(BufferSample(buffer, properties, n));
            pxBufferRelease(buffer);
            ASSERT_EQ(writer->AddVideoAssetSample(sample), 0) << "frame " << n;
        }
        ASSERT_EQ(writer->End(), 0);
        ASSERT_EQ(c.viaAsset ? asset->End() : container->EndIndex(), 0);
        EXPECT_GT(writer->GetBytesWritten(), 0);

        EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -show_entries "
                             "stream=codec_name,width,height,nb_read_frames,duration -of csv=p=0 " +
                             movie),
                  "prores,160,120,1.000000," + std::to_string(Frames) + "\n");
        const std::string back = folder.Path(std::string(c.name) + ".back");
        RunCommand(ff + "-i " + movie + " -f rawvideo -pix_fmt " + c.ffmpegFormat + " " + back);
        const Bytes decoded = ReadFile(back);
        ASSERT_EQ(decoded.size(), source.size());
        for (int n = 0; n < Frames; n++)
            EXPECT_GT(Psnr(source, decoded, frameBytes * n, frameBytes, c.media == FourCharCode("BGRA")),
                      c.minimumPsnr)
                << "frame " << n;
    }
    pxPoolRelease(pool);
}

} // namespace
