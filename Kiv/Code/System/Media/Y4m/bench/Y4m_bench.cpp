// YUV4MPEG2 frames through the container writer and reader, 1080p I420 (3 MB
// a frame), beside the plain system calls that move the same bytes to and from
// the same file: the floor the container code adds its cost to. Files live in
// a temporary folder, so the page cache serves the reads.
//
//   kivmedia_Y4m_bench [benchmark flags]

#include "CByteArray.h"
#include "CString.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Y4m/CY4mContainerReader.h"
#include "Media/Y4m/CY4mContainerWriter.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrameSize = kWidth * kHeight * 3 / 2;
constexpr int kFrames = 24;
const char kHeader[] = "YUV4MPEG2 W1920 H1080 F25:1 C420 Ip A1:1\n";

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "y4mbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

RObject<CByteArray> MakePicture() {
    RObject<CByteArray> picture(new CByteArray(nullptr, kFrameSize));
    unsigned char* bytes = picture->GetData();
    for (int i = 0; i < kFrameSize; i++)
        bytes[i] = static_cast<unsigned char>(i * 31 + (i >> 11));
    return picture;
}

RObject<CVideoProperties> MakeProperties() {
    RObject<CVideoProperties> properties(new CVideoProperties());
    if (properties->SetFormat(FourCharCode("I420")) < 0 || properties->SetWidth(kWidth) < 0 ||
        properties->SetHeight(kHeight) < 0 || properties->SetFrameRate(Rational<int>(25, 1)) < 0 ||
        properties->SetFieldOrder(1) < 0)
        abort();
    return properties;
}

// kFrames frames through the container writer into a new file.
void WriteContainer(benchmark::State& state) {
    Folder folder;
    RObject<CByteArray> picture = MakePicture();
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CBufferDataReference> reference(new CBufferDataReference(picture));
    sample->SetDataReference(reference);
    RObject<CVideoProperties> properties = MakeProperties();
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.path.c_str()));
    RObject<CString> name(new CString("clip"));
    for (auto _ : state) {
        RObject<CY4mContainerWriter> writer(new CY4mContainerWriter());
        writer->SetContext(context);
        writer->SetName(name);
        writer->AddVideoMedia(properties);
        if (writer->BeginIndex() < 0) abort();
        for (int i = 0; i < kFrames; i++)
            if (writer->WriteVideoSample(0, sample) < 0) abort();
        if (writer->EndIndex() < 0) abort();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * static_cast<int64_t>(kFrameSize));
}

// The same bytes with write(2): the header, then a frame line and a picture per frame, then fsync(2).
void WriteSystemCalls(benchmark::State& state) {
    Folder folder;
    RObject<CByteArray> picture = MakePicture();
    const std::string path = folder.path + "/clip.y4m";
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) abort();
        if (write(fd, kHeader, sizeof kHeader - 1) < 0) abort();
        for (int i = 0; i < kFrames; i++) {
            if (write(fd, "FRAME\n", 6) != 6) abort();
            if (write(fd, picture->GetData(), kFrameSize) != kFrameSize) abort();
        }
        // The writer's end flushes the file to the disk as well.
        if (fsync(fd) != 0) abort();
        close(fd);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * static_cast<int64_t>(kFrameSize));
}

std::string MakeFile(const Folder& folder) {
    const std::string path = folder.path + "/clip.y4m";
    RObject<CByteArray> picture = MakePicture();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, kHeader, sizeof kHeader - 1) < 0) abort();
    for (int i = 0; i < kFrames; i++)
        if (write(fd, "FRAME\n", 6) != 6 || write(fd, picture->GetData(), kFrameSize) != kFrameSize) abort();
    close(fd);
    return path;
}

// Index the file on the reader's thread and load every frame's bytes.
void ReadContainer(benchmark::State& state) {
    Folder folder;
    const std::string path = MakeFile(folder);
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    int64_t checksum = 0;
    for (auto _ : state) {
        RObject<CY4mContainerReader> reader(new CY4mContainerReader());
        reader->SetContext(context);
        if (reader->BeginIndex() < 0) abort();
        int frames = 0;
        for (;;) {
            CVideoSample* taken = nullptr;
            if (reader->ReadVideoSample(0, taken) < 0) abort();
            if (taken == nullptr) break;
            RObject<CVideoSample> sample(taken);
            if (reader->ReadVideoData(0, sample.ObjectPointer()) < 0) abort();
            RObject<CLockedDataReference> data(sample->GetLockedDataReference());
            checksum += data->GetData()[kFrameSize / 2];
            frames++;
        }
        reader->EndIndex();
        if (frames != kFrames) abort();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * static_cast<int64_t>(kFrameSize));
}

// The same pictures with pread(2) into a new buffer each, positions known in advance.
void ReadSystemCalls(benchmark::State& state) {
    Folder folder;
    const std::string path = MakeFile(folder);
    int64_t checksum = 0;
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) abort();
        off_t position = sizeof kHeader - 1;
        for (int i = 0; i < kFrames; i++) {
            std::vector<unsigned char> bytes(kFrameSize);
            position += 6;
            if (pread(fd, bytes.data(), kFrameSize, position) != kFrameSize) abort();
            position += kFrameSize;
            checksum += bytes[kFrameSize / 2];
        }
        close(fd);
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * static_cast<int64_t>(kFrameSize));
}

} // namespace

BENCHMARK(WriteContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteSystemCalls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadSystemCalls)->Unit(benchmark::kMillisecond)->UseRealTime();
