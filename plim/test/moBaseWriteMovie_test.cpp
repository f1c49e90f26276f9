#include "moBaseWriteMovie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "zRecord.h"
#include "zString.h"

namespace {

class TestWriteMovie;

// A write stream that brackets every sample with its movie's stream-write
// calls, as the writers do, and checks that the outputs never change under it.
class TestWriteStream : public moStream {
public:
    TestWriteStream(TestWriteMovie* movie, const moMediaRecord& format) : fMovie(movie), fFormat(format) {}
    const moMediaRecord& DisplayFormat() const override { return fFormat; }
    const moMediaRecord& EncodedFormat() const override { return fFormat; }
    using moStream::WriteSample;
    int WriteSample(void* data, unsigned size, long long time, unsigned count, long long duration,
                    zRecord& metadata) override;

private:
    TestWriteMovie* fMovie;
    moMediaRecord fFormat;
};

class TestWriteMovie : public moBaseWriteMovie {
public:
    unsigned CountTracks() const override { return 0; }
    int TrackInformation(unsigned, moMediaRecord&) override { return -28; }
    unsigned FormatID() const override { return 7; }
    const char* FormatName() const override { return "TestWriter"; }
    int GetDescription(zRecord&) override { return 0; }
    int GetFileExtension(unsigned, zString&) override { return -28; }

    int CreateWriteStream(moMediaRecord& format, moStream** out) override {
        ++fCreateCalls;
        if (fCreateCalls == fFailCreateAt) return -77;
        auto* stream = new TestWriteStream(this, format);
        fStreams.push_back(stream);
        *out = stream;
        return 0;
    }

    int BeginOutput(const moOutputAccessor& output, const zRecord*, zRecord& result) override {
        enter_change();
        ++fBeginCalls;
        fBegun.push_back(output.OutputType());
        auto answer = fBeginAnswers.find(output.OutputType());
        int r = answer == fBeginAnswers.end() ? 0 : answer->second;
        result.SetInt32("begin_result", r);
        leave_change();
        return r;
    }

    int EndOutput(const moOutputAccessor& output, moOutputAccessor& stored, zRecord&) override {
        enter_change();
        ++fEndCalls;
        fEndedURL = stored.URL() ? stored.URL() : "";
        fEndedType = output.OutputType();
        leave_change();
        return fEndAnswer;
    }

    zRecord& Outputs() { return OutputsRecord(); }

    // One sample: the outputs must stay as they are for its whole length.
    void write_one() {
        BeginStreamWrite();
        fActiveWrites.fetch_add(1);
        if (fChanging.load()) fViolations.fetch_add(1);
        zRecord copy;
        moOutputAccessor out(copy);
        for (int i = 0; get_output_at(i, out) == 0; ++i) {
            if (out.OutputType() < 1 || out.OutputType() > 3) fViolations.fetch_add(1);
        }
        if (fChanging.load()) fViolations.fetch_add(1);
        fActiveWrites.fetch_sub(1);
        fWrites.fetch_add(1);
        EndStreamWrite();
    }

    int fCreateCalls = 0;
    int fFailCreateAt = -1;
    int fBeginCalls = 0;
    int fEndCalls = 0;
    int fEndAnswer = 0;
    mo_output fEndedType = 0;
    std::string fEndedURL;
    std::vector<mo_output> fBegun;
    std::map<mo_output, int> fBeginAnswers;
    std::vector<TestWriteStream*> fStreams; // not owned

    std::atomic<bool> fChanging{false};
    std::atomic<int> fActiveWrites{0};
    std::atomic<int> fViolations{0};
    std::atomic<int> fWrites{0};

private:
    void enter_change() {
        fChanging.store(true);
        if (fActiveWrites.load() != 0) fViolations.fetch_add(1);
        std::this_thread::yield();
    }
    void leave_change() {
        if (fActiveWrites.load() != 0) fViolations.fetch_add(1);
        fChanging.store(false);
    }
};

int TestWriteStream::WriteSample(void*, unsigned, long long, unsigned, long long, zRecord&) {
    fMovie->write_one();
    return 0;
}

struct MovieRelease {
    void operator()(moMovie* movie) const { movie->Release(); }
};

moMediaRecord* media(unsigned kind, bool enabled) {
    auto* record = new moMediaRecord(static_cast<int>(kind));
    record->SetBool(kMoEnabled, enabled);
    return record;
}

zRecord* output_record(mo_output type, bool enabled, const char* url) {
    auto* record = new zRecord;
    moOutputAccessor output(record);
    output.SetOutputType(type);
    output.SetOutputEnabled(enabled);
    output.SetURL(url);
    return record;
}

class WriteMovieTest : public ::testing::Test {
protected:
    std::unique_ptr<TestWriteMovie, MovieRelease> movie{new TestWriteMovie};
    zRecord result;

    int update(mo_output type, bool enabled, const char* url, mo_output_update kind) {
        std::unique_ptr<zRecord> record(output_record(type, enabled, url));
        moOutputAccessor output(record.get());
        return movie->UpdateOutput(output, nullptr, result, kind);
    }
    int output_count() {
        zRecord copy;
        moOutputAccessor out(copy);
        int n = 0;
        while (movie->get_output_at(n, out) == 0)
            ++n;
        return n;
    }
};

TEST_F(WriteMovieTest, CreateStreamsSkipsDisabledRecordsAndFindsStreamsByKind) {
    zRecord preset;
    preset.AddChild(media(kMoVideo, true));
    preset.AddChild(media(kMoAudio, false));
    preset.AddChild(new zRecord); // no 'mena' at all: disabled
    ASSERT_EQ(0, movie->CreateStreams(preset));
    EXPECT_EQ(1, movie->fCreateCalls);

    moStream* video = nullptr;
    ASSERT_EQ(0, movie->GetWriteStreamForType(static_cast<int>(kMoVideo), &video));
    ASSERT_EQ(movie->fStreams[0], video);
    EXPECT_EQ(2, video->AddRef() - 1) << "the caller received its own reference";
    video->Release();
    video->Release();

    moStream* audio = reinterpret_cast<moStream*>(0x1);
    EXPECT_EQ(-1009, movie->GetWriteStreamForType(static_cast<int>(kMoAudio), &audio));
    EXPECT_EQ(-22, movie->GetWriteStreamForType(static_cast<int>(kMoVideo), nullptr));
}

TEST_F(WriteMovieTest, CreateStreamsStopsAtFirstFailureAndKeepsEarlierStreams) {
    zRecord preset;
    preset.AddChild(media(kMoVideo, true));
    preset.AddChild(media(kMoAudio, true));
    preset.AddChild(media(kMoAudio, true));
    movie->fFailCreateAt = 2;
    EXPECT_EQ(-77, movie->CreateStreams(preset));
    EXPECT_EQ(2, movie->fCreateCalls);
    moStream* video = nullptr;
    ASSERT_EQ(0, movie->GetWriteStreamForType(static_cast<int>(kMoVideo), &video));
    video->Release();
    moStream* audio = nullptr;
    EXPECT_EQ(-1009, movie->GetWriteStreamForType(static_cast<int>(kMoAudio), &audio));
}

TEST(moBaseWriteMovie, DestroyingMovieReleasesItsWriteStreams) {
    auto* movie = new TestWriteMovie;
    zRecord preset;
    preset.AddChild(media(kMoVideo, true));
    preset.AddChild(media(kMoAudio, true));
    ASSERT_EQ(0, movie->CreateStreams(preset));
    moStream* audio = nullptr;
    ASSERT_EQ(0, movie->GetWriteStreamForType(static_cast<int>(kMoAudio), &audio));
    EXPECT_EQ(2, audio->RefCount());
    EXPECT_EQ(0, movie->Release());
    EXPECT_EQ(1, audio->RefCount()) << "the movie gave back its reference";
    EXPECT_EQ(0, audio->Release());
}

TEST_F(WriteMovieTest, AddStoresCopyAndActivatesTheType) {
    EXPECT_FALSE(movie->IsOutputActive(1));
    ASSERT_EQ(0, update(1, true, "file:///tmp/a.mov", kMoOutputUpdateAdd));
    EXPECT_EQ(1, movie->fBeginCalls);
    EXPECT_EQ(0, result.AsInt32("begin_result", -1));
    EXPECT_TRUE(movie->IsOutputActive(1));
    EXPECT_FALSE(movie->IsOutputActive(2));

    // A second add of the same type replaces the stored copy.
    ASSERT_EQ(0, update(1, false, "file:///tmp/b.mov", kMoOutputUpdateAdd));
    ASSERT_EQ(1, output_count());
    zRecord copy;
    moOutputAccessor out(copy);
    ASSERT_EQ(0, movie->get_output_at(0, out));
    EXPECT_STREQ("file:///tmp/b.mov", out.URL());
    EXPECT_FALSE(movie->IsOutputActive(1)) << "stored but disabled";
}

TEST_F(WriteMovieTest, FailedBeginStoresNothing) {
    movie->fBeginAnswers[2] = -1300;
    EXPECT_EQ(-1300, update(2, true, "rtmp://host/live", kMoOutputUpdateAdd));
    EXPECT_EQ(0, output_count());
    EXPECT_FALSE(movie->IsOutputActive(2));
}

TEST_F(WriteMovieTest, RemoveAndEnableOfUnknownTypeAndUnknownUpdateCallNoWriter) {
    ASSERT_EQ(0, update(1, true, "file:///tmp/a.mov", kMoOutputUpdateAdd));
    movie->fBeginCalls = 0;
    struct Case {
        mo_output type;
        mo_output_update update;
        int expected;
    } cases[] = {
        {2, kMoOutputUpdateRemove, -1023}, {2, kMoOutputUpdateEnabled, -1023}, {1, 7, -1011}, {1, 0, -1011}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        EXPECT_EQ(c.expected, update(c.type, false, "x", c.update));
    }
    EXPECT_EQ(0, movie->fBeginCalls);
    EXPECT_EQ(0, movie->fEndCalls);
    EXPECT_EQ(1, output_count());
    EXPECT_TRUE(movie->IsOutputActive(1));
}

TEST_F(WriteMovieTest, RemoveEndsWithStoredRecordAndDropsItEvenWhenEndFails) {
    ASSERT_EQ(0, update(1, true, "file:///tmp/a.mov", kMoOutputUpdateAdd));
    ASSERT_EQ(0, update(2, true, "rtmp://host/live", kMoOutputUpdateAdd));
    movie->fEndAnswer = -1500;
    EXPECT_EQ(-1500, update(1, true, "something else", kMoOutputUpdateRemove));
    EXPECT_EQ(1, movie->fEndCalls);
    EXPECT_EQ(1, movie->fEndedType);
    EXPECT_EQ("file:///tmp/a.mov", movie->fEndedURL) << "the writer sees the record it was begun with";
    ASSERT_EQ(1, output_count());
    EXPECT_FALSE(movie->IsOutputActive(1));
    EXPECT_TRUE(movie->IsOutputActive(2));
}

TEST_F(WriteMovieTest, EnabledChangeFollowsTheOutputAndTagsTheRecord) {
    ASSERT_EQ(0, update(2, true, "rtmp://host/live", kMoOutputUpdateAdd));
    movie->Outputs().Child(0)->RemoveID(zRecord::kXMLTagID);
    EXPECT_EQ(0, update(2, false, "ignored", kMoOutputUpdateEnabled));
    EXPECT_FALSE(movie->IsOutputActive(2));
    EXPECT_STREQ("output", movie->Outputs().Child(0)->AsCString(zRecord::kXMLTagID, ""));
    EXPECT_STREQ("rtmp://host/live", moOutputAccessor(movie->Outputs().Child(0)).URL());
    EXPECT_EQ(0, update(2, true, "ignored", kMoOutputUpdateEnabled));
    EXPECT_TRUE(movie->IsOutputActive(2));
    EXPECT_EQ(1, movie->fBeginCalls) << "an enabled change begins nothing";
}

TEST_F(WriteMovieTest, BeginWritingFromDestinationBeginsEnabledUntilFirstFailureAndKeepsCopy) {
    zRecord outputs;
    outputs.set_id(4242);
    outputs.SetInt32("marker", 9);
    outputs.AddChild(output_record(1, true, "a"));
    outputs.AddChild(output_record(2, false, "b"));
    outputs.AddChild(output_record(3, true, "c"));
    outputs.AddChild(output_record(4, true, "d"));
    movie->fBeginAnswers[3] = -55;
    EXPECT_EQ(-55, movie->BeginWritingFromDestination(outputs, nullptr, result));
    EXPECT_EQ((std::vector<mo_output>{1, 3}), movie->fBegun);

    zRecord& kept = movie->Outputs();
    EXPECT_EQ(4242, kept.RecordID());
    EXPECT_EQ(9, kept.AsInt32("marker", 0));
    ASSERT_EQ(4, kept.ChildCount());
    EXPECT_NE(outputs.Child(0), kept.Child(0)) << "a copy, not the caller's records";
    EXPECT_TRUE(movie->IsOutputActive(1));
    EXPECT_FALSE(movie->IsOutputActive(2));
}

TEST_F(WriteMovieTest, BeginWritingFromDestinationWithNothingEnabledAnswersZero) {
    zRecord outputs;
    outputs.AddChild(output_record(1, false, "a"));
    EXPECT_EQ(0, movie->BeginWritingFromDestination(outputs, nullptr, result));
    EXPECT_EQ(0, movie->fBeginCalls);
    EXPECT_EQ(1, output_count());
}

TEST_F(WriteMovieTest, GetOutputAtBounds) {
    ASSERT_EQ(0, update(1, true, "a", kMoOutputUpdateAdd));
    ASSERT_EQ(0, update(2, true, "b", kMoOutputUpdateAdd));
    zRecord copy;
    moOutputAccessor out(copy);
    ASSERT_EQ(0, movie->get_output_at(1, out));
    EXPECT_STREQ("b", out.URL());
    EXPECT_EQ(-1010, movie->get_output_at(2, out));
    EXPECT_EQ(-1010, movie->get_output_at(-1, out));
    moOutputAccessor unbound;
    EXPECT_EQ(-22, movie->get_output_at(0, unbound));
}

// Samples written from two consumer threads while outputs come and go: no
// sample may see the outputs change, and no change may run under a sample.
TEST(moBaseWriteMovie, SamplesNeverOverlapOutputChanges) {
    std::unique_ptr<TestWriteMovie, MovieRelease> movie(new TestWriteMovie);
    zRecord preset;
    preset.AddChild(media(kMoVideo, true));
    preset.AddChild(media(kMoAudio, true));
    ASSERT_EQ(0, movie->CreateStreams(preset));

    std::atomic<bool> done{false};
    std::atomic<int> writersStarted{0};
    std::vector<std::thread> writers;
    for (unsigned kind : {kMoVideo, kMoAudio}) {
        writers.emplace_back([&, kind] {
            moStream* stream = nullptr;
            if (movie->GetWriteStreamForType(static_cast<int>(kind), &stream) != 0) return;
            writersStarted.fetch_add(1);
            zRecord metadata;
            char sample[64] = {};
            while (!done.load())
                stream->WriteSample(sample, sizeof sample, 0, 1, 1, metadata);
            stream->Release();
        });
    }
    std::thread watcher([&] {
        while (!done.load())
            movie->IsOutputActive(1);
    });

    // Changes only start once both writers run, so they really interleave.
    while (writersStarted.load() < 2)
        std::this_thread::yield();
    zRecord result;
    int failures = 0;
    for (int i = 0; i < 3000; ++i) {
        mo_output type = 1 + i % 3;
        std::unique_ptr<zRecord> record(output_record(type, true, "u"));
        moOutputAccessor output(record.get());
        if (movie->UpdateOutput(output, nullptr, result, kMoOutputUpdateAdd) != 0) ++failures;
        if (i % 2 == 1 && movie->UpdateOutput(output, nullptr, result, kMoOutputUpdateRemove) != 0)
            ++failures;
    }
    done.store(true);
    for (auto& t : writers)
        t.join();
    watcher.join();

    EXPECT_EQ(0, failures);
    EXPECT_EQ(0, movie->fViolations.load());
    EXPECT_GT(movie->fWrites.load(), 0);
    EXPECT_EQ(3000, movie->fBeginCalls);
    EXPECT_EQ(1500, movie->fEndCalls);
}

} // namespace
