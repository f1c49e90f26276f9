#include "Media/Container/CYuvContainerReader.h"

#include "CMemoryStream.h"
#include "CString.h"
#include "MediaTestFiles.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace yuv_test {

using Bytes = std::vector<unsigned char>;

struct Description {
    int64_t timeScale = 25;
    int64_t frameDuration = 1;
    int width = 64;
    int height = 48;
    uint32_t format = FourCharCode("J420");
};

class YuvReaderTest : public ::testing::Test {
protected:
    // A reader on the file, described as given.
    void Make(const std::string& file, const Description& d) {
        reader = new CYuvContainerReader();
        RObject<CString> name(new CString(file.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        ASSERT_EQ(reader->SetContext(context), 0);
        RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
        ASSERT_NE(properties, nullptr);
        properties->SetTimeScale(d.timeScale);
        properties->SetFrameDuration(d.frameDuration);
        properties->SetWidth(d.width);
        properties->SetHeight(d.height);
        properties->SetFormat(d.format);
    }
    // Positions and lengths of every sample until the end.
    std::vector<std::pair<int64_t, int>> Samples() {
        std::vector<std::pair<int64_t, int>> cuts;
        for (int i = 0; i < 10000; i++) {
            CVideoSample* sample = nullptr;
            EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
            if (sample == nullptr) break;
            RObject<CVideoSample> held(sample);
            RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
            EXPECT_EQ(held->GetDuration(), properties->GetFrameDuration());
            RObject<CMediaSampleDataReference> reference(held->GetDataReference());
            auto* where = static_cast<CContainerDataReference*>(reference.ObjectPointer());
            cuts.emplace_back(where->GetPosition(), where->GetLength());
        }
        return cuts;
    }

    MediaTest::TempFolder folder{"yuv"};
    RObject<CYuvContainerReader> reader;
};

} // namespace yuv_test

using namespace yuv_test;

TEST_F(YuvReaderTest, SizesRatesAndCountsOfAFullHdFile) {
    const std::string file = folder.Path("hd.yuv");
    MediaTest::WriteFile(file, Bytes(31104000, 0x80));
    Description d;
    d.timeScale = 30000;
    d.frameDuration = 1001;
    d.width = 1920;
    d.height = 1080;
    Make(file, d);
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    EXPECT_EQ(properties->GetBitRate(), 745750249);
    EXPECT_EQ(properties->GetDuration(), 10010);
    EXPECT_EQ(properties->GetSubsampling(), 0x22);
    const auto cuts = Samples();
    ASSERT_EQ(cuts.size(), 10u);
    for (size_t i = 0; i < cuts.size(); i++) {
        EXPECT_EQ(cuts[i].first, static_cast<int64_t>(i) * 3110400);
        EXPECT_EQ(cuts[i].second, 3110400);
    }
    // The end stays the end.
    for (int i = 0; i < 3; i++) {
        CVideoSample* sample = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
        EXPECT_EQ(sample, nullptr);
    }
    CVideoSample* other = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(1, other), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->GetVideoProperties(1), nullptr);
    EXPECT_TRUE(reader->IsVideoReady(0));
    EXPECT_FALSE(reader->IsVideoReady(1));
    EXPECT_EQ(reader->GetVideoMediaCount(), 1);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(YuvReaderTest, PartialLastFrameAndSecondBegin) {
    const int frame = 64 * 48 * 3 / 2;
    Bytes bytes(static_cast<size_t>(frame) * 10 + frame / 2);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 7 / 3);
    const std::string file = folder.Path("small.yuv");
    MediaTest::WriteFile(file, bytes);
    Make(file, Description());
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(Samples().size(), 10u);
    // Begun again, it reads from the first frame.
    ASSERT_EQ(reader->BeginIndex(), 0);
    CVideoSample* first = nullptr;
    ASSERT_EQ(reader->ReadVideoSample(0, first), 0);
    RObject<CVideoSample> held(first);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(reader->ReadVideoData(0, held.ObjectPointer()), 0);
    RObject<CLockedDataReference> data(held->GetLockedDataReference());
    ASSERT_EQ(data->GetLength(), frame);
    EXPECT_EQ(memcmp(data->GetData(), bytes.data(), static_cast<size_t>(frame)), 0);
}

TEST_F(YuvReaderTest, RefusedDescriptions) {
    const std::string file = folder.Path("any.yuv");
    MediaTest::WriteFile(file, Bytes(64 * 48 * 3, 0));
    struct Case {
        const char* name;
        Description d;
        int result;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change, int result) {
        Description d;
        change(d);
        cases.push_back({name, d, result});
    };
    add(
        "time scale 0", [](Description& d) { d.timeScale = 0; }, RESULT_NOT_SUPPORTED);
    add(
        "time scale 90000", [](Description& d) { d.timeScale = 90000; }, 0);
    add(
        "time scale 90001", [](Description& d) { d.timeScale = 90001; }, RESULT_NOT_SUPPORTED);
    add(
        "duration 90001", [](Description& d) { d.frameDuration = 90001; }, RESULT_NOT_SUPPORTED);
    add(
        "duration 90000", [](Description& d) { d.frameDuration = 90000; }, 0);
    add(
        "width 0", [](Description& d) { d.width = 0; }, RESULT_NOT_SUPPORTED);
    add(
        "height 0", [](Description& d) { d.height = 0; }, RESULT_NOT_SUPPORTED);
    add(
        "4:2:2", [](Description& d) { d.format = FourCharCode("2vuy"); }, RESULT_NOT_SUPPORTED);
    add(
        "no format", [](Description& d) { d.format = 0; }, RESULT_NOT_SUPPORTED);
    add(
        "the format's alias", [](Description& d) { d.format = FourCharCode("j420"); }, 0);
    for (const Case& c : cases) {
        Make(file, c.d);
        EXPECT_EQ(reader->BeginIndex(), c.result) << c.name;
    }
    Make(folder.Path("missing.yuv"), Description());
    EXPECT_LT(reader->BeginIndex(), 0);
    // The file says nothing about itself: the probe never picks it.
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(Bytes(4608, 0x10).data(), 4608);
    stream->Seek(0, CStream::Begin);
    EXPECT_EQ(reader->Validate(stream), 0);
}

TEST_F(YuvReaderTest, ReadsWhatTheEncoderWrote) {
    const std::string file = folder.Path("peer.yuv");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25 -t 0.6 "
                          "-pix_fmt yuvj420p -f rawvideo " +
                          file);
    const std::string counted = MediaTest::RunCommand(
        "ffprobe -v error -f rawvideo -video_size 176x144 -pixel_format yuvj420p -framerate 25 -count_frames "
        "-show_entries stream=nb_read_frames -of csv=p=0 " +
        file);
    const Bytes bytes = MediaTest::ReadFile(file);
    Description d;
    d.width = 176;
    d.height = 144;
    Make(file, d);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const int frames = std::stoi(counted);
    EXPECT_EQ(frames, 15);
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    EXPECT_EQ(properties->GetDuration(), frames);
    const int size = 176 * 144 * 3 / 2;
    for (int i = 0; i < frames; i++) {
        CVideoSample* sample = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, sample), 0);
        RObject<CVideoSample> held(sample);
        ASSERT_NE(held, nullptr) << i;
        ASSERT_EQ(reader->ReadVideoData(0, held.ObjectPointer()), 0);
        RObject<CLockedDataReference> data(held->GetLockedDataReference());
        ASSERT_EQ(data->GetLength(), size);
        EXPECT_EQ(
            memcmp(data->GetData(), bytes.data() + static_cast<size_t>(i) * size, static_cast<size_t>(size)),
            0)
            << i;
    }
    CVideoSample* end = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(0, end), 0);
    EXPECT_EQ(end, nullptr);
}
