// The raw video writers store sample bytes as they come, byte for byte (the
// readers' tests have ffmpeg decode what the writers make of real streams).
#include "Media/Mpeg2/CVideoContainerWriter.h"

#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "MediaTestFiles.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace raw_video_writer_test {

using Bytes = std::vector<unsigned char>;

RObject<CVideoContainerWriter> MakeWriter(CVideoContainerWriter* made, const MediaTest::TempFolder& folder,
                                          const char* name) {
    RObject<CVideoContainerWriter> writer(made);
    const std::string directory = folder.Path("");
    RObject<CContainerDirectoryContext> context(
        new CContainerDirectoryContext(directory.substr(0, directory.size() - 1).c_str()));
    EXPECT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString(name));
    EXPECT_EQ(writer->SetName(base), 0);
    return writer;
}

RObject<CVideoProperties> Properties(uint32_t format) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    return properties;
}

RObject<CVideoSample> Sample(const Bytes& bytes) {
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> data(new CBufferDataReference(array));
    sample->SetDataReference(data);
    return sample;
}

struct Writer {
    uint32_t id;
    std::function<CVideoContainerWriter*()> make;
};

const Writer kWriters[] = {
    {FourCharCode("m1v "), [] { return new CMpeg1VideoContainerWriter(); }},
    {FourCharCode("m2v "), [] { return new CMpeg2VideoContainerWriter(); }},
    {FourCharCode("h264"), [] { return new CMpeg4AvcContainerWriter(); }},
    {FourCharCode("hevc"), [] { return new CMpegHevcContainerWriter(); }},
    {FourCharCode("yuv "), [] { return new CYuvContainerWriter(); }},
};

TEST(RawVideoWriter, WritesTheSampleBytesInOrderAndNothingElse) {
    MediaTest::TempFolder folder("rawwriter");
    Bytes first(10), second(20);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<unsigned char>(i + 1);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<unsigned char>(200 - i);
    // Every writer takes every format of the list, its own code notwithstanding.
    const uint32_t formats[] = {FourCharCode("avc1"), FourCharCode("mp2v"), FourCharCode("I420"),
                                FourCharCode("hvc1"), FourCharCode("YV12")};
    int n = 0;
    for (const Writer& kind : kWriters) {
        SCOPED_TRACE(n);
        EXPECT_NE(ComponentCatalogue::Find(ComponentKind::ContainerWriter, kind.id), nullptr);
        const std::string name = "clip" + std::to_string(n);
        RObject<CVideoContainerWriter> writer(MakeWriter(kind.make(), folder, name.c_str()));
        EXPECT_EQ(writer->GetVideoMediaCount(), 0);
        EXPECT_EQ(writer->WriteVideoSample(0, Sample(first)), 0); // before BeginIndex: nothing
        RObject<CVideoProperties> properties(Properties(formats[n % 5]));
        ASSERT_EQ(writer->AddVideoMedia(properties), 0);
        EXPECT_EQ(writer->AddVideoMedia(properties), RESULT_ARRAY_FULL);
        EXPECT_EQ(writer->GetVideoMediaCount(), 1);
        EXPECT_TRUE(writer->IsVideoReady(0));
        ASSERT_EQ(writer->BeginIndex(), 0);
        EXPECT_EQ(writer->WriteVideoSample(0, Sample(first)), 0);
        EXPECT_EQ(writer->WriteVideoSample(3, Sample(second)), 0);
        EXPECT_EQ(writer->WriteVideoSample(0, nullptr), 0);
        EXPECT_EQ(writer->EndIndex(), 0);
        EXPECT_EQ(writer->EndIndex(), 0);
        EXPECT_EQ(writer->WriteVideoSample(0, Sample(first)), 0); // after EndIndex: nothing
        Bytes expected = first;
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(MediaTest::ReadFile(folder.Path(name + ".raw")), expected);
        ++n;
    }
}

TEST(RawVideoWriter, RefusesFormatsThatAreNotElementaryStreams) {
    MediaTest::TempFolder folder("rawwriter");
    RObject<CVideoContainerWriter> writer(MakeWriter(new CMpeg2VideoContainerWriter(), folder, "clip"));
    // No media: nothing to check the format of.
    EXPECT_LT(writer->BeginIndex(), 0);
    RObject<CVideoProperties> properties(Properties(FourCharCode("mp4v")));
    ASSERT_EQ(writer->AddVideoMedia(properties), 0);
    EXPECT_EQ(writer->BeginIndex(), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(writer->EndIndex(), 0);
    EXPECT_EQ(MediaTest::ReadFile(folder.Path("clip.raw")).size(), 0u);
}

} // namespace raw_video_writer_test
