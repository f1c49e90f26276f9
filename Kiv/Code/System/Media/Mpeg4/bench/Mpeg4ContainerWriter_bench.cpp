// Recording a 30-minute 1080p H.264/AAC movie (every packet of it, from
// memory) through the MP4 container writer, against ffmpeg copying the same
// packets into a new MP4. The writer ends with the file on disk (fsync): the
// like-for-like ffmpeg run (argument 1) syncs its copy too; argument 0 leaves
// it in the system cache.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/ContainerProperties.h"
#include "Media/CreateDataReference.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4ContainerWriter.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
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

struct Sample {
    int64_t offset;
    uint32_t size;
    uint32_t duration;
    int32_t compositionOffset;
    bool sync;
};

struct Track {
    uint32_t timeScale = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> config;
    std::vector<Sample> samples;
};

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

// The movie made once per run in the temporary folder, its packets in memory;
// removed at exit.
class Movie {
public:
    Movie() {
        folder = (std::filesystem::temp_directory_path() / ("mp4-writer-bench-" + std::to_string(getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        path = folder + "/thirty_minutes.mp4";
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        Run(ff +
            "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000:duration=10 -c:v libx264 -preset ultrafast -b:v 1M "
            "-maxrate 1M -bufsize 2M -g 50 -c:a aac -b:a 128k " +
            folder + "/piece.mp4");
        Run(ff + "-stream_loop 179 -i " + folder + "/piece.mp4 -c copy " + path);
        std::filesystem::remove(folder + "/piece.mp4");
        Load();
    }
    ~Movie() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::string path;
    RObject<CByteArray> bytes;
    Track video;
    Track audio;

    uintmax_t MediaBytes() const {
        uintmax_t total = 0;
        for (const Track* track : {&video, &audio})
            for (const Sample& s : track->samples)
                total += s.size;
        return total;
    }

private:
    void Load() {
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
            const bool isVideo = media->GetMediaType() == FourCharCode("vide");
            Track& track = isVideo ? video : audio;
            track.timeScale = media->GetTimeScale();
            RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
            if (isVideo) {
                auto* image = static_cast<CMpeg4ImageDescription*>(description.ObjectPointer());
                track.width = image->GetWidth();
                track.height = image->GetHeight();
                RObject<CMpeg4Box> avcC(description->GetExtensionOfType(FourCharCode("avcC")));
                auto* box = static_cast<CMpeg4OpaqueBox*>(avcC.ObjectPointer());
                track.config.assign(box->GetPayload(), box->GetPayload() + box->GetPayloadLength());
            } else {
                track.channels =
                    static_cast<CMpeg4SoundDescription*>(description.ObjectPointer())->GetChannels();
                RObject<CMpeg4Box> box(description->GetExtensionOfType(FourCharCode("esds")));
                auto* esds = static_cast<CMpeg4ElementaryStreamDescriptor*>(box.ObjectPointer());
                RObject<CMpeg4EsDescriptor> es(esds->GetEsDescriptor());
                RObject<CMpeg4DecoderConfigDescriptor> config(es->GetDecoderConfigDescriptor());
                RObject<CByteArray> asc(config->GetDecoderSpecificInfo());
                track.config.assign(asc->GetData(), asc->GetData() + asc->length);
            }
            for (int64_t n = 0; n < media->GetSampleCount(); n++)
                track.samples.push_back({media->GetSampleOffset(n), media->GetSampleSize(n),
                                         media->GetSampleDuration(n), media->GetSampleDisplayOffset(n),
                                         media->GetSyncSample(n)});
        }
        if (movie != nullptr) movie->Release();
    }
};

Movie& TheMovie() {
    static Movie movie;
    return movie;
}

// The sample's bytes stay in the movie's array; the reference only points at them.
void Attach(CMediaSample* sample, CByteArray* file, const Sample& s) {
    RObject<CByteArray> slice(new CByteArray(static_cast<int>(s.size), file->GetData() + s.offset, file));
    RObject<CMediaSampleDataReference> reference;
    CreateAudioDataReference(slice.ObjectPointer(), reference);
    sample->SetDataReference(reference.ObjectPointer());
}

void WriterRecordsMovie(benchmark::State& state) {
    Movie& movie = TheMovie();
    const std::string out = movie.folder + "/ours.mp4";
    int64_t bytes = 0;
    for (auto _ : state) {
        RObject<CString> name(new CString(out.c_str()));
        RObject<CContainerWriter> base(CContainerWriter::Create(name.ObjectPointer(), FourCharCode("mp4 ")));
        if (base.ObjectPointer() == nullptr) {
            CMpeg4ContainerWriter::Register("Mpeg4 Container Writer");
            base = CContainerWriter::Create(name.ObjectPointer(), FourCharCode("mp4 "));
        }
        auto* writer = static_cast<CMpeg4ContainerWriter*>(base.ObjectPointer());
        int32_t rate = static_cast<int32_t>(state.range(0));
        writer->SetProperty(ContainerWriterProperty::Mpeg4MoovRate, 4,
                            reinterpret_cast<unsigned char*>(&rate));
        RObject<CVideoProperties> video(new CVideoProperties());
        video->SetFormat(FourCharCode("avc1"));
        video->SetTimeScale(movie.video.timeScale);
        video->SetFrameDuration(movie.video.samples[0].duration);
        video->SetWidth(movie.video.width);
        video->SetHeight(movie.video.height);
        RObject<CByteArray> avcC(
            new CByteArray(movie.video.config.data(), static_cast<int>(movie.video.config.size())));
        RObject<CDecoderBufferProperties> videoConfig(new CDecoderBufferProperties(avcC.ObjectPointer()));
        video->AddExtension(videoConfig.ObjectPointer());
        RObject<CAudioProperties> audio(new CAudioProperties());
        audio->SetFormat(FourCharCode("mp4a"));
        audio->SetSampleRate(static_cast<int>(movie.audio.timeScale));
        audio->SetChannels(movie.audio.channels);
        audio->SetFramesPerPacket(1024);
        RObject<CByteArray> asc(
            new CByteArray(movie.audio.config.data(), static_cast<int>(movie.audio.config.size())));
        RObject<CDecoderBufferProperties> audioConfig(new CDecoderBufferProperties(asc.ObjectPointer()));
        audio->AddExtension(audioConfig.ObjectPointer());
        writer->AddVideoMedia(video.ObjectPointer());
        writer->AddAudioMedia(audio.ObjectPointer());
        if (writer->BeginIndex() != 0) {
            state.SkipWithError("BeginIndex failed");
            return;
        }
        std::thread audioProducer([&] {
            for (const Sample& s : movie.audio.samples) {
                RObject<CAudioSample> sample(new CAudioSample(1, static_cast<int>(s.duration)));
                Attach(sample.ObjectPointer(), movie.bytes.ObjectPointer(), s);
                writer->WriteAudioSample(0, sample.ObjectPointer());
            }
            writer->WriteAudioSample(0, nullptr);
        });
        for (const Sample& s : movie.video.samples) {
            RObject<CVideoSample> sample(
                new CVideoSample(s.sync ? 0 : 1, static_cast<int>(s.duration), s.compositionOffset));
            Attach(sample.ObjectPointer(), movie.bytes.ObjectPointer(), s);
            writer->WriteVideoSample(0, sample.ObjectPointer());
        }
        writer->WriteVideoSample(0, nullptr);
        audioProducer.join();
        if (writer->EndIndex() != 0) {
            state.SkipWithError("EndIndex failed");
            return;
        }
        if (std::filesystem::file_size(out) < movie.MediaBytes()) {
            state.SkipWithError("media missing from the recording");
            return;
        }
        bytes += movie.bytes->length;
    }
    state.SetBytesProcessed(bytes);
}
// The argument is the movie rate: 0 writes the movie box once at the end, 10
// rewrites it every ten seconds of media.
BENCHMARK(WriterRecordsMovie)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void FfmpegCopiesMovie(benchmark::State& state) {
    Movie& movie = TheMovie();
    const std::string copy = movie.folder + "/ffmpeg.mp4";
    std::string command = "ffmpeg -nostdin -v error -y -i " + movie.path + " -map 0 -c copy -f mp4 " + copy;
    if (state.range(0) != 0) command += " && sync " + copy;
    int64_t bytes = 0;
    for (auto _ : state) {
        Run(command);
        bytes += movie.bytes->length;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(FfmpegCopiesMovie)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
