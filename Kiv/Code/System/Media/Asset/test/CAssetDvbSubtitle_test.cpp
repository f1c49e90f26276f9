// A transport stream whose DVB subtitles ffmpeg made from a bitmap subtitle
// becomes a subtitle asset: its display sets come at the times ffprobe
// lists, and the DVB converter draws each as the page it leaves, with the
// bitmap where the display set puts it.
#include "AssetTestFiles.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetSubtitleReader.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& out, int v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void Segment(Bytes& out, int type, const Bytes& data) {
    out.insert(out.end(), {'P', 'G', 0x00, 0x01, 0x5F, 0x90, 0, 0, 0, 0}); // shown at 1 s
    out.push_back(static_cast<unsigned char>(type));
    Put16(out, static_cast<int>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// A presentation-graphics file of one opaque white rectangle on a 720 x 576 picture.
Bytes RectangleSubtitle(int x, int y, int width, int height) {
    Bytes pcs, wds, pds, ods, rle, out;
    Put16(pcs, 720);
    Put16(pcs, 576);
    pcs.insert(pcs.end(), {0x10, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
    Put16(pcs, x);
    Put16(pcs, y);
    wds = {0x01, 0x00};
    Put16(wds, x);
    Put16(wds, y);
    Put16(wds, width);
    Put16(wds, height);
    pds = {0x00, 0x00, 0x01, 235, 128, 128, 255};
    for (int row = 0; row < height; ++row) {
        rle.insert(rle.end(), {0x00, static_cast<unsigned char>(0xC0 | width >> 8),
                               static_cast<unsigned char>(width), 0x01});
        rle.insert(rle.end(), {0, 0});
    }
    ods = {0x00, 0x01, 0x00, 0xC0};
    const int length = static_cast<int>(rle.size()) + 4;
    ods.insert(ods.end(), {static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 8),
                           static_cast<unsigned char>(length)});
    Put16(ods, width);
    Put16(ods, height);
    ods.insert(ods.end(), rle.begin(), rle.end());
    Segment(out, 0x16, pcs);
    Segment(out, 0x17, wds);
    Segment(out, 0x14, pds);
    Segment(out, 0x15, ods);
    Segment(out, 0x80, {});
    return out;
}

std::vector<int64_t> Column(const std::string& text) {
    std::vector<int64_t> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line != "N/A") values.push_back(std::stoll(line));
    return values;
}

TEST(DvbSubtitleAsset, DisplaySetsComeAtTheProbedTimesAndDrawTheirBitmap) {
    ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("m2ts"),
                                 "Mpeg2 Transport Container Reader");
    ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("dvbm"), "DVB");
    TempFolder folder;
    const Bytes sup = RectangleSubtitle(100, 400, 120, 30);
    WriteFile(folder.Path("in.sup"), sup);
    const std::string path = folder.Path("dvb.ts");
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -itsoffset 1 -i '" +
               folder.Path("in.sup") + "' -t 3 -map 0:v -map 1:s -c:v mpeg2video -c:s dvbsub -f mpegts '" +
               path + "'");
    const std::vector<int64_t> packets = Column(RunCommand(
        "ffprobe -v error -select_streams s:0 -show_entries packet=pts -of csv=p=0 '" + path + "'"));
    const std::vector<int64_t> videoStart = Column(RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries stream=start_pts -of csv=p=0 '" + path + "'"));
    ASSERT_FALSE(packets.empty());
    ASSERT_FALSE(videoStart.empty()); // listed once per program and once per stream

    RObject<CAssetReader2> reader(MediaTest::OpenIndexed(path));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->GetSubtitleMediaCount(), 1);
    RObject<CAssetSubtitleIndexer> track(new CAssetSubtitleIndexer(reader, 0));
    ASSERT_EQ(track->Begin(), 0);
    ASSERT_EQ(track->GetTimeScale(), 90000);
    ASSERT_EQ(track->Seek(0), 0);
    std::vector<int64_t> starts, durations;
    for (;;) {
        CSubtitleSample* sample = nullptr;
        if (track->ReadSample(sample) < 0) break;
        RObject<CSubtitleSample> held(sample);
        if (!sample->HasDataReference()) continue;
        starts.push_back(sample->GetCompositionTime());
        durations.push_back(sample->GetDuration());
    }
    // The asset's time line starts with the first picture. ffmpeg times the
    // set that clears the subtitle before the subtitle itself; it is shown
    // when it arrives, where ffprobe puts it, and the subtitle lasts until then.
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(starts[0], packets[0] - videoStart[0]);
    EXPECT_EQ(starts[1], packets[1] - videoStart[0]);
    EXPECT_EQ(durations[0], starts[1] - starts[0]);

    RObject<CAssetSubtitleConverter> converter(reader->CreateSubtitleConverter(0));
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    converter->SetGraphicsContext(context);
    converter->SetProperty("subtitle.bitmap.width", 720);
    converter->SetProperty("subtitle.bitmap.height", 576);
    ASSERT_EQ(converter->Begin(), 0);
    // The gap before the first set, then one picture per display set: the
    // first shows the bitmap, the clearing set leaves an empty page. The
    // reader converts one sample ahead, so the clearing set has reached the
    // page before the first picture is drawn: it keeps the page as it was.
    std::vector<RObject<CSubtitleSample>> pictures;
    for (;;) {
        CSubtitleSample* sample = nullptr;
        ASSERT_EQ(converter->ReadSample(sample), 0);
        if (sample == nullptr) break;
        pictures.emplace_back(sample);
    }
    ASSERT_EQ(pictures.size(), starts.size() + 1);
    EXPECT_FALSE(CAssetSubtitleReader::HasImage(pictures[0]));
    EXPECT_FALSE(CAssetSubtitleReader::HasImage(pictures.back()));
    CSubtitleSample* shown = pictures[1];
    EXPECT_EQ(shown->GetCompositionTime(), starts[0]);
    pxBuffer* buffer = CAssetSubtitleReader::CopyImageBufferRef(shown);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(pxBufferGetWidth(buffer), 720);
    ASSERT_EQ(pxBufferLockBaseAddress(buffer, 0), 0);
    const auto* pixels = static_cast<const unsigned char*>(pxBufferGetBaseAddress(buffer));
    const int stride = pxBufferGetBytesPerRow(buffer);
    int left = 720, right = -1, top = 576, bottom = -1;
    for (int y = 0; y < pxBufferGetHeight(buffer); y++)
        for (int x = 0; x < 720; x++)
            if (pixels[int64_t{y} * stride + 4 * x + 3] > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    pxBufferUnlockBaseAddress(buffer, 0);
    pxBufferRelease(buffer);
    EXPECT_EQ((std::vector<int>{left, top, right + 1, bottom + 1}), (std::vector<int>{100, 400, 220, 430}));
}

TEST(DvbSubtitleAsset, TheConverterNeedsTheServicePages) {
    ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("dvbm"), "DVB");
    // A DVB track whose properties name no service cannot be drawn.
    struct Source : CAssetSubtitleReader {
        CSubtitleProperties* GetProperties() override {
            auto* p = new CSubtitleProperties();
            p->SetFormat(FourCharCode("dvbs"));
            p->SetTimeScale(90000);
            return p;
        }
        int64_t GetTimeScale() override { return 90000; }
        bool GetIndexerCompleted() override { return true; }
        int64_t GetDuration() override { return 0; }
        int64_t GetTime() override { return 0; }
        int Begin() override { return 0; }
        int End() override { return 0; }
        int Seek(int64_t) override { return 0; }
        int ReadSample(CSubtitleSample*& sample) override {
            sample = nullptr;
            return 0;
        }
    };
    RObject<Source> source(new Source());
    RObject<CAssetSubtitleConverter> converter(new CAssetSubtitleConverter(source));
    EXPECT_EQ(converter->Begin(), RESULT_NULL_POINTER);
}

} // namespace
