// Recording five minutes of Motion-JPEG and stereo PCM into a QuickTime
// movie with a time-code and a caption track (the replay recorder's load),
// against ffmpeg copying the same media into a movie with a time-code track.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/ContainerProperties.h"
#include "Media/CreateDataReference.h"
#include "Media/Mpeg4/CMovContainerWriter.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

struct Frame {
    int64_t offset;
    uint32_t size;
};

// The source movie made once per run, its file in memory; removed at exit.
class Source {
public:
    Source() {
        folder = (std::filesystem::temp_directory_path() / ("mov-writer-bench-" + std::to_string(getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        path = folder + "/five_minutes.mov";
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        Shell(ff +
              "-f lavfi -i testsrc2=size=640x360:rate=25:duration=10 -f lavfi -i "
              "sine=frequency=440:sample_rate=48000:duration=10 -ac 2 -c:v mjpeg -q:v 6 -c:a pcm_s16le " +
              folder + "/piece.mov");
        Shell(ff + "-stream_loop 29 -i " + folder + "/piece.mov -c copy " + path);
        std::filesystem::remove(folder + "/piece.mov");
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        bytes = new CByteArray(data.data(), static_cast<int>(data.size()));
        CStream* stream = nullptr;
        CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, stream);
        CMpeg4Reader reader;
        CMpeg4FileType* fileType = nullptr;
        CMpeg4Movie* movie = nullptr;
        reader.ReadFileType(stream, &fileType);
        if (fileType != nullptr) fileType->Release();
        reader.ReadMovie(stream, &movie);
        stream->Release();
        for (int i = 0; movie != nullptr && i < movie->GetTrackCount(); i++) {
            RObject<CMpeg4Media> media(movie->GetTrack(i)->GetMedia());
            if (media->GetMediaType() != FourCharCode("vide")) continue;
            for (int64_t n = 0; n < media->GetSampleCount(); n++)
                frames.push_back({media->GetSampleOffset(n), media->GetSampleSize(n)});
        }
        if (movie != nullptr) movie->Release();
        pcm.assign(4800 * 4, 0);
        for (size_t i = 0; i < pcm.size(); i++)
            pcm[i] = static_cast<unsigned char>(i * 13);
    }
    ~Source() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::string path;
    RObject<CByteArray> bytes;
    std::vector<Frame> frames;
    std::vector<unsigned char> pcm;
};

Source& TheSource() {
    static Source source;
    return source;
}

void Attach(CMediaSample* sample, CByteArray* array) {
    RObject<CMediaSampleDataReference> reference;
    CreateAudioDataReference(array, reference);
    sample->SetDataReference(reference.ObjectPointer());
}

void MovWriterRecordsReplay(benchmark::State& state) {
    Source& source = TheSource();
    if (source.frames.size() != 7500) {
        state.SkipWithError("source movie not read");
        return;
    }
    const std::string out = source.folder + "/ours.mov";
    RObject<CByteArray> block(new CByteArray(source.pcm.data(), static_cast<int>(source.pcm.size())));
    int64_t bytes = 0;
    for (auto _ : state) {
        RObject<CString> name(new CString(out.c_str()));
        RObject<CContainerWriter> base(CContainerWriter::Create(name.ObjectPointer(), FourCharCode("mov ")));
        if (base.ObjectPointer() == nullptr) {
            CMovContainerWriter::Register("Mov Container Writer");
            base = CContainerWriter::Create(name.ObjectPointer(), FourCharCode("mov "));
        }
        auto* writer = static_cast<CMovContainerWriter*>(base.ObjectPointer());
        const int32_t rate = static_cast<int32_t>(state.range(0)), mode = 3;
        writer->SetProperty(ContainerWriterProperty::Mpeg4MoovRate, 4,
                            reinterpret_cast<const unsigned char*>(&rate));
        writer->SetProperty(ContainerProperty::MovTimeCodeMode, 4,
                            reinterpret_cast<const unsigned char*>(&mode));
        writer->SetProperty(ContainerProperty::MovCaptionType, 4,
                            reinterpret_cast<const unsigned char*>("c608"));
        writer->SetProperty(ContainerProperty::TimeCode, 11,
                            reinterpret_cast<const unsigned char*>("10:00:00:00"));
        RObject<CVideoProperties> video(new CVideoProperties());
        video->SetFormat(FourCharCode("jpeg"));
        video->SetTimeScale(25);
        video->SetFrameDuration(1);
        video->SetWidth(640);
        video->SetHeight(360);
        RObject<CAudioProperties> audio(new CAudioProperties());
        audio->SetFormat(FourCharCode("sowt"));
        audio->SetSampleRate(48000);
        audio->SetChannels(2);
        audio->SetBitsPerSample(16);
        audio->SetFramesPerPacket(1);
        audio->SetBytesPerFrame(4);
        audio->SetBytesPerPacket(4);
        writer->AddVideoMedia(video.ObjectPointer());
        writer->AddAudioMedia(audio.ObjectPointer());
        if (writer->BeginIndex() != 0) {
            state.SkipWithError("BeginIndex failed");
            return;
        }
        std::thread audioProducer([&] {
            // Five minutes in blocks of 100 ms.
            for (int i = 0; i < 3000; i++) {
                RObject<CAudioSample> sample(new CAudioSample(4800, 1));
                Attach(sample.ObjectPointer(), block.ObjectPointer());
                writer->WriteAudioSample(0, sample.ObjectPointer());
            }
            writer->WriteAudioSample(0, nullptr);
        });
        for (const Frame& f : source.frames) {
            RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
            RObject<CByteArray> slice(new CByteArray(
                static_cast<int>(f.size), source.bytes->GetData() + f.offset, source.bytes.ObjectPointer()));
            Attach(sample.ObjectPointer(), slice.ObjectPointer());
            writer->WriteVideoSample(0, sample.ObjectPointer());
        }
        writer->WriteVideoSample(0, nullptr);
        audioProducer.join();
        if (writer->EndIndex() != 0) {
            state.SkipWithError("EndIndex failed");
            return;
        }
        uintmax_t media = source.pcm.size() * 3000;
        for (const Frame& f : source.frames)
            media += f.size;
        if (std::filesystem::file_size(out) < media) {
            state.SkipWithError("media missing from the recording");
            return;
        }
        bytes += source.bytes->length;
    }
    state.SetBytesProcessed(bytes);
}
// The argument is the movie rate: 0 writes the movie box once at the end, 10
// rewrites it (and syncs the file) every ten seconds of media.
BENCHMARK(MovWriterRecordsReplay)
    ->Arg(0)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void FfmpegCopiesReplay(benchmark::State& state) {
    Source& source = TheSource();
    const std::string copy = source.folder + "/ffmpeg.mov";
    std::string command = "ffmpeg -nostdin -v error -y -i " + source.path +
                          " -map 0 -c copy -timecode 10:00:00:00 -f mov " + copy;
    // The writer ends with its file synced; argument 1 syncs ffmpeg's copy too.
    if (state.range(0) != 0) command += " && sync " + copy;
    int64_t bytes = 0;
    for (auto _ : state) {
        Shell(command);
        bytes += source.bytes->length;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(FfmpegCopiesReplay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
