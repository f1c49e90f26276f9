// The OP-Atom container writer: one file per track, named after the writer,
// read by ffprobe, mediainfo and our OP-Atom reader, and the input it refuses.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "CString.h"
#include "FourString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/CMxfOpAtomContainerWriter.h"
#include "Media/Mxf/CMxfOpAtomReader.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/MxfLabels.h"
#include "MediaTestFiles.h"
#include "ObjectReferences.h"
#include "Result.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;
using MediaTest::TempFolder;

namespace {

std::string AtomMd5(const std::vector<unsigned char>& bytes) {
    uint8_t digest[16];
    av_md5_sum(digest, bytes.data(), static_cast<int>(bytes.size()));
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

template <typename Sample> RObject<Sample> WithBytes(Sample* made, const std::vector<unsigned char>& bytes) {
    RObject<Sample> sample(made);
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    EXPECT_EQ(sample->SetDataReference(reference), 0);
    return sample;
}

RObject<CVideoProperties> AtomVideo(const char* format) {
    RObject<CVideoProperties> v(new CVideoProperties());
    EXPECT_EQ(v->SetFormat(FourString::ToFour(format)), 0);
    EXPECT_EQ(v->SetWidth(720), 0);
    EXPECT_EQ(v->SetHeight(576), 0);
    EXPECT_EQ(v->SetTimeScale(25), 0);
    EXPECT_EQ(v->SetFrameDuration(1), 0);
    EXPECT_EQ(v->SetFieldOrder(3), 0);
    return v;
}

RObject<CAudioProperties> AtomAudio(const char* format) {
    RObject<CAudioProperties> a(new CAudioProperties());
    EXPECT_EQ(a->SetFormat(FourString::ToFour(format)), 0);
    EXPECT_EQ(a->SetSampleRate(48000), 0);
    EXPECT_EQ(a->SetChannels(2), 0);
    EXPECT_EQ(a->SetBitsPerSample(16), 0);
    return a;
}

RObject<CMxfOpAtomContainerWriter> AtomWriter(const TempFolder& folder, const char* name) {
    RObject<CMxfOpAtomContainerWriter> writer(new CMxfOpAtomContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    EXPECT_EQ(writer->SetContext(context), 0);
    if (name != nullptr) {
        RObject<CString> base(new CString(name));
        writer->SetName(base);
    }
    return writer;
}

bool Exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

RObject<CStream> OpenRead(const std::string& path) {
    CStream* opened = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0) << path;
    return RObject<CStream>(opened);
}

} // namespace

TEST(MxfOpAtomContainerWriter, OneFilePerTrackReadByEveryPeer) {
    TempFolder folder("mxfatomcw");
    const std::string dv = folder.Path("source.dv");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -frames:v 10 -pix_fmt yuv420p "
               "-c:v dvvideo -an -f dv '" +
               dv + "'");
    const std::vector<unsigned char> stream = MediaTest::ReadFile(dv);
    ASSERT_EQ(stream.size(), 10u * 144000);

    RObject<CMxfOpAtomContainerWriter> writer(AtomWriter(folder, "clip"));
    EXPECT_STREQ(writer->GetDefaultExtension(), "mxf");
    ASSERT_EQ(writer->AddVideoMedia(AtomVideo("dvcp")), 0);
    EXPECT_EQ(writer->AddVideoMedia(AtomVideo("dvcp")), RESULT_ARRAY_FULL);
    ASSERT_EQ(writer->AddAudioMedia(AtomAudio("sowt")), 0);
    ASSERT_EQ(writer->AddAudioMedia(AtomAudio("twos")), 0);
    EXPECT_EQ(writer->WriteVideoSample(0, nullptr), RESULT_BAD_ORDER_ERROR); // nothing begun yet
    ASSERT_EQ(writer->BeginIndex(), 0);
    EXPECT_EQ(writer->AddAudioMedia(AtomAudio("sowt")), RESULT_BAD_ORDER_ERROR); // tracks are fixed now
    EXPECT_TRUE(writer->IsVideoReady(0));
    EXPECT_TRUE(writer->WaitForMedia(0));

    std::vector<unsigned char> little, big, bigAsLittle;
    for (int i = 0; i < 10; ++i) {
        const std::vector<unsigned char> frame(stream.begin() + i * 144000,
                                               stream.begin() + (i + 1) * 144000);
        ASSERT_EQ(writer->WriteVideoSample(0, WithBytes(new CVideoSample(0, 1, 0), frame)), 0);
        std::vector<unsigned char> pcm(1920 * 4);
        for (size_t k = 0; k < pcm.size(); ++k)
            pcm[k] = static_cast<unsigned char>((k * 7 + i * 13) >> 1);
        little.insert(little.end(), pcm.begin(), pcm.end());
        big.insert(big.end(), pcm.begin(), pcm.end());
        for (size_t k = 0; k < pcm.size(); k += 2) {
            bigAsLittle.push_back(pcm[k + 1]);
            bigAsLittle.push_back(pcm[k]);
        }
        ASSERT_EQ(writer->WriteAudioSample(0, WithBytes(new CAudioSample(1920, 1), pcm)), 0);
        ASSERT_EQ(writer->WriteAudioSample(1, WithBytes(new CAudioSample(1920, 1), pcm)), 0);
    }
    EXPECT_EQ(writer->WriteVideoSample(0, nullptr), 0); // nothing written
    EXPECT_EQ(writer->WriteVideoSample(1, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->WriteAudioSample(2, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(writer->EndIndex(), 0);
    // The files are closed: nothing more is written into them.
    EXPECT_EQ(writer->WriteVideoSample(0, WithBytes(new CVideoSample(0, 1, 0), stream)),
              RESULT_BAD_ORDER_ERROR);

    const std::string video = folder.Path("clip.mxf"), first = folder.Path("clipA00.mxf"),
                      second = folder.Path("clipA01.mxf");
    ASSERT_TRUE(Exists(video) && Exists(first) && Exists(second));
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                         video + "'")
                  .rfind("dvvideo,720,576", 0),
              0u);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + video + "' -map 0:v -f null -"), "");
    EXPECT_EQ(
        RunCommand(
            "ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of "
            "csv=p=0 '" +
            video + "'"),
        "10\n");
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + first + "' -map 0:a -f md5 -"),
              "MD5=" + AtomMd5(little) + "\n");
    // Big-endian input is stored as AES3's little-endian PCM.
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + second + "' -map 0:a -f md5 -"),
              "MD5=" + AtomMd5(bigAsLittle) + "\n");
    // A 25 fps time code counts without dropped frames.
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries format_tags=timecode -of csv=p=0 '" + video + "'"),
              "00:00:00:00\n");
    for (const std::string& path : {video, first}) {
        const std::string info = RunCommand("mediainfo --Output=JSON '" + path + "'");
        EXPECT_NE(info.find("OP-Atom"), std::string::npos) << info;
    }

    // Our OP-Atom reader gathers the three files into one recording.
    RObject<CMxfOpAtomReaderPackage> package(new CMxfOpAtomReaderPackage());
    for (const std::string& path : {video, first, second})
        ASSERT_EQ(package->Read(OpenRead(path)), 0) << path;
    RObject<CMxfOpAtomPictureReader> picture(package->GetPictureTrack());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetDuration(), 10);
    // IEC DV of 625 lines, clip wrapped, under its own label.
    EXPECT_EQ(picture->GetEssenceContainer(), MXF_GC_IEC_DV_25_625_CLIP_ESSENCE_CONTAINER);
    RObject<CMxfOpAtomSoundReader> sound(package->GetSoundTrack(1));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetDuration(), 19200);
    // The header partition pack was completed with the footer's place.
    CMxfPartition* read = nullptr;
    ASSERT_GE(MxfReadPartition(OpenRead(video), 0, read), 0);
    RObject<CMxfPartition> header(read);
    EXPECT_GT(header->GetFooterPartition(), 0);
}

TEST(MxfOpAtomContainerWriter, RefusedFormatsAndAudioOnlyRecordings) {
    TempFolder folder("mxfatomcw");
    struct Case {
        const char* video;
        const char* audio;
        int result;
    } cases[] = {
        {"dv  ", nullptr, RESULT_NOT_SUPPORTED}, // the table is matched exactly
        {"mx5p", "lpcm", RESULT_NOT_SUPPORTED},
        {nullptr, "in24", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video != nullptr ? c.video : c.audio);
        TempFolder own("mxfatomcw");
        RObject<CMxfOpAtomContainerWriter> writer(AtomWriter(own, "take"));
        if (c.video != nullptr) {
            ASSERT_EQ(writer->AddVideoMedia(AtomVideo(c.video)), 0);
        }
        if (c.audio != nullptr) {
            ASSERT_EQ(writer->AddAudioMedia(AtomAudio(c.audio)), 0);
        }
        EXPECT_EQ(writer->BeginIndex(), c.result);
        if (c.result < 0) {
            EXPECT_FALSE(Exists(own.Path("take.mxf")));
            continue;
        }
        EXPECT_FALSE(writer->IsVideoReady(0));
        ASSERT_EQ(writer->EndIndex(), 0);
        EXPECT_FALSE(Exists(own.Path("take.mxf")));
        EXPECT_TRUE(Exists(own.Path("takeA00.mxf")));
    }
    // Without a name there is no file to open.
    RObject<CMxfOpAtomContainerWriter> unnamed(AtomWriter(folder, nullptr));
    ASSERT_EQ(unnamed->AddAudioMedia(AtomAudio("sowt")), 0);
    EXPECT_EQ(unnamed->BeginIndex(), RESULT_ARGUMENT_NULL);

    ASSERT_GE(ContainerWriterInventory::AddMxfOpAtomContainerWriter("Mxf Op Atom Container Writer"), 0);
    RObject<CContainerWriter> made(CContainerWriterInventory::Create(FourCharCode("atom")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), FourCharCode("atom"));
}
