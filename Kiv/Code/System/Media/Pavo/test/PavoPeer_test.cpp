// Media ffmpeg makes, read with our QuickTime reader, written into Pavo files
// (straight through the container writer, and by the asset transcoder as an
// application does) and read back with the Pavo reader: the same samples,
// bytes, times and properties.
#include "Media/Pavo/CPavoContainerReader.h"
#include "Media/Pavo/CPavoContainerWriter.h"

#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "MediaTestFiles.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Asset/CAssetTranscoder.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/Asset/CAssetWriter.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace pavo_peer_test {

using Bytes = std::vector<unsigned char>;

struct Picture {
    Bytes bytes;
    double duration = 0, offset = 0;
    int type = 0;
};

struct Media {
    RObject<CVideoProperties> video;
    RObject<CAudioProperties> audio;
    std::vector<Picture> pictures;
    std::vector<Bytes> blocks;
    int64_t audioFrames = 0;
};

Bytes Loaded(CMemoryDataReference* memory) {
    if (memory == nullptr) return {};
    CLockedDataReference locked(memory);
    if (locked.GetData() == nullptr) return {};
    return Bytes(locked.GetData(), locked.GetData() + locked.GetLength());
}

// Every sample of the reader's first video and audio media, with its bytes.
// file: the reader's file, whose stored bytes the pictures are compared by
// (loaded pictures may come back parsed and framed otherwise).
Media ReadAll(CContainerReader* reader, std::vector<RObject<CVideoSample>>* keepVideo = nullptr,
              std::vector<RObject<CAudioSample>>* keepAudio = nullptr, const std::string& file = "") {
    const Bytes stored = file.empty() ? Bytes() : MediaTest::ReadFile(file);
    Media media;
    reader->SetQueueSize(8192);
    EXPECT_EQ(reader->BeginIndex(), 0);
    media.video = reader->GetVideoProperties(0);
    media.audio = reader->GetAudioProperties(0);
    const double scale = media.video != nullptr ? static_cast<double>(media.video->GetTimeScale()) : 1;
    for (;;) {
        CVideoSample* taken = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, taken), 0);
        RObject<CVideoSample> sample(taken);
        if (sample == nullptr) break;
        RObject<CMediaSampleDataReference> held(sample->GetDataReference());
        CMemoryDataReference* loaded = nullptr;
        EXPECT_EQ(
            reader->ReadVideoData(0, static_cast<CContainerDataReference*>(held.ObjectPointer()), loaded), 0);
        RObject<CMemoryDataReference> memory(loaded);
        auto* place = static_cast<CContainerDataReference*>(held.ObjectPointer());
        Bytes bytes = Loaded(memory);
        if (!file.empty() && place->GetPosition() + place->GetLength() <= static_cast<int64_t>(stored.size()))
            bytes.assign(stored.begin() + place->GetPosition(),
                         stored.begin() + place->GetPosition() + place->GetLength());
        media.pictures.push_back({bytes, sample->GetDuration() / scale,
                                  sample->GetCompositionOffset() / scale, sample->GetPictureType()});
        if (keepVideo != nullptr) {
            sample->SetDataReference(memory);
            keepVideo->push_back(sample);
        }
    }
    for (;;) {
        CAudioSample* taken = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(0, taken), 0);
        RObject<CAudioSample> sample(taken);
        if (sample == nullptr) break;
        RObject<CMediaSampleDataReference> held(sample->GetDataReference());
        CMemoryDataReference* loaded = nullptr;
        EXPECT_EQ(
            reader->ReadAudioData(0, static_cast<CContainerDataReference*>(held.ObjectPointer()), loaded), 0);
        RObject<CMemoryDataReference> memory(loaded);
        media.blocks.push_back(Loaded(memory));
        media.audioFrames += sample->GetDuration();
        if (keepAudio != nullptr) {
            sample->SetDataReference(memory);
            keepAudio->push_back(sample);
        }
    }
    EXPECT_EQ(reader->EndIndex(), 0);
    return media;
}

Bytes Joined(const std::vector<Bytes>& blocks) {
    Bytes all;
    for (const Bytes& block : blocks)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

// The first parameter set of the AVC configuration the properties carry,
// parsed or as the record's bytes.
Bytes FirstSet(CVideoProperties* video, bool sequence) {
    RObject<CMpeg4AvcProperties> avc(video->GetExtension<CMpeg4AvcProperties>());
    RObject<CMpeg4AvcDecoderConfiguration> configuration(avc != nullptr ? avc->GetDecoderConfiguration()
                                                                        : nullptr);
    if (configuration == nullptr) {
        RObject<CDecoderBufferProperties> buffer(video->GetExtension<CDecoderBufferProperties>());
        RObject<CByteArray> record(buffer != nullptr ? buffer->GetDecoderBuffer() : nullptr);
        if (record == nullptr) return {};
        configuration = new CMpeg4AvcDecoderConfiguration();
        if (configuration->Read(record) < 0) return {};
    }
    CByteArray* set = nullptr;
    const int result = sequence ? configuration->GetSequenceParameterSet(0, set)
                                : configuration->GetPictureParameterSet(0, set);
    RObject<CByteArray> held(set);
    if (result < 0 || held == nullptr) return {};
    return Bytes(held->GetData(), held->GetData() + held->length);
}

RObject<CContainerReader> OpenPavo(const std::string& path) {
    RObject<CContainerReader> reader(new CPavoContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

// What the Pavo file holds against what the source holds.
void ExpectSameMedia(const Media& source, const Media& copy) {
    ASSERT_NE(copy.video, nullptr);
    ASSERT_NE(copy.audio, nullptr);
    EXPECT_EQ(copy.video->GetFormat(), FourCharCode("avc1"));
    EXPECT_EQ(copy.video->GetWidth(), 320);
    EXPECT_EQ(copy.video->GetHeight(), 240);
    EXPECT_EQ(copy.video->GetTimeScale(), 25000);
    EXPECT_EQ(copy.video->GetFrameDuration(), 1000);
    EXPECT_EQ(FirstSet(copy.video, true), FirstSet(source.video, true));
    EXPECT_EQ(FirstSet(copy.video, false), FirstSet(source.video, false));
    EXPECT_FALSE(FirstSet(copy.video, true).empty());
    EXPECT_EQ(copy.audio->GetFormat(), source.audio->GetFormat());
    EXPECT_EQ(copy.audio->GetSampleRate(), 48000);
    EXPECT_EQ(copy.audio->GetChannels(), 2);
    EXPECT_EQ(copy.audio->GetBitsPerSample(), 16);
    EXPECT_EQ(copy.audio->GetBytesPerFrame(), 4);

    ASSERT_EQ(copy.pictures.size(), source.pictures.size());
    bool sawB = false;
    for (size_t i = 0; i < source.pictures.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copy.pictures[i].bytes, source.pictures[i].bytes);
        EXPECT_NEAR(copy.pictures[i].duration, source.pictures[i].duration, 1e-6);
        EXPECT_NEAR(copy.pictures[i].offset, source.pictures[i].offset, 1e-6);
        EXPECT_EQ(copy.pictures[i].type, source.pictures[i].type);
        sawB |= std::fabs(source.pictures[i].offset - source.pictures[0].offset) > 1e-6;
    }
    EXPECT_TRUE(sawB) << "the source reorders its pictures";
    EXPECT_EQ(Joined(copy.blocks), Joined(source.blocks));
    EXPECT_EQ(copy.audioFrames, source.audioFrames);
}

std::string PavoPeerFolder();

class PavoPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new MediaTest::TempFolder("pavo-peer");
        // Two seconds of H.264 with B pictures and 16-bit stereo PCM.
        MediaTest::RunCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:v libx264 -preset veryfast "
            "-bf 2 -g 12 -pix_fmt yuv420p -c:a pcm_s16le " +
            folder->Path("source.mov"));
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

public:
    static std::string Folder() { return folder->Path(""); }

protected:
    static MediaTest::TempFolder* folder;
};

MediaTest::TempFolder* PavoPeer::folder = nullptr;

std::string PavoPeerFolder() {
    return PavoPeer::Folder();
}

// The transcoder's reports: waits for 'done' or 'fail'.
class Reports {
public:
    static int Callback(void* user, uint32_t state, int64_t) {
        auto* self = static_cast<Reports*>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        if (state == CAssetTranscoder::StateFail) self->failed = true;
        if (state == CAssetTranscoder::StateDone) self->done = true;
        self->changed.notify_all();
        return 0;
    }
    bool WaitForEnd() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(60), [this] { return done || failed; });
    }
    bool Failed() {
        std::lock_guard<std::mutex> hold(lock);
        return failed;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool failed = false;
};

// The samples handed to a Pavo writer by one client thread, which gives it
// whatever the writer can take, as a player or capture loop does.
void CopyInto(const char* base, CVideoProperties* videoProperties, CAudioProperties* audioProperties,
              const std::vector<RObject<CVideoSample>>& pictures,
              const std::vector<RObject<CAudioSample>>& blocks) {
    RObject<CPavoContainerWriter> writer(new CPavoContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(PavoPeerFolder().c_str()));
    ASSERT_EQ(writer->SetContext(context), 0);
    RObject<CString> name(new CString(base));
    writer->SetName(name);
    ASSERT_EQ(writer->AddVideoMedia(videoProperties), 0);
    ASSERT_EQ(writer->AddAudioMedia(audioProperties), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    size_t video = 0;
    size_t audio = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (video <= pictures.size() || audio <= blocks.size()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        bool wrote = false;
        if (video <= pictures.size() && writer->IsVideoReady(0)) {
            ASSERT_EQ(writer->WriteVideoSample(0, video < pictures.size() ? pictures[video].ObjectPointer()
                                                                          : nullptr),
                      0);
            video++;
            wrote = true;
        }
        if (audio <= blocks.size() && writer->IsAudioReady(0)) {
            ASSERT_EQ(
                writer->WriteAudioSample(0, audio < blocks.size() ? blocks[audio].ObjectPointer() : nullptr),
                0);
            audio++;
            wrote = true;
        }
        if (!wrote) writer->WaitForMedia(100);
    }
    ASSERT_EQ(writer->EndIndex(), 0);
}

} // namespace pavo_peer_test

using namespace pavo_peer_test;

TEST_F(PavoPeer, SamplesCopiedThroughTheContainerWriterReadBackTheSame) {
    std::vector<RObject<CVideoSample>> pictures;
    std::vector<RObject<CAudioSample>> blocks;
    RObject<CContainerReader> mov(MediaTest::OpenFile(folder->Path("source.mov")));
    const Media source = ReadAll(mov, &pictures, &blocks);
    ASSERT_EQ(source.pictures.size(), 50u);
    ASSERT_NE(source.audio, nullptr);

    CopyInto("copy", source.video, source.audio, pictures, blocks);

    RObject<CContainerReader> pavo(OpenPavo(folder->Path("copy.pavo")));
    const Media copy = ReadAll(pavo, nullptr, nullptr, folder->Path("copy.pavo"));
    ExpectSameMedia(source, copy);
    EXPECT_EQ(copy.video->GetDuration(), 0) << "version 3 carries no durations";

    // Pavo to Pavo: the reader hands the pictures over parsed; they are stored framed as before.
    std::vector<RObject<CVideoSample>> again;
    std::vector<RObject<CAudioSample>> againBlocks;
    RObject<CContainerReader> first(OpenPavo(folder->Path("copy.pavo")));
    const Media read = ReadAll(first, &again, &againBlocks);
    CopyInto("second", read.video, read.audio, again, againBlocks);
    RObject<CContainerReader> second(OpenPavo(folder->Path("second.pavo")));
    ExpectSameMedia(source, ReadAll(second, nullptr, nullptr, folder->Path("second.pavo")));
}

TEST_F(PavoPeer, TheAssetTranscoderWritesPavoFiles) {
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mov "),
                                             "Mov Container Reader"));
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("pavo"),
                                             "Pavo Container Writer"));
    const std::string from = folder->Path("source.mov");
    RObject<CAssetReader2> reader(MediaTest::OpenIndexed(from));
    ASSERT_NE(reader, nullptr);
    RObject<CAssetWriter> asset;
    CreateAssetWriter(asset);
    ASSERT_EQ(asset->Create(FourCharCode("pavo"), folder->Path("transcoded.mov").c_str()), 0);
    RObject<CVideoIndexer> index(reader->GetVideoIndexer(0));
    ASSERT_NE(index, nullptr);
    RObject<CVideoProperties> track(index->GetProperties());
    RObject<CAssetVideoReader> video(reader->CreateCompressedVideoReader(0));
    RObject<CAssetAudioReader> audio(reader->CreateCompressedAudioReader(0));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    RObject<CAssetVideoWriter> videoWriter;
    CreateAssetVideoWriter(videoWriter, track);
    RObject<CAudioProperties> sound(audio->GetProperties());
    RObject<CAssetAudioWriter> audioWriter;
    CreateAssetAudioWriter(audioWriter, sound);
    ASSERT_EQ(asset->AddVideoWriter(videoWriter), 0);
    ASSERT_EQ(asset->AddAudioWriter(audioWriter), 0);
    ASSERT_EQ(asset->Begin(), 0);
    RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
    Reports reports;
    transcoder->SetProgressCallback(&Reports::Callback, &reports);
    transcoder->AddVideo(video, videoWriter);
    transcoder->AddAudio(audio, audioWriter);
    ASSERT_EQ(transcoder->Begin(), 0);
    EXPECT_TRUE(reports.WaitForEnd());
    EXPECT_FALSE(reports.Failed());
    EXPECT_EQ(transcoder->End(), 0);
    EXPECT_EQ(asset->End(), 0);

    // The file takes the writer's own extension.
    RObject<CContainerReader> mov(MediaTest::OpenFile(from));
    const Media source = ReadAll(mov);
    RObject<CContainerReader> pavo(OpenPavo(folder->Path("transcoded.pavo")));
    const Media copy = ReadAll(pavo, nullptr, nullptr, folder->Path("transcoded.pavo"));
    ExpectSameMedia(source, copy);
}
