// The OP1a container writer: files written from queued samples in each
// layout, as ffprobe, mediainfo and our readers see them, and the input it
// refuses.
#include "CBufferedStream.h"
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "FourString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Mxf/CMxfOp1aContainerWriter.h"
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/PropertyKeys.h"
#include "MxfEssenceTestSupport.h"
#include "MxfReadTestSupport.h"
#include "MxfWriterTestSupport.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;
using namespace MxfWriterTest;
using MediaTest::RunCommand;
using MediaTest::TempFolder;
using MxfEssenceTest::Log;

namespace {

RObject<CMxfOp1aContainerWriter> NewWriter(const TempFolder& folder, const char* name) {
    RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    EXPECT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString(name));
    writer->SetName(base);
    return writer;
}

// More than the fill, footer partition and index of a short file take.
constexpr int64_t kEndPartitionsRoom = 64 * 1024;

// A file kept in memory that notes each request to hand a range of it to the
// device, with how many bytes had reached it then, and answers with reply.
class CWriteBehindRecorder : public CMemoryStream {
public:
    struct Request {
        int64_t offset;
        int64_t length;
        int64_t held;
    };

    explicit CWriteBehindRecorder(int reply) : reply(reply) {}

    int Control(uint32_t code, int size, unsigned char* data) override {
        if (code != CFileDescriptorStream::ControlWriteBehind)
            return CMemoryStream::Control(code, size, data);
        int64_t range[2] = {-1, -1};
        if (size == static_cast<int>(sizeof range) && data != nullptr) memcpy(range, data, sizeof range);
        requests.push_back({range[0], range[1], GetLength()});
        return reply;
    }

    const int reply;
    std::vector<Request> requests;
};

// A file in memory on a device that holds `capacity` bytes: a write that reaches past them
// stores what fits, and one at the end is refused as a full disk is.
class CFullDevice : public CMemoryStream {
public:
    explicit CFullDevice(int64_t capacity) : capacity(capacity) {}

    using CMemoryStream::Write;
    int Write(const unsigned char* data, int count) override {
        const int64_t room = capacity - GetPosition();
        if (count > 0 && room <= 0) return RESULT_DISK_FULL;
        return CMemoryStream::Write(data, static_cast<int>(std::min<int64_t>(count, room)));
    }

    const int64_t capacity;
};

// A device that, once armed, holds the next write until the test opens it
// and then fails it as full.
class CGatedDevice : public CMemoryStream {
public:
    using CMemoryStream::Write;
    int Write(const unsigned char* data, int count) override {
        std::unique_lock<std::mutex> lock(gate);
        if (!armed) return CMemoryStream::Write(data, count);
        held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        return RESULT_DISK_FULL;
    }
    void Arm() {
        std::lock_guard<std::mutex> lock(gate);
        armed = true;
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(gate);
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return held; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex gate;
    std::condition_variable changed;
    bool armed = false, held = false, open = false;
};

} // namespace

TEST(MxfOp1aContainerWriter, D10WithPcmInOneHeaderPartitionIsReadByEveryPeer) {
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 10);
    ASSERT_EQ(pictures.size(), 10u);
    RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "d10"));
    ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    EXPECT_EQ(writer->GetPartitionStrategy(), 6);
    std::vector<unsigned char> pcm;
    Feed(writer, pictures, 1, 1920, &pcm);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("d10.mxf");
    const std::string video = Probe("stream=codec_name,width,height,r_frame_rate -select_streams v", path);
    EXPECT_EQ(video.rfind("mpeg2video,720,608,25/1", 0), 0u) << video;
    EXPECT_EQ(
        Probe("stream=codec_name,sample_rate,channels -select_streams a", path).rfind("pcm_s16le,48000,2", 0),
        0u);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -f md5 -"), "MD5=" + Md5Of(pcm) + "\n");
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -f null -"), "");
    const std::string duration = Probe("format=duration", path);
    EXPECT_EQ(duration.rfind("0.4", 0), 0u) << duration;
    const std::string info = RunCommand("mediainfo --Output=JSON '" + path + "'");
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
    EXPECT_NE(info.find("\"Frame\""), std::string::npos) << info;

    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_EQ(reader->GetDuration(), 10);
    EXPECT_EQ(reader->GetEditRate().numerator, 25);
    EXPECT_NE(reader->GetPictureTrack().descriptor, nullptr);
    EXPECT_EQ(reader->GetSoundTrackCount(), 1);
    // Layout 6 writes no random index pack.
    EXPECT_TRUE(Partitions(path).offsets.empty());
}

TEST(MxfOp1aContainerWriter, LongGopPartitionsBreakAtTheFirstIntraPictureAfterTheDuration) {
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> pictures =
        Encode(folder, "size=320x240:rate=25 -c:v mpeg2video -g 12 -bf 2", 60);
    ASSERT_EQ(pictures.size(), 60u);
    RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "gop"));
    ASSERT_EQ(writer->AddVideoMedia(Video("mp2v", 320, 240, 25, 1, 1)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    ASSERT_EQ(SetInt(writer, ContainerWriterProperty::MxfOp1aPartitionDuration, 1), 0);
    RObject<CString> start(new CString("10:00:00:00"));
    ASSERT_EQ(writer->SetProperty(ContainerProperty::TimeCode, start->GetLength(),
                                  reinterpret_cast<const unsigned char*>(start->GetChars())),
              0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    EXPECT_EQ(writer->GetPartitionStrategy(), 376);
    Feed(writer, pictures, 1, 1920, nullptr);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("gop.mxf");
    // Header; essence of frames 0-35 (the first I picture at or after frame
    // 25 is 36); the index of those; the essence of 36-59; the footer with
    // the last index.
    const Layout layout = Partitions(path);
    ASSERT_EQ(layout.offsets.size(), 5u);
    const uint32_t bodies[] = {0, 2, 0, 2, 0};
    const uint32_t indexes[] = {0, 0, 1, 0, 1};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(layout.bodies[i], bodies[i]) << i;
        EXPECT_EQ(layout.indexes[i], indexes[i]) << i;
    }
    const std::string packets =
        RunCommand("ffprobe -v error -select_streams v -show_data_hash MD5 -show_entries "
                   "packet=size,data_hash -of csv=p=0 '" +
                   path + "'");
    std::string expected;
    for (const Mpeg2Picture& p : pictures)
        expected += std::to_string(p.bytes.size()) + ",MD5:" + Md5Of(p.bytes) + "\n";
    EXPECT_EQ(packets, expected);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");
    const std::string timecode = Probe("format_tags=timecode", path);
    EXPECT_EQ(timecode, "10:00:00:00\n");
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_EQ(reader->GetDuration(), 60);
    const std::string info = RunCommand("mediainfo --Output=JSON '" + path + "'");
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
}

TEST(MxfOp1aContainerWriter, NtscAudioCadenceDropFrameTimeCodeAndADryAudioQueue) {
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> pictures =
        Encode(folder, "size=320x240:rate=30000/1001 -c:v mpeg2video -g 1", 10);
    ASSERT_EQ(pictures.size(), 10u);
    RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "ntsc"));
    ASSERT_EQ(writer->AddVideoMedia(Video("mp2v", 320, 240, 30000, 1001, 1)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    const char* code = "10:00:00;00";
    ASSERT_EQ(writer->SetProperty(ContainerProperty::TimeCode, static_cast<int>(strlen(code)),
                                  reinterpret_cast<const unsigned char*>(code)),
              0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // Audio for five frames only: the other five get silence.
    std::vector<unsigned char> pcm = Tone(8008, 2, 0);
    ASSERT_EQ(writer->WriteAudioSample(0, Pcm(pcm, 8008)), 0);
    ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
    for (const Mpeg2Picture& p : pictures)
        ASSERT_EQ(writer->WriteVideoSample(0, Picture(p.bytes, p.type)), 0);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("ntsc.mxf");
    const std::string sizes =
        RunCommand("ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 '" + path + "'");
    EXPECT_EQ(sizes, "6404\n6408\n6404\n6408\n6408\n6404\n6408\n6404\n6408\n6408\n");
    pcm.resize(pcm.size() + 8008 * 4, 0);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -f md5 -"), "MD5=" + Md5Of(pcm) + "\n");
    EXPECT_EQ(Probe("format_tags=timecode", path), "10:00:00;00\n");
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_TRUE(reader->GetStartingTimeCode().IsDropFrame());
    EXPECT_EQ(reader->GetEditRate().numerator, 30000);
}

TEST(MxfOp1aContainerWriter, SoundElementsTakeQueuedSamplesOfAnySizeWhole) {
    TempFolder folder("mxfop1asound");
    const std::vector<Mpeg2Picture> pictures =
        Encode(folder, "size=320x240:rate=25 -c:v mpeg2video -g 1", 10);
    ASSERT_EQ(pictures.size(), 10u);
    // Ten frames at 25 a second take 1920 sound frames each.
    const struct Case {
        const char* name;
        std::vector<std::pair<int, int>> samples; // duration, frames of bytes held
        bool ends;                                // the queue ends after them
    } cases[] = {
        {"one sample per element", {{1920, 1920}}, false},
        {"three elements in one sample", {{5760, 5760}}, false},
        {"samples that cross elements", {{700, 700}, {2500, 2500}, {1920, 1920}, {3000, 3000}}, false},
        {"a sample holding less than its duration", {{1920, 1000}, {1920, 1920}}, false},
        {"a queue that runs dry inside an element", {{1920, 1920}, {2400, 2400}}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "sound"));
        ASSERT_EQ(writer->AddVideoMedia(Video("mp2v", 320, 240, 25, 1, 1)), 0);
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        std::vector<unsigned char> expected;
        int start = 0;
        // The pattern repeats until it covers the ten frames, unless the queue ends.
        while (expected.size() < 19200u * 4) {
            for (const auto& [duration, held] : test.samples) {
                const std::vector<unsigned char> pcm = Tone(held, 2, start);
                start += held;
                expected.insert(expected.end(), pcm.begin(), pcm.end());
                ASSERT_EQ(writer->WriteAudioSample(0, Pcm(pcm, duration)), 0);
            }
            if (test.ends) break;
        }
        ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
        for (const Mpeg2Picture& p : pictures)
            ASSERT_EQ(writer->WriteVideoSample(0, Picture(p.bytes, p.type)), 0);
        ASSERT_EQ(writer->EndIndex(), 0);
        expected.resize(19200u * 4, 0);
        const std::string path = folder.Path("sound.mxf");
        EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -f md5 -"),
                  "MD5=" + Md5Of(expected) + "\n");
    }
}

TEST(MxfOp1aContainerWriter, AnIndexPartitionBeforeTheEssenceIsFilledInPlace) {
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 5);
    RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "index"));
    ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    ASSERT_EQ(SetInt(writer, ContainerWriterProperty::MxfOp1aPartitionStrategy, 313), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    Feed(writer, pictures, 1, 1920, nullptr);
    ASSERT_EQ(writer->EndIndex(), 0);
    const std::string path = folder.Path("index.mxf");
    const Layout layout = Partitions(path);
    ASSERT_EQ(layout.offsets.size(), 4u);
    EXPECT_EQ(layout.bodies[1], 0u);
    EXPECT_EQ(layout.indexes[1], 1u);
    EXPECT_EQ(layout.bodies[2], 2u);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");
    EXPECT_EQ(ReadBack(path)->GetDuration(), 5);
}

TEST(MxfOp1aContainerWriter, EssenceGoesToTheDeviceWhileRecordingOnceItHasLeftTheBuffers) {
    TempFolder folder("mxfop1acw");
    // Intra pictures, so that they can be sent three times over: about 12 MB,
    // past the first step of the requests.
    const std::vector<Mpeg2Picture> encoded = Encode(folder, kD10, 16);
    ASSERT_EQ(encoded.size(), 16u);
    std::vector<Mpeg2Picture> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.insert(pictures.end(), encoded.begin(), encoded.end());
    const struct Case {
        const char* name;
        int reply;
        // A stream that cannot take the request is asked once; one that failed it is asked again.
        bool askedOnce;
    } cases[] = {
        {"taken", RESULT_OK, false},
        {"not supported", RESULT_NOT_SUPPORTED, true},
        {"failed", RESULT_IO_ERROR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CWriteBehindRecorder> file(new CWriteBehindRecorder(c.reply));
        RObject<CBufferedStream> buffered(new CBufferedStream(file, 16384, 16));
        RObject<CContainerStreamContext> context(new CContainerStreamContext(buffered));
        RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
        ASSERT_EQ(writer->SetContext(context), 0);
        RObject<CString> name(new CString("behind"));
        writer->SetName(name);
        ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        Feed(writer, pictures, 1, 1920, nullptr);
        ASSERT_EQ(writer->EndIndex(), 0);

        const std::vector<CWriteBehindRecorder::Request>& requests = file->requests;
        const int64_t length = file->GetLength();
        ASSERT_GT(length, 10 << 20);
        ASSERT_FALSE(requests.empty());
        if (c.askedOnce) {
            EXPECT_EQ(requests.size(), 1u);
        } else {
            // Some while the packages were being written, the rest after the last.
            EXPECT_GE(requests.size(), 2u);
        }
        int64_t next = 0;
        for (const CWriteBehindRecorder::Request& r : requests) {
            // One range after the other from the start, each of bytes the file held
            // already: never what the buffers have not written back.
            EXPECT_EQ(r.offset, next);
            EXPECT_GT(r.length, 0);
            EXPECT_LE(r.offset + r.length, r.held);
            next = r.offset + r.length;
        }
        // Most of the essence went while the packages were being written, and the
        // rest once the last one was: only the end partitions are left to the sync.
        if (!c.askedOnce) {
            EXPECT_GT(next, length / 2);
            EXPECT_GT(next, length - kEndPartitionsRoom) << "left to the sync: " << length - next;
        }

        RObject<CByteArray> bytes(file->ToByteArray());
        RObject<CMemoryStream> in(new CMemoryStream(bytes));
        RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
        ASSERT_EQ(reader->ReadHeaderMetadata(in), 0);
        EXPECT_EQ(reader->GetDuration(), 48);
    }
}

// The write thread reads the queued samples locked; once the file is written no sample stays
// locked, and another thread can lock each again: the pictures, and sound samples that fill one
// content package or span several, in the element's own coding or read into it.
TEST(MxfOp1aContainerWriter, NoSampleStaysLockedOnceTheFileIsWritten) {
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> d10 = Encode(folder, kD10, 6);
    const std::vector<Mpeg2Picture> gop =
        Encode(folder, "size=320x240:rate=25 -c:v mpeg2video -g 12 -bf 2", 6);
    ASSERT_EQ(d10.size(), 6u);
    ASSERT_EQ(gop.size(), 6u);
    const struct Case {
        const char* video; // D10 pictures are padded to their frame size, long-GOP ones kept as they are
        const char* format;
        int framesPerSample;
    } cases[] = {
        {"mx5p", "sowt", 1920}, {"mx5p", "sowt", 4800}, {"mx5p", "twos", 1920}, {"mp2v", "sowt", 1920}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.video) + " " + c.format + " " + std::to_string(c.framesPerSample));
        const bool isD10 = std::strcmp(c.video, "mx5p") == 0;
        const std::vector<Mpeg2Picture>& pictures = isD10 ? d10 : gop;
        RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "locked"));
        ASSERT_EQ(writer->AddVideoMedia(isD10 ? Video("mx5p", 720, 608, 25, 1, 2)
                                              : Video("mp2v", 320, 240, 25, 1, 1)),
                  0);
        ASSERT_EQ(writer->AddAudioMedia(Audio(c.format, 2)), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        std::vector<RObject<CBufferDataReference>> references;
        const int frames = 1920 * static_cast<int>(pictures.size());
        for (int at = 0; at < frames; at += c.framesPerSample) {
            RObject<CAudioSample> sample(new CAudioSample(c.framesPerSample, 1));
            const std::vector<unsigned char> block = Tone(c.framesPerSample, 2, at);
            RObject<CByteArray> array(new CByteArray(block.data(), static_cast<int>(block.size())));
            RObject<CBufferDataReference> reference(new CBufferDataReference(array));
            ASSERT_EQ(sample->SetDataReference(reference), 0);
            references.push_back(reference);
            ASSERT_EQ(writer->WriteAudioSample(0, sample), 0);
        }
        const size_t sounds = references.size();
        for (const Mpeg2Picture& p : pictures) {
            RObject<CVideoSample> picture(new CVideoSample(p.type, 1, 0));
            RObject<CByteArray> array(new CByteArray(p.bytes.data(), static_cast<int>(p.bytes.size())));
            RObject<CBufferDataReference> reference(new CBufferDataReference(array));
            ASSERT_EQ(picture->SetDataReference(reference), 0);
            references.push_back(reference);
            ASSERT_EQ(writer->WriteVideoSample(0, picture), 0);
        }
        ASSERT_EQ(writer->EndIndex(), 0);
        EXPECT_EQ(ReadBack(folder.Path("locked.mxf"))->GetDuration(), 6);
        for (size_t i = 0; i < references.size(); ++i) {
            const std::string which =
                i < sounds ? "sound sample " + std::to_string(i) : "picture " + std::to_string(i - sounds);
            EXPECT_FALSE(references[i]->IsLocked()) << which;
            const bool entered = references[i]->TryEnter();
            EXPECT_TRUE(entered) << which << " is still held by the write thread";
            if (entered) references[i]->Exit();
        }
    }
}

// A device that fills up is a failed recording wherever the bytes meet its end: while the
// packages are written, when the last of the essence leaves the stream's buffers, or in the
// end partitions and the rewritten header; a device with room for the file takes it whole.
TEST(MxfOp1aContainerWriter, AFullDeviceFailsTheRecordingWhereverItFills) {
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 12);
    ASSERT_EQ(pictures.size(), 12u);
    // EndIndex's result (or a sample's refusal) and the file's length.
    auto record = [&](int64_t capacity, int64_t& length) {
        RObject<CFullDevice> file(new CFullDevice(capacity));
        RObject<CBufferedStream> buffered(new CBufferedStream(file, 16384, 16));
        RObject<CContainerStreamContext> context(new CContainerStreamContext(buffered));
        RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
        EXPECT_EQ(writer->SetContext(context), 0);
        RObject<CString> name(new CString("full"));
        writer->SetName(name);
        EXPECT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
        EXPECT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
        EXPECT_EQ(writer->BeginIndex(), 0);
        int result = 0;
        int delivered = 0;
        for (const Mpeg2Picture& p : pictures) {
            if (result >= 0) result = writer->WriteAudioSample(0, Pcm(Tone(1920, 2, delivered), 1920));
            if (result >= 0) result = writer->WriteVideoSample(0, Picture(p.bytes, p.type));
            delivered += 1920;
        }
        // Once the last package is written the write thread stops; the client then ends the file.
        const int ended = writer->EndIndex();
        length = file->GetLength();
        return result < 0 ? result : ended;
    };
    int64_t length = 0;
    ASSERT_EQ(record(int64_t{1} << 40, length), 0);
    ASSERT_GT(length, 64 * 1024);
    const struct Case {
        const char* where;
        int64_t capacity;
    } cases[] = {
        {"in the packages", length / 2},
        {"in the last essence", length - kEndPartitionsRoom},
        {"in the end partitions", length - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        int64_t written = 0;
        EXPECT_LT(record(c.capacity, written), 0) << "a file cut at " << c.capacity << " of " << length;
        EXPECT_LE(written, c.capacity);
    }
    int64_t whole = 0;
    EXPECT_EQ(record(length, whole), 0);
    EXPECT_EQ(whole, length);
}

TEST(MxfOp1aContainerWriter, AnAncDataTrackTravelsInEveryContentPackage) {
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 3);
    RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "anc"));
    ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    ASSERT_EQ(writer->SetFourProperty(ContainerProperty::MxfDataContainer, FourCharCode("ANC ")), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    Feed(writer, pictures, 0, 1920, nullptr);
    ASSERT_EQ(writer->EndIndex(), 0);
    const std::string path = folder.Path("anc.mxf");
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_NE(reader->GetDataTrack().descriptor, nullptr);
    EXPECT_EQ(reader->GetDuration(), 3);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -f null -"), "");
    // The data track comes before the picture track.
    const std::string types = Probe("stream=codec_type", path);
    EXPECT_EQ(types.rfind("data\nvideo", 0), 0u) << types;
}

TEST(MxfOp1aContainerWriter, AnIndexThatOutgrowsItsRoomIsRefusedNotWrittenOverTheEssence) {
    // Variable-size pictures with the index partition before the essence and
    // no partition duration: nothing was reserved for the entries.
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> pictures =
        Encode(folder, "size=320x240:rate=25 -c:v mpeg2video -g 6", 60);
    // The console is replaced before the write thread starts, which logs as well.
    Log log;
    RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "grown"));
    ASSERT_EQ(writer->AddVideoMedia(Video("mp2v", 320, 240, 25, 1, 1)), 0);
    ASSERT_EQ(SetInt(writer, ContainerWriterProperty::MxfOp1aPartitionStrategy, 313), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    Feed(writer, pictures, 0, 1920, nullptr);
    EXPECT_EQ(writer->EndIndex(), RESULT_ERROR);
    EXPECT_TRUE(log.Has("CMxfWriter::AddIndexTable: insufficient space reserved for index table"))
        << log.Text();
}

TEST(MxfOp1aContainerWriter, RefusedSettingsMediaAndSamples) {
    TempFolder folder("mxfop1acw");
    RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "refused"));
    EXPECT_STREQ(writer->GetDefaultExtension(), "mxf");
    const unsigned char two[2] = {1, 0};
    EXPECT_EQ(writer->SetProperty(ContainerWriterProperty::MxfOp1aPartitionStrategy, 2, two), RESULT_ERROR);
    EXPECT_EQ(SetInt(writer, ContainerWriterProperty::MxfOp1aPartitionDuration, -1),
              RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(SetInt(writer, ContainerWriterProperty::MxfOp1aPartitionStrategy, 120), 0);
    int32_t read = 0;
    EXPECT_EQ(writer->GetProperty(ContainerWriterProperty::MxfOp1aPartitionStrategy, 4,
                                  reinterpret_cast<unsigned char*>(&read)),
              4);
    EXPECT_EQ(read, 120);
    {
        Log log;
        EXPECT_EQ(writer->BeginIndex(), RESULT_NOT_SUPPORTED);
        EXPECT_TRUE(log.Has("CMxfOp1aContainerWriter::BeginIndex: video media is required"));
    }
    EXPECT_EQ(writer->EndIndex(), 0); // nothing was begun: nothing written

    struct Case {
        const char* video;
        const char* audio;
        int32_t strategy;
        int fieldOrder;
        const char* logged;
    } cases[] = {
        {"jpeg", "sowt", 0, 1, "unsupported video format 'jpeg'"},
        {"mp2v", "aac ", 0, 1, "unsupported audio format"},
        {"mp2v", "sowt", 7, 1, "CMxfOp1aContainerWriter::BeginPartitions: unsupported partition strategy"},
        {"mp2v", "sowt", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        RObject<CMxfOp1aContainerWriter> w(NewWriter(folder, "case"));
        ASSERT_EQ(w->AddVideoMedia(Video(c.video, 320, 240, 25, 1, c.fieldOrder)), 0);
        EXPECT_EQ(w->AddVideoMedia(Video(c.video, 320, 240, 25, 1, 1)), RESULT_ARRAY_FULL);
        ASSERT_EQ(w->AddAudioMedia(Audio(c.audio, 2)), 0);
        if (c.strategy != 0) {
            ASSERT_EQ(SetInt(w, ContainerWriterProperty::MxfOp1aPartitionStrategy, c.strategy), 0);
        }
        Log log;
        EXPECT_EQ(w->BeginIndex(), RESULT_NOT_SUPPORTED);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Has(c.logged)) << log.Text();
        }
    }

    // A picture larger than the D-10 frame ends the write thread; EndIndex
    // reports the failure instead of a file.
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 2);
    RObject<CMxfOp1aContainerWriter> big(NewWriter(folder, "big"));
    ASSERT_EQ(big->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    ASSERT_EQ(big->BeginIndex(), 0);
    EXPECT_EQ(big->AddAudioMedia(Audio("sowt", 2)), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(big->WriteVideoSample(1, Picture(pictures[0].bytes, 0)), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(big->WriteAudioSample(0, Pcm(Tone(4, 2, 0), 4)), RESULT_ARGUMENT_OUT_OF_RANGE);
    std::vector<unsigned char> oversized(300000, 0);
    std::copy(pictures[0].bytes.begin(), pictures[0].bytes.end(), oversized.begin());
    ASSERT_EQ(big->WriteVideoSample(0, Picture(oversized, 0)), 0);
    EXPECT_LT(big->EndIndex(), 0);
    // Writing after the end is refused.
    EXPECT_LT(big->WriteVideoSample(0, Picture(pictures[1].bytes, 0)), 0);
}

// A write thread that fails tells the client at its next sample, and again
// at EndIndex: the samples after it are refused with the same failure.
TEST(MxfOp1aContainerWriter, AFailedWriteThreadRefusesTheNextSamples) {
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 2);
    RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, "failed"));
    ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // Larger than the D-10 frame: the write thread ends on it.
    std::vector<unsigned char> oversized(300000, 0);
    std::copy(pictures[0].bytes.begin(), pictures[0].bytes.end(), oversized.begin());
    ASSERT_EQ(writer->WriteAudioSample(0, Pcm(Tone(1920, 2, 0), 1920)), 0);
    ASSERT_EQ(writer->WriteVideoSample(0, Picture(oversized, 0)), 0);
    // The thread's end shows as the writer no longer being ready.
    {
        CObject::CAutoLock lock(writer);
        for (int waited = 0; writer->IsReady() && waited < 600; ++waited)
            writer->Wait(100);
    }
    ASSERT_FALSE(writer->IsReady());
    const int failure = writer->WriteVideoSample(0, Picture(pictures[1].bytes, 0));
    EXPECT_LT(failure, 0);
    EXPECT_EQ(writer->WriteAudioSample(0, Pcm(Tone(1920, 2, 0), 1920)), failure);
    EXPECT_EQ(writer->EndIndex(), failure);
}

// A write thread that fails while the client waits for room in a full queue
// tells that client its own failure, not a bare refusal of the sample.
TEST(MxfOp1aContainerWriter, AClientWaitingForRoomLearnsTheWriteThreadsFailure) {
    TempFolder folder("mxfop1acw");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 8);
    ASSERT_EQ(pictures.size(), 8u);
    RObject<CGatedDevice> file(new CGatedDevice());
    RObject<CContainerStreamContext> context(new CContainerStreamContext(file));
    RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
    ASSERT_EQ(writer->SetContext(context), 0);
    RObject<CString> name(new CString("gated"));
    writer->SetName(name);
    ASSERT_EQ(writer->SetQueueSize(2), 0);
    ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    file->Arm();
    int refused = 0;
    std::thread client([&] {
        int delivered = 0;
        for (const Mpeg2Picture& p : pictures) {
            int result = writer->WriteAudioSample(0, Pcm(Tone(1920, 2, delivered), 1920));
            if (result >= 0) result = writer->WriteVideoSample(0, Picture(p.bytes, p.type));
            delivered += 1920;
            if (result < 0) {
                refused = result;
                return;
            }
        }
    });
    // The write thread holds the first package at the device while the
    // client fills the queues behind it and waits for room.
    const bool held = file->WaitHeld();
    bool waiting = false;
    {
        CObject::CAutoLock lock(writer);
        for (int waited = 0; writer->GetBlockedProducers() == 0 && waited < 600; ++waited)
            writer->Wait(100);
        waiting = writer->GetBlockedProducers() > 0;
    }
    file->Open();
    client.join();
    ASSERT_TRUE(held);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(refused, RESULT_DISK_FULL);
    EXPECT_EQ(writer->EndIndex(), RESULT_DISK_FULL);
}

// Our JPEG 2000 files open again in our reader with the codestream's SIZ and
// COD (or the ones the properties bring) in their sub-descriptor, and ffmpeg
// copies and decodes the same pictures.
TEST(MxfOp1aContainerWriter, Jpeg2000PicturesReopenWithTheirSubDescriptor) {
    TempFolder folder("mxfop1aj2k");
    struct Case {
        const char* pixels;
        bool given;      // the properties carry a SIZ body of their own
        bool givenStyle; // and a COD body
    } cases[] = {
        {"yuv444p", false, false},
        {"gray", false, false}, // one component where the header first said three
        {"yuv444p", true, true},
        {"yuv444p", true, false}, // the COD still comes from the first codestream
    };
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.pixels) + (c.given ? "_given" : "") + (c.givenStyle ? "_style" : "");
        SCOPED_TRACE(name);
        const std::vector<std::vector<unsigned char>> codestreams = EncodeJpeg2000(folder, c.pixels, 5);
        ASSERT_EQ(codestreams.size(), 5u);
        std::vector<unsigned char> expected = SizeBody(codestreams[0]);
        ASSERT_GE(expected.size(), 38u);
        std::vector<unsigned char> expectedStyle = CodingStyleBody(codestreams[0]);
        ASSERT_GE(expectedStyle.size(), 10u);
        RObject<CVideoProperties> format = Video("mjp2", 320, 240, 25, 1, 1);
        if (c.givenStyle) {
            // A copy from another file: its COD says component-position order
            // with two quality layers, and it wins over the codestream's.
            std::vector<unsigned char> style = expectedStyle;
            style[1] = 4;
            style[3] = 2;
            RObject<CByteArray> styleBytes(new CByteArray(style.data(), static_cast<int>(style.size())));
            ASSERT_EQ(format->SetProperty(VideoProperty::Jpeg2000CodingStyle, styleBytes), 0);
            expectedStyle = style;
        }
        if (c.given) {
            // One tile over the whole picture instead of the codestream's 256 x 256.
            std::vector<unsigned char> body = expected;
            const unsigned char tile[8] = {0, 0, 0x01, 0x40, 0, 0, 0, 0xF0};
            std::memcpy(body.data() + 18, tile, sizeof tile);
            RObject<CByteArray> bytes(new CByteArray(body.data(), static_cast<int>(body.size())));
            RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes));
            ASSERT_EQ(format->AddExtension(extension), 0);
            expected = body;
        }
        RObject<CMxfOp1aContainerWriter> writer(NewWriter(folder, name.c_str()));
        ASSERT_EQ(writer->AddVideoMedia(format), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        std::vector<std::string> written;
        for (const std::vector<unsigned char>& codestream : codestreams) {
            written.push_back(Md5Of(codestream));
            ASSERT_EQ(writer->WriteVideoSample(0, Picture(codestream, 0)), 0);
        }
        ASSERT_EQ(writer->EndIndex(), 0);
        const std::string path = folder.Path(name + ".mxf");

        RObject<CMxfOp1aContainerReader> reader(new CMxfOp1aContainerReader());
        RObject<CString> named(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(named));
        ASSERT_EQ(reader->SetContext(context), 0);
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetFormat(), FourCharCode("mjp2"));
        EXPECT_EQ(video->GetWidth(), 320);
        EXPECT_EQ(video->GetHeight(), 240);
        RObject<CDecoderBufferProperties> size(video->GetExtension<CDecoderBufferProperties>());
        ASSERT_NE(size, nullptr);
        RObject<CByteArray> body(size->GetDecoderBuffer());
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(body->GetData(), body->GetData() + body->GetLength()), expected);
        RObject<CByteArray> style(video->GetProperty(VideoProperty::Jpeg2000CodingStyle));
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(style->GetData(), style->GetData() + style->GetLength()),
                  expectedStyle);
        // mediainfo names the item by its label and finds its length.
        const std::string details = RunCommand("mediainfo --Details=1 '" + path + "'");
        EXPECT_NE(
            details.find("Coding Style Default (" + std::to_string(4 + expectedStyle.size()) + " bytes)"),
            std::string::npos);
        const MxfReadTest::Tracks tracks = MxfReadTest::ReadAll(reader);
        EXPECT_EQ(reader->EndIndex(), 0);
        ASSERT_EQ(tracks.video.size(), written.size());
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(tracks.video[i].md5, written[i]) << "frame " << i;

        EXPECT_EQ(Probe("stream=codec_name,width,height,r_frame_rate -select_streams v", path),
                  "jpeg2000,320,240,25/1\n");
        EXPECT_EQ(MxfReadTest::FrameHashes(path, "v:0"), written);
        EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -f null -"), "");
    }
}

TEST(MxfOp1aContainerWriter, IsRegisteredUnderItsId) {
    ASSERT_GE(ContainerWriterInventory::AddMxfOp1aContainerWriter("Mxf Op1a Container Writer"), 0);
    RObject<CContainerWriter> writer(CContainerWriterInventory::Create(FourCharCode("op1a")));
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetType(), FourCharCode("op1a"));
}
