#include "moStream.h"

#include <gtest/gtest.h>

#include <memory>

#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moStreamBuffer.h"
#include "zRecord.h"

namespace {

// A stream that implements only its formats, and optionally records raw
// writes with a chosen answer.
class RecordingStream : public moStream {
public:
    RecordingStream() : fFormat(static_cast<int>(kMoAudio)) {}
    const moMediaRecord& DisplayFormat() const override { return fFormat; }
    const moMediaRecord& EncodedFormat() const override { return fFormat; }

    moMediaRecord fFormat;
};

class RawWriter : public RecordingStream {
public:
    using moStream::WriteSample;
    int WriteSample(void* data, unsigned size, long long time, unsigned count, long long duration,
                    zRecord& metadata) override {
        fData = data;
        fSize = size;
        fTime = time;
        fCount = count;
        fDuration = duration;
        fMetadata = &metadata;
        ++fWrites;
        return fAnswer;
    }

    int fAnswer = 0;
    int fWrites = 0;
    void* fData = nullptr;
    unsigned fSize = 0;
    long long fTime = 0;
    unsigned fCount = 0;
    long long fDuration = 0;
    zRecord* fMetadata = nullptr;
};

template <class T> struct Released {
    void operator()(T* object) const { object->Release(); }
};
template <class T> using Ref = std::unique_ptr<T, Released<T>>;

TEST(moStream, BaseDefaults) {
    Ref<RecordingStream> stream(new RecordingStream);
    moMediaRecord format(static_cast<int>(kMoVideo));
    zRecord metadata;
    mo_perf_stats perf;
    mo_output_statistics stats;
    long long next = 99;
    unsigned outSize = 77;
    char sample[16] = {};
    moStreamBufferGroup group;

    EXPECT_EQ(0, stream->Timescale());
    EXPECT_EQ(0, stream->Duration());
    EXPECT_EQ(0, stream->CurrentTime());
    EXPECT_EQ(0, stream->CurrentSample());
    EXPECT_EQ(0, stream->SampleForTime(1234));
    EXPECT_EQ(0, stream->ID());
    EXPECT_EQ(-28, stream->SetFormat(format));
    EXPECT_EQ(-28, stream->SeekToTime(10, 0));
    EXPECT_EQ(-28, stream->GetNextSampleTime(0, &next));
    EXPECT_EQ(99, next);
    EXPECT_EQ(-28, stream->ReadSample(sample, sizeof sample, &outSize, 0));
    EXPECT_EQ(77u, outSize);
    EXPECT_EQ(0, stream->InitalizeWritingWithGroup(group));
    EXPECT_EQ(-28, stream->WriteSample(sample, sizeof sample, 0, 1, 1, metadata));
    EXPECT_EQ(-28, stream->InsertMetaData(metadata));
    EXPECT_EQ(-28, stream->SetRawSamples(true));
    EXPECT_EQ(-28, stream->CanOutputFormat(format, false));
    EXPECT_EQ(-28, stream->GetLastStatistics(perf));
    EXPECT_EQ(-28, stream->GetOutputStatistics(stats));
    EXPECT_FALSE(stream->OutputDoesAutoReconnectOnError(-1));
    EXPECT_TRUE(stream->LastSeekRendered());
    void* iface = nullptr;
    EXPECT_EQ(-1, stream->QueryInterface("moXIStreamMarkers", &iface));
    stream->Sleep();
    stream->Wake();
}

TEST(moStream, InFlightCountSetsOnlyWhatItIsGiven) {
    Ref<RecordingStream> stream(new RecordingStream);
    int count = 0;
    bool keeps = false;
    EXPECT_EQ(0, stream->GetInFlightWriteBufferCount(&count, &keeps));
    EXPECT_EQ(1, count);
    EXPECT_TRUE(keeps);
    count = 5;
    EXPECT_EQ(0, stream->GetInFlightWriteBufferCount(&count, nullptr));
    EXPECT_EQ(1, count);
    keeps = false;
    EXPECT_EQ(0, stream->GetInFlightWriteBufferCount(nullptr, &keeps));
    EXPECT_TRUE(keeps);
}

TEST(moStream, OutputUniqueIDsKeptForFileAndNetworkOnly) {
    Ref<RecordingStream> stream(new RecordingStream);
    stream->SetOutputUniqueID(1, 11);
    stream->SetOutputUniqueID(2, 22);
    stream->SetOutputUniqueID(5, 55);
    EXPECT_EQ(11, stream->GetOutputUniqueID(1));
    EXPECT_EQ(22, stream->GetOutputUniqueID(2));
    EXPECT_EQ(0, stream->GetOutputUniqueID(5));
    EXPECT_EQ(0, stream->GetOutputUniqueID(0));
}

// The buffer form hands the buffer's own values to the raw write and gives
// back the writing reference whatever the raw write answered.
TEST(moStream, BufferWriteForwardsAndReleasesWritingReference) {
    for (int answer : {0, -1300}) {
        SCOPED_TRACE(answer);
        moStreamBufferGroup group;
        ASSERT_EQ(0, group.CreateBuffers(1, 256, false));
        moStreamBuffer* buffer = nullptr;
        ASSERT_EQ(0, group.GetBuffer(&buffer, false));
        buffer->SetNumberOfSamples(480);
        buffer->SetDurationForData(1001);
        buffer->AddWritingRef();
        buffer->AddWritingRef(); // a second stream holds it too

        Ref<RawWriter> stream(new RawWriter);
        stream->fAnswer = answer;
        zRecord metadata;
        EXPECT_EQ(answer, stream->WriteSample(*buffer, 3000, metadata, 4));
        EXPECT_EQ(1, stream->fWrites);
        EXPECT_EQ(buffer->GetPointer(), stream->fData);
        EXPECT_EQ(256u, stream->fSize);
        EXPECT_EQ(3000, stream->fTime);
        EXPECT_EQ(480u, stream->fCount);
        EXPECT_EQ(1001, stream->fDuration);
        EXPECT_EQ(&metadata, stream->fMetadata);
        EXPECT_EQ(1, buffer->WritingRefCount());
        EXPECT_EQ(0u, group.FreeBufferCount()) << "still held by the other stream";

        EXPECT_EQ(answer, stream->WriteSample(*buffer, 3100, metadata, 0));
        EXPECT_EQ(0, buffer->WritingRefCount());
        EXPECT_EQ(1u, group.FreeBufferCount()) << "last writer gave it back to the group";
    }
}

} // namespace
