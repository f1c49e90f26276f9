// Track indexes built sample by sample: groups of pictures laid out in
// presentation order on a time line without gaps, lookups by time checked
// against every tick, and the answers past what is indexed.
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int Tick = 512;

CVideoProperties* MakeVideoProperties(int64_t scale, int64_t frameDuration) {
    auto* properties = new CVideoProperties();
    properties->SetTimeScale(scale);
    properties->SetFrameDuration(frameDuration);
    return properties;
}

// A picture: its type letter (I, P, B), its offset in frames and, for a field picture, 'f'.
struct Picture {
    char type;
    int offset;
    bool field = false;
    int length = 100;
};

CVideoSample* MakePicture(const Picture& p, int duration = Tick) {
    auto* sample = new CVideoSample(p.type == 'I' ? 0 : (p.type == 'P' ? 1 : 2), duration, p.offset * Tick);
    if (p.field) sample->SetPictureStructure(1);
    RObject<CContainerDataReference> bytes(new CContainerDataReference(0, p.length));
    sample->SetDataReference(bytes);
    return sample;
}

void AddPictures(CVideoIndexer* indexer, const std::vector<Picture>& pictures) {
    for (const Picture& p : pictures) {
        RObject<CVideoSample> sample(MakePicture(p));
        ASSERT_EQ(indexer->AddSample(sample), 0);
    }
}

struct GroupCase {
    const char* name;
    std::vector<Picture> pictures;
    // Per entry in decode order: composition time in frames and frame number.
    std::vector<int> times;
    std::vector<int> frames;
    int frameCount;
    bool predictive;
};

} // namespace

TEST(MediaIndexerGroups, PicturesLaidOutInPresentationOrder) {
    const GroupCase cases[] = {
        {"I P B B", {{'I', 1}, {'P', 3}, {'B', 0}, {'B', 0}}, {0, 3, 1, 2}, {0, 3, 1, 2}, 4, true},
        {"two groups",
         {{'I', 1}, {'P', 3}, {'B', 0}, {'B', 0}, {'I', 1}, {'P', 2}, {'B', 0}},
         {0, 3, 1, 2, 4, 6, 5},
         {0, 3, 1, 2, 4, 6, 5},
         7,
         true},
        {"key pictures only", {{'I', 0}, {'I', 0}, {'I', 0}}, {0, 1, 2}, {0, 1, 2}, 3, false},
        // Predicted pictures before the first key picture form a group of their own.
        {"open start", {{'B', 1}, {'B', 0}, {'I', 0}, {'P', 0}}, {1, 0, 2, 3}, {1, 0, 2, 3}, 4, true},
        // A field picture counts one field, so two make a frame number.
        {"fields",
         {{'I', 0, true}, {'P', 0, true}, {'I', 0, true}, {'P', 0, true}},
         {0, 1, 2, 3},
         {0, 0, 1, 1},
         2,
         true},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVideoProperties> properties(MakeVideoProperties(12800, Tick));
        RObject<CVideoIndexer> indexer(new CVideoIndexer(properties));
        AddPictures(indexer, c.pictures);
        ASSERT_FALSE(indexer->IsComplete());
        ASSERT_EQ(indexer->AddSample(static_cast<CVideoSample*>(nullptr)), 0);
        ASSERT_TRUE(indexer->IsComplete());
        ASSERT_EQ(indexer->GetSampleCount(), static_cast<int>(c.pictures.size()));
        for (int n = 0; n < indexer->GetSampleCount(); n++) {
            CVideoSample* sample = nullptr;
            ASSERT_EQ(indexer->GetSample(n, sample), 0);
            RObject<CVideoSample> held(sample);
            EXPECT_EQ(sample->GetCompositionTime(), int64_t{c.times[n]} * Tick) << "entry " << n;
            EXPECT_EQ(sample->GetFrameNumber(), c.frames[n]) << "entry " << n;
            // Decode order is kept: the entry is the picture that came n-th.
            EXPECT_EQ(sample->GetCompositionOffset(), c.pictures[n].offset * Tick);
        }
        EXPECT_EQ(indexer->GetDuration(), int64_t{Tick} * static_cast<int64_t>(c.pictures.size()));
        EXPECT_EQ(indexer->GetFrameCount(), c.frameCount);
        EXPECT_EQ(indexer->HasPredictiveSamples(), c.predictive);
    }
}

TEST(MediaIndexerGroups, AGroupIsIndexedOnlyWhenTheNextKeyPictureOrTheEndCloses) {
    RObject<CVideoProperties> properties(MakeVideoProperties(12800, Tick));
    RObject<CVideoIndexer> indexer(new CVideoIndexer(properties));
    AddPictures(indexer, {{'I', 1}, {'P', 2}, {'B', 0}});
    EXPECT_EQ(indexer->GetSampleCount(), 0);
    EXPECT_EQ(indexer->GetDuration(), 0);
    CVideoSample* sample = nullptr;
    EXPECT_EQ(indexer->GetSample(0, sample), RESULT_BEYOND_INDEXER_PROGRESS);
    AddPictures(indexer, {{'I', 0}});
    EXPECT_EQ(indexer->GetSampleCount(), 3);
    EXPECT_EQ(indexer->GetDuration(), 3 * Tick);
    EXPECT_EQ(indexer->GetFrameCount(), 3);
    ASSERT_EQ(indexer->AddSample(static_cast<CVideoSample*>(nullptr)), 0);
    EXPECT_EQ(indexer->GetSampleCount(), 4);
    EXPECT_EQ(indexer->GetSample(4, sample), RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_EQ(indexer->GetSample(-1, sample), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(sample, nullptr);
}

// A picture marked not to be shown takes no time and is never found.
TEST(MediaIndexerGroups, HiddenPicturesTakeNoTime) {
    RObject<CVideoProperties> properties(MakeVideoProperties(12800, Tick));
    RObject<CVideoIndexer> indexer(new CVideoIndexer(properties));
    RObject<CVideoSample> key(MakePicture({'I', 0}));
    RObject<CVideoSample> hidden(MakePicture({'P', 0}));
    hidden->SetHint(static_cast<int>(0x80000000u));
    RObject<CVideoSample> last(MakePicture({'P', 0}));
    ASSERT_EQ(indexer->AddSample(key), 0);
    ASSERT_EQ(indexer->AddSample(hidden), 0);
    ASSERT_EQ(indexer->AddSample(last), 0);
    ASSERT_EQ(indexer->AddSample(static_cast<CVideoSample*>(nullptr)), 0);
    EXPECT_EQ(indexer->GetDuration(), 2 * Tick);
    EXPECT_EQ(indexer->GetFrameCount(), 2);
    for (int64_t t = 0; t < 2 * Tick; t += 7) {
        int n = -1;
        CVideoSample* found = nullptr;
        ASSERT_EQ(indexer->GetSampleAtTime(t, n, found), 0) << t;
        RObject<CVideoSample> held(found);
        EXPECT_NE(n, 1) << "the hidden picture was found at " << t;
    }
}

// Every tick of a track with reordered pictures is found in the picture that
// shows it, and the picture numbers agree with the frame numbers.
TEST(MediaIndexerLookups, EveryTickFindsThePictureThatShowsIt) {
    RObject<CVideoProperties> properties(MakeVideoProperties(12800, Tick));
    RObject<CVideoIndexer> indexer(new CVideoIndexer(properties));
    std::vector<Picture> pictures;
    for (int g = 0; g < 40; g++) {
        // I P B B B P B B: shown as I B B B P B B P.
        for (const Picture& p : std::vector<Picture>{
                 {'I', 1}, {'P', 4}, {'B', 0}, {'B', 0}, {'B', 0}, {'P', 3}, {'B', 0}, {'B', 0}})
            pictures.push_back(p);
    }
    AddPictures(indexer, pictures);
    ASSERT_EQ(indexer->AddSample(static_cast<CVideoSample*>(nullptr)), 0);
    const int64_t end = indexer->GetDuration();
    ASSERT_EQ(end, int64_t{Tick} * 320);
    for (int64_t t = 0; t < end; t += 37) {
        int n = -1;
        CVideoSample* found = nullptr;
        ASSERT_EQ(indexer->GetSampleAtTime(t, n, found), 0) << t;
        RObject<CVideoSample> held(found);
        ASSERT_TRUE(found->ContainsCompositionTime(t)) << t;
        EXPECT_EQ(found->GetFrameNumber(), t / Tick);
        CVideoSample* same = nullptr;
        ASSERT_EQ(indexer->GetSample(n, same), 0);
        RObject<CVideoSample> sameHeld(same);
        EXPECT_EQ(same, found);
    }
    int n = 5;
    CVideoSample* none = nullptr;
    EXPECT_EQ(indexer->GetSampleAtTime(-1, n, none), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(indexer->GetSampleAtTime(end, n, none), RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_EQ(none, nullptr);

    // The earliest time among the next sixteen shown pictures from entry 1
    // (a P picture shown late): the B pictures after it come earlier.
    int64_t earliest = -1;
    ASSERT_EQ(indexer->GetNextMinimumPresentationTime(1, earliest), 0);
    EXPECT_EQ(earliest, Tick);
    EXPECT_EQ(indexer->GetNextMinimumPresentationTime(320, earliest), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(indexer->GetNextMinimumPresentationTime(-1, earliest), RESULT_ARGUMENT_OUT_OF_RANGE);

    CMediaSample* first = nullptr;
    CMediaSample* last = nullptr;
    ASSERT_EQ(indexer->GetFirstSample(first), 0);
    ASSERT_EQ(indexer->GetLastSample(last), 0);
    RObject<CMediaSample> firstHeld(first);
    RObject<CMediaSample> lastHeld(last);
    EXPECT_EQ(first->GetCompositionTime(), 0);
    EXPECT_EQ(last->GetCompositionTime() + last->GetCompositionDuration(), end);
}

TEST(MediaIndexerLookups, AnswersPastTheIndexedPartDependOnCompletion) {
    RObject<CAudioProperties> properties(new CAudioProperties());
    properties->SetSampleRate(48000);
    RObject<CAudioIndexer> indexer(new CAudioIndexer(properties));
    int n = 0;
    CAudioSample* sample = nullptr;
    CMediaSample* any = nullptr;
    EXPECT_EQ(indexer->GetSampleAtTime(0, n, sample), RESULT_BEYOND_INDEXER_PROGRESS);
    EXPECT_EQ(indexer->GetFirstSample(any), RESULT_BEYOND_INDEXER_PROGRESS);
    EXPECT_EQ(indexer->GetLastSample(any), RESULT_BEYOND_INDEXER_PROGRESS);
    for (int i = 0; i < 10; i++) {
        RObject<CAudioSample> packet(new CAudioSample(1, 1024));
        ASSERT_EQ(indexer->AddSample(packet), 0);
    }
    EXPECT_EQ(indexer->GetDuration(), 10240);
    EXPECT_DOUBLE_EQ(indexer->GetDurationInSeconds(), 10240.0 / 48000.0);
    ASSERT_EQ(indexer->GetSampleAtTime(10239, n, sample), 0);
    ReleaseReference(sample);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(indexer->GetSampleAtTime(10240, n, sample), RESULT_BEYOND_INDEXER_PROGRESS);
    EXPECT_EQ(indexer->GetSample(10, sample), RESULT_BEYOND_INDEXER_PROGRESS);
    ASSERT_EQ(indexer->AddSample(static_cast<CAudioSample*>(nullptr)), 0);
    EXPECT_EQ(indexer->GetSampleAtTime(10240, n, sample), RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_EQ(indexer->GetSample(10, sample), RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_EQ(static_cast<CMediaIndexer*>(indexer.ObjectPointer())->AddSample(nullptr), RESULT_ARGUMENT_NULL);
    // Without properties there is no time scale.
    RObject<CMediaIndexer> bare(new CMediaIndexer(nullptr));
    EXPECT_EQ(bare->GetTimeScale(), -1);
    EXPECT_EQ(bare->GetBitRate(), 0);
}

TEST(MediaIndexerLookups, BitRate) {
    struct Case {
        const char* name;
        int64_t bytesPerSample;
        int samples;
        int duration;
        int scale;
    };
    const Case cases[] = {
        {"one megabyte in one second", 100000, 10, 9000, 90000},
        {"rounded", 1, 3, 1, 7},
        // So many bytes that the integer product would overflow.
        {"huge", INT_MAX, 8000, 1, 90000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CAudioProperties> properties(new CAudioProperties());
        properties->SetSampleRate(c.scale);
        RObject<CAudioIndexer> indexer(new CAudioIndexer(properties));
        for (int i = 0; i < c.samples; i++) {
            RObject<CAudioSample> packet(new CAudioSample(1, c.duration));
            RObject<CContainerDataReference> bytes(
                new CContainerDataReference(0, static_cast<int>(c.bytesPerSample)));
            packet->SetDataReference(bytes);
            ASSERT_EQ(indexer->AddSample(packet), 0);
        }
        const __int128 bits = static_cast<__int128>(c.bytesPerSample) * c.samples * 8;
        const __int128 end = static_cast<__int128>(c.duration) * c.samples;
        const __int128 exact = (bits * c.scale + end / 2) / end;
        const int64_t got = indexer->GetBitRate();
        EXPECT_NEAR(static_cast<double>(got), static_cast<double>(exact), static_cast<double>(exact) * 1e-12);
        if (exact < (__int128{1} << 53)) {
            EXPECT_EQ(got, static_cast<int64_t>(exact));
        }
    }
    // The figure of the track description: a megabyte over 90,000 ticks at 90 kHz.
    RObject<CVideoProperties> video(MakeVideoProperties(90000, 90000));
    RObject<CVideoIndexer> indexer(new CVideoIndexer(video));
    RObject<CVideoSample> picture(MakePicture({'I', 0, false, 1000000}, 90000));
    ASSERT_EQ(indexer->AddSample(picture), 0);
    ASSERT_EQ(indexer->AddSample(static_cast<CVideoSample*>(nullptr)), 0);
    EXPECT_EQ(indexer->GetBitRate(), 8000000);
}
