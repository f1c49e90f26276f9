// Sample reads of a Pavo file beside the same media read from an MP4 by our
// MP4 reader, in the same run: ten seconds of H.264 (1280x720, 25 fps) and
// AAC that ffmpeg writes, copied sample for sample into a Pavo file by the
// Pavo writer. Each run indexes the file on the reader's thread and takes
// every sample of both media, with its bytes or without. Files live in a
// temporary folder, so the page cache serves the reads.
//
// A Pavo file has no sample table: each frame's record stands in the file
// before the frame's bytes, so indexing it reads the file from end to end.
// The MP4 reader learns every sample from its sample table alone; the pass
// over the file that matches the Pavo index is the one that reads each
// sample's bytes, so Mp4Samples reads them too.
//
//   kivmedia_Pavo_bench [benchmark flags]

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "Media/Pavo/CPavoContainerReader.h"
#include "Media/Pavo/CPavoContainerWriter.h"
#include "Media/Pavo/CPavoFrame.h"
#include "Media/Pavo/CPavoReader.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

struct Files {
    std::string folder;
    std::string mp4;
    std::string pavo;
    bool made = false;
};

RObject<CContainerReader> Open(CContainerReader* made, const std::string& path) {
    RObject<CContainerReader> reader(made);
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    reader->SetContext(context);
    // Room for every sample: the index thread never waits for the consumer.
    reader->SetQueueSize(4096);
    return reader;
}

// Every sample of the first video and audio medium; loaded: with its bytes.
// The number of bytes, or -1 on a failure.
int64_t ReadAll(CContainerReader* reader, bool loaded, std::vector<RObject<CVideoSample>>* pictures = nullptr,
                std::vector<RObject<CAudioSample>>* blocks = nullptr) {
    if (reader->BeginIndex() < 0) return -1;
    int64_t bytes = 0;
    for (;;) {
        CVideoSample* taken = nullptr;
        if (reader->ReadVideoSample(0, taken) < 0) return -1;
        if (taken == nullptr) break;
        RObject<CVideoSample> sample(taken);
        if (loaded && reader->ReadVideoData(0, sample.ObjectPointer()) < 0) return -1;
        RObject<CMediaSampleDataReference> data(sample->GetDataReference());
        bytes += data != nullptr ? data->GetLength() : 0;
        if (pictures != nullptr) pictures->push_back(sample);
    }
    for (;;) {
        CAudioSample* taken = nullptr;
        if (reader->ReadAudioSample(0, taken) < 0) return -1;
        if (taken == nullptr) break;
        RObject<CAudioSample> sample(taken);
        if (loaded && reader->ReadAudioData(0, sample.ObjectPointer()) < 0) return -1;
        RObject<CMediaSampleDataReference> data(sample->GetDataReference());
        bytes += data != nullptr ? data->GetLength() : 0;
        if (blocks != nullptr) blocks->push_back(sample);
    }
    reader->EndIndex();
    return bytes;
}

// Made once and removed at exit: the MP4 by ffmpeg, the Pavo copy of its samples.
const Files& MadeFiles() {
    static const Files files = [] {
        Files made;
        std::string pattern = (std::filesystem::temp_directory_path() / "pavo-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return made;
        made.folder = pattern;
        made.mp4 = made.folder + "/clip.mp4";
        made.pavo = made.folder + "/clip.pavo";
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 "
            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -ac 2 -c:v libx264 -preset "
            "veryfast "
            "-bf 2 -g 25 -pix_fmt yuv420p -c:a aac -b:a 128k '" +
            made.mp4 + "'";
        if (std::system(command.c_str()) != 0) return made;
        std::vector<RObject<CVideoSample>> pictures;
        std::vector<RObject<CAudioSample>> blocks;
        RObject<CContainerReader> source(Open(new CMpeg4ContainerReader(), made.mp4));
        if (ReadAll(source, true, &pictures, &blocks) < 0) return made;
        RObject<CVideoProperties> video(source->GetVideoProperties(0));
        RObject<CAudioProperties> audio(source->GetAudioProperties(0));
        RObject<CPavoContainerWriter> writer(new CPavoContainerWriter());
        RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(made.folder.c_str()));
        writer->SetContext(context);
        RObject<CString> name(new CString("clip"));
        writer->SetName(name);
        writer->SetQueueSize(4096);
        if (writer->AddVideoMedia(video) < 0 || writer->AddAudioMedia(audio) < 0 || writer->BeginIndex() < 0)
            return made;
        for (auto& picture : pictures)
            if (writer->WriteVideoSample(0, picture) < 0) return made;
        for (auto& block : blocks)
            if (writer->WriteAudioSample(0, block) < 0) return made;
        if (writer->WriteVideoSample(0, nullptr) < 0 || writer->WriteAudioSample(0, nullptr) < 0 ||
            writer->EndIndex() < 0)
            return made;
        made.made = true;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(MadeFiles().folder, ignored);
        });
        return made;
    }();
    return files;
}

template <typename Reader> void ReadSamples(benchmark::State& state, bool pavo, bool loaded) {
    const Files& files = MadeFiles();
    if (!files.made) {
        state.SkipWithError("ffmpeg could not make the files");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        RObject<CContainerReader> reader(Open(new Reader(), pavo ? files.pavo : files.mp4));
        bytes = ReadAll(reader, loaded);
        if (bytes < 0) {
            state.SkipWithError("the file did not read");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void PavoSamples(benchmark::State& state) {
    ReadSamples<CPavoContainerReader>(state, true, false);
}
void Mp4Samples(benchmark::State& state) {
    ReadSamples<CMpeg4ContainerReader>(state, false, true);
}
void PavoSamplesAndData(benchmark::State& state) {
    ReadSamples<CPavoContainerReader>(state, true, true);
}
void Mp4SamplesAndData(benchmark::State& state) {
    ReadSamples<CMpeg4ContainerReader>(state, false, true);
}

// The frame records alone, parsed from the file's bytes in memory: what the
// index thread spends on the format, without the samples made of it.
void PavoRecords(benchmark::State& state) {
    const Files& files = MadeFiles();
    if (!files.made) {
        state.SkipWithError("ffmpeg could not make the files");
        return;
    }
    std::ifstream in(files.pavo, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    int64_t frames = 0;
    for (auto _ : state) {
        RObject<CMemoryStream> stream(new CMemoryStream(array));
        RObject<CPavoReader> reader(new CPavoReader());
        if (reader->ReadHeader(stream) < 0) {
            state.SkipWithError("the header did not read");
            return;
        }
        frames = 0;
        for (;;) {
            CPavoFrame* read = nullptr;
            const int result = reader->ReadFrame(stream, read);
            RObject<CPavoFrame> frame(read);
            if (result < 0) break;
            stream->Seek(frame->GetPosition() + frame->GetLength(), CStream::Begin);
            frames++;
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

BENCHMARK(PavoRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PavoSamples)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mp4Samples)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PavoSamplesAndData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mp4SamplesAndData)->Unit(benchmark::kMillisecond)->UseRealTime();
