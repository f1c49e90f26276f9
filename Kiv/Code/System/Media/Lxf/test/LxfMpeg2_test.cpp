// MPEG-2 clips in LXF files: the pictures ffmpeg codes, one per video
// packet in decode order, get their display order back from their picture
// headers, as ffprobe decodes them.
#include "CString.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CLxfContainerReader.h"
#include "LxfTestFiles.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace LxfTest;

namespace {

// The access units of an MPEG video elementary stream: each begins at the
// sequence header, GOP header or picture start code that follows a picture.
std::vector<Bytes> SplitPictures(const Bytes& stream) {
    std::vector<Bytes> units;
    size_t start = 0;
    bool picture = false;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        const unsigned char code = stream[i + 3];
        if (code != 0xB3 && code != 0xB8 && code != 0x00) continue;
        if (picture) {
            units.emplace_back(stream.begin() + static_cast<long>(start),
                               stream.begin() + static_cast<long>(i));
            start = i;
            picture = false;
        }
        if (code == 0x00) picture = true;
    }
    units.emplace_back(stream.begin() + static_cast<long>(start), stream.end());
    return units;
}

} // namespace

TEST(LxfMpeg2, BPicturesGetTheirDisplayOrder) {
    MediaTest::TempFolder folder("lxfmpeg2");
    const std::string elementary = folder.Path("clip.m2v");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -t 1 -c:v mpeg2video "
                          "-bf 2 -g 12 -f mpeg2video '" +
                          elementary + "'");
    const std::vector<Bytes> pictures = SplitPictures(MediaTest::ReadFile(elementary));
    ASSERT_EQ(25u, pictures.size());

    Clip clip;
    clip.videoFormat = 2 | 25u << 14; // MPEG-2 video
    clip.duration = static_cast<int64_t>(pictures.size()) * 2;
    Bytes file = Header(clip);
    for (size_t i = 0; i < pictures.size(); ++i)
        Append(file, Video(0, 2 | 25u << 14, static_cast<int64_t>(i), pictures[i]));
    const std::string path = folder.Path("clip.lxf");
    MediaTest::WriteFile(path, file);

    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    RObject<CLxfContainerReader> reader(new CLxfContainerReader());
    ASSERT_EQ(RESULT_OK, reader->SetContext(context));
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    ASSERT_NE(nullptr, properties);
    EXPECT_EQ(FourCharCode("mp2v"), properties->GetFormat());
    EXPECT_EQ(352, properties->GetWidth());
    EXPECT_EQ(288, properties->GetHeight());
    const int64_t scale = properties->GetTimeScale();
    ASSERT_GT(scale, 0);

    std::vector<long long> shown;
    std::string types;
    long long decode = 0;
    for (;;) {
        CVideoSample* read = nullptr;
        ASSERT_EQ(RESULT_OK, reader->ReadVideoSample(0, read));
        if (read == nullptr) break;
        RObject<CVideoSample> sample(read);
        shown.push_back((decode + sample->GetCompositionOffset()) * 1200000 / scale);
        types += "IPB"[sample->GetPictureType()];
        decode += sample->GetDuration();
    }
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
    ASSERT_EQ(pictures.size(), shown.size());
    // Decode order puts each P ahead of the two B pictures shown before it.
    EXPECT_EQ("IPBB", types.substr(0, 4));

    const std::string text = MediaTest::RunCommand(
        "ffprobe -v error -show_entries frame=best_effort_timestamp,pict_type -of csv=p=0 '" + elementary +
        "'");
    std::vector<long long> probed;
    std::string probedTypes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        // The odd frame comes without a time.
        const std::string time = line.substr(0, comma);
        probed.push_back(time == "N/A" ? -1 : std::stoll(time));
        probedTypes += line[comma + 1];
    }
    ASSERT_EQ(probed.size(), shown.size());
    // Sorted by display time, the pictures are ffprobe's, at its times.
    std::vector<size_t> order(shown.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return shown[a] < shown[b]; });
    ASSERT_GE(probed[0], 0);
    for (size_t i = 0; i < order.size(); ++i) {
        if (probed[i] >= 0) EXPECT_EQ(probed[i] - probed[0], shown[order[i]] - shown[order[0]]) << i;
        EXPECT_EQ(probedTypes[i], types[order[i]]) << i;
    }
}
