// The audio of raw DV frames: a 525-line 25 Mbit/s file of stereo frames
// (120,000 bytes each) read back as 16-bit samples through the DV reader,
// beside pread(2) of the same frames: the floor the sample cutting and the
// de-shuffling add their cost to. The file lives in a temporary folder, so the
// page cache serves the reads.
//
//   kivmedia_DvAudio_bench [benchmark flags]

#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CDvContainerReader.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kFrameSize = 120000;
constexpr int kFrames = 60;

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dvbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Frames with a DV header, stereo audio and the five-frame count pattern; the rest is noise.
std::string MakeFile(const Folder& folder) {
    std::vector<unsigned char> frame(kFrameSize);
    const std::string path = folder.path + "/clip.dv";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) abort();
    uint32_t seed = 1;
    for (int f = 0; f < kFrames; f++) {
        for (unsigned char& byte : frame) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<unsigned char>(seed >> 16);
        }
        frame[0] = 0x1F;
        frame[1] = 0x07;
        frame[2] = 0x00;
        frame[3] = 0x3F;
        frame[5] = 0x78;
        frame[451] = 0xE0;
        frame[4324] = f % 5 == 0 ? 0xD4 : 0xD6;
        frame[4326] = 0xC0;
        if (write(fd, frame.data(), kFrameSize) != kFrameSize) abort();
    }
    close(fd);
    return path;
}

void ReadAudioThroughTheReader(benchmark::State& state) {
    Folder folder;
    const std::string path = MakeFile(folder);
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    int64_t checksum = 0;
    for (auto _ : state) {
        RObject<CDvContainerReader> reader(new CDvContainerReader());
        reader->SetContext(context);
        if (reader->BeginIndex() < 0) abort();
        for (;;) {
            CAudioSample* taken = nullptr;
            if (reader->ReadAudioSample(0, taken) < 0) abort();
            if (taken == nullptr) break;
            RObject<CAudioSample> sample(taken);
            if (reader->ReadAudioData(0, sample.ObjectPointer()) < 0) abort();
            RObject<CLockedDataReference> data(sample->GetLockedDataReference());
            checksum += data->GetData()[data->GetLength() - 1];
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * static_cast<int64_t>(kFrameSize));
}

void ReadFramesWithSystemCalls(benchmark::State& state) {
    Folder folder;
    const std::string path = MakeFile(folder);
    std::vector<unsigned char> frame(kFrameSize);
    int64_t checksum = 0;
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) abort();
        for (int f = 0; f < kFrames; f++) {
            if (pread(fd, frame.data(), kFrameSize, static_cast<off_t>(f) * kFrameSize) != kFrameSize)
                abort();
            checksum += frame[kFrameSize - 1];
        }
        close(fd);
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * static_cast<int64_t>(kFrameSize));
}

} // namespace

BENCHMARK(ReadAudioThroughTheReader)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFramesWithSystemCalls)->Unit(benchmark::kMillisecond);
