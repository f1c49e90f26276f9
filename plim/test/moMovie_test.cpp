#include "moMovie.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// A movie that implements only what every movie must: its tracks.
class TrackMovie : public moMovie {
public:
    explicit TrackMovie(unsigned tracks) : fTracks(tracks) {}

    unsigned CountTracks() const override { return fTracks; }
    int TrackInformation(unsigned index, moMediaRecord& out) override {
        // Filled by assignment, as readers do from their own track formats.
        moMediaRecord track(index == 0 ? static_cast<int>(kMoVideo) : static_cast<int>(kMoAudio));
        track.SetInt32(kMoWidth, 640 + static_cast<int>(index));
        track.SetCString(zRecord::kXMLTagID, "source");
        out = track;
        ++fInfoCalls;
        return 0;
    }
    unsigned FormatID() const override { return 0xF00D; }
    const char* FormatName() const override { return "TestFormat"; }
    int GetDescription(zRecord&) override { return 0; }
    int GetFileExtension(unsigned, zString& out) override {
        out = "tst";
        return 0;
    }

    int fInfoCalls = 0;

private:
    unsigned fTracks;
};

struct MovieDeleter {
    void operator()(moMovie* movie) const { movie->Release(); }
};
using MoviePtr = std::unique_ptr<TrackMovie, MovieDeleter>;

TEST(moMovie, BaseAnswersNotSupportedToEveryCreateWriteAndOutputOperation) {
    MoviePtr movie(new TrackMovie(1));
    zRecord preset, request, reply, result, outputs;
    moMediaRecord format(static_cast<int>(kMoVideo));
    moStream* stream = reinterpret_cast<moStream*>(0x1);
    zRecord outputRecord;
    moOutputAccessor output(outputRecord);

    EXPECT_EQ(-28, movie->CreateStreams(preset));
    EXPECT_EQ(-28, movie->GetWriteStreamForType(static_cast<int>(kMoVideo), &stream));
    EXPECT_EQ(-28, movie->CreateWriteStream(format, &stream));
    EXPECT_EQ(-28, movie->CreateReadStream(0, &stream));
    EXPECT_EQ(-28, movie->CreateDiskFile("/tmp/nowhere.mov"));
    EXPECT_EQ(-28, movie->BeginWritingFromDestination(outputs, nullptr, result));
    for (mo_output_update update : {1, 2, 3, 7})
        EXPECT_EQ(-28, movie->UpdateOutput(output, nullptr, result, update)) << update;
    EXPECT_EQ(-28, movie->BeginWriting(nullptr));
    EXPECT_EQ(-28, movie->FinishWriting());
    EXPECT_EQ(reinterpret_cast<moStream*>(0x1), stream) << "a refusing base must not touch the out pointer";

    EXPECT_FALSE(movie->IsOutputActive(1));
    EXPECT_FALSE(movie->IsOutputActive(2));
    EXPECT_EQ(0, movie->ExecuteRPC(request, reply));
    EXPECT_EQ(0, movie->StatisticsControl(request, reply));
    EXPECT_EQ(0, reply.VariableCount());
}

TEST(moMovie, OffersNoInterfaceAndCountsReferences) {
    TrackMovie* movie = new TrackMovie(0);
    void* iface = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(-1, movie->QueryInterface("moXINetworkPush", &iface));
    EXPECT_EQ(nullptr, iface);
    EXPECT_EQ(2, movie->AddRef());
    EXPECT_EQ(1, movie->Release());
    EXPECT_EQ(0, movie->Release());
}

TEST(moMovie, StatisticsObserverStartsAtZero) {
    MoviePtr movie(new TrackMovie(0));
    EXPECT_EQ(0, movie->StatisticsObserver());
    movie->SetStatisticsObserver(4711);
    EXPECT_EQ(4711, movie->StatisticsObserver());
}

TEST(moMovie, ArchiveTracksWithoutTracksLeavesRecordUntouched) {
    MoviePtr movie(new TrackMovie(0));
    zRecord out;
    out.SetInt32("keep", 5);
    EXPECT_EQ(-1022, movie->ArchiveTracksToRecord(out));
    EXPECT_EQ(1, out.VariableCount());
    EXPECT_FALSE(out.ExistsID(zRecord::kXMLTagID));
    EXPECT_EQ(0, out.ChildCount());
    EXPECT_EQ(0, movie->fInfoCalls);
}

TEST(moMovie, ArchiveTracksDescribesMovieAndAppendsTracksInOrder) {
    MoviePtr movie(new TrackMovie(2));
    zRecord out;
    out.AddChild(new zRecord("earlier"));
    ASSERT_EQ(0, movie->ArchiveTracksToRecord(out));

    EXPECT_STREQ("movie", out.AsCString(zRecord::kXMLTagID, ""));
    EXPECT_STREQ("TestFormat", out.AsCString("format_name", ""));
    EXPECT_EQ(0xF00D, out.AsInt32("format_id", 0));
    int formatIDType = -1;
    for (int n = 0; n < out.VariableCount(); ++n) {
        const char* name = out.VariableName(static_cast<unsigned>(n));
        if (name && std::string(name) == "format_id")
            formatIDType = out.VariableType(static_cast<unsigned>(n));
    }
    EXPECT_EQ(zVariable::kInt32, formatIDType);
    ASSERT_EQ(3, out.ChildCount());
    EXPECT_STREQ("earlier", out.Child(0)->AsCString(zRecord::kXMLTagID, ""));
    for (unsigned i = 0; i < 2; ++i) {
        auto* track = dynamic_cast<moMediaRecord*>(out.Child(i + 1));
        ASSERT_NE(nullptr, track) << "tracks are media records";
        EXPECT_STREQ("track", track->AsCString(zRecord::kXMLTagID, ""));
        EXPECT_EQ(640 + static_cast<int>(i), track->Width());
        EXPECT_EQ(static_cast<int>(i == 0 ? kMoVideo : kMoAudio), track->MediaType());
    }
}

} // namespace
