// The media format record: its cached format values, copies, lookups among
// children, row sizes and the channel/canvas alignment.
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zString.h"
#include "zTrace.h"
#include "zXML.h"

#include "BootedTestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

const testing::Environment* const kBooted = testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

namespace {

moMediaRecord VideoFormat(int width, int height, unsigned int colour) {
    moMediaRecord r(static_cast<int>(kMoVideo));
    r.SetInt32(kMoWidth, width);
    r.SetInt32(kMoHeight, height);
    r.SetInt32(kMoColourSpace, static_cast<int>(colour));
    return r;
}

// ---------------------------------------------------------------------------
// Cached values

TEST(MediaRecordCache, StoresThroughTheRecordReachTheMembers) {
    moMediaRecord r;
    EXPECT_TRUE(r.IsEmpty() || r.VariableCount() == 0);
    EXPECT_EQ(r.Width(), 0);
    EXPECT_FALSE(r.ExistsID(kMoWidth));

    const struct {
        unsigned int id;
        int value;
        int (moMediaRecord::*read)() const;
    } cases[] = {
        {kMoWidth, 1920, &moMediaRecord::Width},
        {kMoHeight, 1080, &moMediaRecord::Height},
        {kMoType, static_cast<int>(kMoAudio), &moMediaRecord::MediaType},
        {kMoColourSpace, static_cast<int>(moColourSpace::k2vuy), &moMediaRecord::ColourSpace},
        {kMoBytesPerRow, 3840, &moMediaRecord::BytesPerRow},
        {kMoBitsPerSample, 16, &moMediaRecord::BitsPerSample},
        {kMoChannels, 2, &moMediaRecord::Channels},
        {kMoSampleRate, 44100, &moMediaRecord::SampleRate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        r.SetInt32(c.id, c.value);
        EXPECT_EQ((r.*c.read)(), c.value);
        EXPECT_EQ(r.AsInt32(c.id, -1), c.value);
        EXPECT_EQ(r.VariableTypeByID(c.id), zVariable::kInt32);
    }
    // The eight live in the record's list like any other variable.
    EXPECT_EQ(r.VariableCount(), 8);
    EXPECT_EQ(r.LayoutKey(), z4CC("moRc"));
    EXPECT_EQ(r.RegisteredCount(), 8);

    // Other ids are ordinary variables.
    r.SetFloat(kMoFPS, 29.97f);
    EXPECT_EQ(r.VariableCount(), 9);
    EXPECT_FLOAT_EQ(r.AsFloat(kMoFPS, 0), 29.97f);
}

TEST(MediaRecordCache, NonIntegerValuesAreConverted) {
    moMediaRecord r;
    r.SetCString(kMoWidth, "640");
    r.SetInt64(kMoHeight, 480);
    r.SetCString(kMoChannels, "");
    EXPECT_EQ(r.Width(), 640);
    EXPECT_EQ(r.Height(), 480);
    EXPECT_EQ(r.Channels(), 0);
}

TEST(MediaRecordCache, KindConstructorAndEmptying) {
    moMediaRecord r(static_cast<int>(kMoVideo));
    EXPECT_EQ(r.MediaType(), static_cast<int>(kMoVideo));
    EXPECT_EQ(r.VariableTypeByID(kMoType), zVariable::kInt32);
    r.SetInt32(kMoWidth, 720);
    r.SetCString(kMoCodecName, "ProRes");
    r.AddChild(new moMediaRecord(static_cast<int>(kMoAudio)));

    r.MakeEmpty();
    EXPECT_EQ(r.VariableCount(), 0);
    EXPECT_EQ(r.ChildCount(), 0);
    EXPECT_EQ(r.MediaType(), 0);
    EXPECT_EQ(r.Width(), 0);
    // The cached slots are still there for the next store.
    r.SetInt32(kMoWidth, 32);
    EXPECT_EQ(r.Width(), 32);
    EXPECT_EQ(r.RegisteredCount(), 8);

    r.RemoveID(kMoWidth);
    EXPECT_FALSE(r.ExistsID(kMoWidth));
    EXPECT_EQ(r.Width(), 0);
}

// ---------------------------------------------------------------------------
// Copies

TEST(MediaRecordCopy, CopyConstructionAndAssignmentAreDeepAndComplete) {
    moMediaRecord source = VideoFormat(1280, 720, moColourSpace::krgba);
    source.set_id(77);
    source.SetCString(kMoCodecName, "H264");
    // A text long enough to live outside the variable.
    source.SetCString(kMoWidth, "1280                ");
    auto* track = new moMediaRecord(static_cast<int>(kMoAudio));
    track->SetInt32(kMoSampleRate, 48000);
    source.AddChild(track);

    moMediaRecord constructed(source);
    moMediaRecord assigned(static_cast<int>(kMoAudio));
    assigned.SetInt32(kMoChannels, 6);
    assigned.SetCString(kMoCodecName, "old");
    assigned.AddChild(new zRecord("stale"));
    assigned = source;

    for (const moMediaRecord* copy : {&constructed, &assigned}) {
        EXPECT_EQ(copy->RecordID(), 77);
        EXPECT_EQ(copy->Width(), 1280);
        EXPECT_EQ(copy->Height(), 720);
        EXPECT_EQ(copy->MediaType(), static_cast<int>(kMoVideo));
        EXPECT_EQ(copy->ColourSpace(), static_cast<int>(moColourSpace::krgba));
        EXPECT_EQ(copy->Channels(), 0);
        EXPECT_FALSE(copy->ExistsID(kMoChannels));
        EXPECT_STREQ(copy->AsCString(kMoCodecName, nullptr), "H264");
        ASSERT_EQ(copy->ChildCount(), 1);
        EXPECT_NE(copy->Child(0), track);
        EXPECT_EQ(copy->Child(0)->AsInt32(kMoSampleRate, 0), 48000);
        EXPECT_EQ(XML(*copy), XML(source));
    }

    // Independent of the source afterwards, texts included.
    source.SetCString(kMoWidth, "99");
    source.SetInt32(kMoHeight, 1);
    source.RemoveAndDeleteAllChildren();
    EXPECT_EQ(constructed.Width(), 1280);
    EXPECT_EQ(assigned.Width(), 1280);
    EXPECT_EQ(assigned.Height(), 720);
    EXPECT_EQ(assigned.ChildCount(), 1);
}

TEST(MediaRecordCopy, FromPlainRecordTakesNamedValues) {
    zRecord plain("format");
    plain.SetCString("mo_width", "640");
    plain.SetInt32("mo_height", 480);
    plain.SetInt32("type", static_cast<int>(kMoVideo));
    plain.SetCString("codecname", "MJPEG");
    plain.set_id(5);
    plain.AddChild(new zRecord("track"));

    const moMediaRecord r(plain);
    EXPECT_EQ(r.Width(), 640);
    EXPECT_EQ(r.Height(), 480);
    EXPECT_EQ(r.MediaType(), static_cast<int>(kMoVideo));
    EXPECT_STREQ(r.AsCString(kMoCodecName, nullptr), "MJPEG");
    EXPECT_EQ(r.RecordID(), 5);
    EXPECT_EQ(r.ChildCount(), 1);

    // And back into a plain record: only the values that are set come along.
    const zRecord back(r);
    EXPECT_EQ(back.AsInt32(kMoWidth, 0), 640);
    EXPECT_FALSE(back.ExistsID(kMoChannels));
}

TEST(MediaRecordCopy, SelfAssignmentChangesNothing) {
    moMediaRecord r = VideoFormat(720, 576, moColourSpace::k2vuy);
    r.SetCString(kMoCodecName, "None");
    r.AddChild(new moMediaRecord(static_cast<int>(kMoAudio)));
    const std::string before = XML(r);
    moMediaRecord& alias = r;
    r = alias;
    EXPECT_EQ(XML(r), before);
    EXPECT_EQ(r.Width(), 720);
    EXPECT_EQ(r.ChildCount(), 1);
}

TEST(MediaRecordCopy, AssigningOwnDescendantKeepsItsValues) {
    // The child dies when the parent's children are replaced; its values must
    // be taken first.
    moMediaRecord parent(static_cast<int>(kMoVideo));
    auto* child = new moMediaRecord(static_cast<int>(kMoAudio));
    child->SetInt32(kMoWidth, 1234);
    child->SetInt32(kMoSampleRate, 44100);
    child->SetCString(kMoCodecName, "a rather long codec name");
    child->AddChild(new moMediaRecord(static_cast<int>(kMoVideo)));
    parent.AddChild(child);

    parent = *child;
    EXPECT_EQ(parent.Width(), 1234);
    EXPECT_EQ(parent.MediaType(), static_cast<int>(kMoAudio));
    EXPECT_EQ(parent.SampleRate(), 44100);
    EXPECT_STREQ(parent.AsCString(kMoCodecName, nullptr), "a rather long codec name");
    ASSERT_EQ(parent.ChildCount(), 1);
    EXPECT_EQ(parent.Child(0)->AsInt32(kMoType, 0), static_cast<int>(kMoVideo));
}

TEST(MediaRecordCopy, OwnedAsChildAndDeletedThroughTheBase) {
    auto* list = new zRecord("tracks");
    for (int i = 0; i < 3; ++i) {
        auto* track = new moMediaRecord(static_cast<int>(kMoVideo));
        track->SetCString(kMoCodecName, "a codec name longer than inline");
        track->SetCString(kMoWidth, "a width given as a long text");
        list->AddChild(track);
    }
    zRecord* base = new moMediaRecord(*static_cast<moMediaRecord*>(list->Child(2)));
    EXPECT_EQ(base->AsInt32(kMoType, 0), static_cast<int>(kMoVideo));
    delete base;
    delete list;
}

// ---------------------------------------------------------------------------
// FindFirstByType

TEST(MediaRecordFind, FirstChildOfTheKind) {
    zRecord parent("movie");
    moMediaRecord out(static_cast<int>(kMoVideo));
    out.SetInt32(kMoWidth, 11);

    EXPECT_EQ(moMediaRecord::FindFirstByType(parent, static_cast<int>(kMoAudio), out), -1021);
    EXPECT_EQ(out.Width(), 11);
    EXPECT_EQ(moMediaRecord::FindFirstByType(parent, static_cast<int>(kMoAudio), nullptr), -22);
    zRecord* found = &parent;
    EXPECT_EQ(moMediaRecord::FindFirstByType(parent, static_cast<int>(kMoAudio), &found), -1021);
    EXPECT_EQ(found, nullptr);

    auto* untyped = new zRecord("track");
    auto* video = new moMediaRecord(VideoFormat(320, 240, moColourSpace::k2vuy));
    auto* audio1 = new zRecord("track");
    audio1->SetInt32(kMoType, static_cast<int>(kMoAudio));
    audio1->SetInt32(kMoSampleRate, 48000);
    auto* audio2 = new moMediaRecord(static_cast<int>(kMoAudio));
    audio2->SetInt32(kMoSampleRate, 22050);
    parent.AddChild(untyped);
    parent.AddChild(video);
    parent.AddChild(audio1);
    parent.AddChild(audio2);

    EXPECT_EQ(moMediaRecord::FindFirstByType(parent, static_cast<int>(kMoAudio), &found), 0);
    EXPECT_EQ(found, audio1);
    EXPECT_EQ(moMediaRecord::FindFirstByType(parent, 0, &found), 0);
    EXPECT_EQ(found, untyped);

    EXPECT_EQ(moMediaRecord::FindFirstByType(parent, static_cast<int>(kMoAudio), out), 0);
    EXPECT_EQ(out.MediaType(), static_cast<int>(kMoAudio));
    EXPECT_EQ(out.SampleRate(), 48000);
    EXPECT_EQ(out.Width(), 0);
    EXPECT_EQ(parent.ChildCount(), 4);

    EXPECT_EQ(moMediaRecord::FindFirstByType(parent, static_cast<int>(kMoVideo), out), 0);
    EXPECT_EQ(out.Width(), 320);
    EXPECT_EQ(out.ColourSpace(), static_cast<int>(moColourSpace::k2vuy));
}

TEST(MediaRecordFind, CopyIntoTheVeryChildLeavesItAlone) {
    zRecord parent("movie");
    auto* video = new moMediaRecord(VideoFormat(640, 360, moColourSpace::kyuvs));
    video->AddChild(new zRecord("inner"));
    parent.AddChild(video);
    EXPECT_EQ(moMediaRecord::FindFirstByType(parent, static_cast<int>(kMoVideo), *video), 0);
    EXPECT_EQ(parent.ChildCount(), 1);
    EXPECT_EQ(parent.Child(0), video);
    EXPECT_EQ(video->Width(), 640);
    EXPECT_EQ(video->ChildCount(), 1);
}

TEST(MediaRecordFind, CopyIntoTheParentItself) {
    moMediaRecord parent(static_cast<int>(kMoVideo));
    auto* audio = new moMediaRecord(static_cast<int>(kMoAudio));
    audio->SetInt32(kMoChannels, 2);
    parent.AddChild(audio);
    EXPECT_EQ(moMediaRecord::FindFirstByType(parent, static_cast<int>(kMoAudio), parent), 0);
    EXPECT_EQ(parent.MediaType(), static_cast<int>(kMoAudio));
    EXPECT_EQ(parent.Channels(), 2);
    EXPECT_EQ(parent.ChildCount(), 0);
}

// ---------------------------------------------------------------------------
// Pixel formats and row sizes

TEST(ColourSpace, FormatTable) {
    const struct {
        unsigned int format;
        int bits;
        bool yuv;
    } cases[] = {
        {moColourSpace::k2vuy, 16, true},
        {moColourSpace::kyuvs, 16, true},
        {moColourSpace::krgb6, 16, false},
        {moColourSpace::kRGBA, 32, false},
        {moColourSpace::krgb_, 32, false},
        {moColourSpace::krgba, 32, false},
        {moColourSpace::kYV12, 12, true},
        {moColourSpace::kgry8, 8, false},
        {moColourSpace::krgb8, 8, false},
        {moColourSpace::krgb2, 24, false},
        {z4CC("v210"), 0, false},
        {z4CC("BGRA"), 0, false},
        {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(moColourSpace::BitsPerPixel(static_cast<int>(c.format)), c.bits);
        EXPECT_EQ(moColourSpace::IsYUVFormat(static_cast<int>(c.format)), c.yuv);
    }
}

TEST(ColourSpace, RowSizes) {
    const struct {
        int width;
        unsigned int format;
        bool align128;
        int bytes;
    } cases[] = {
        {720, moColourSpace::k2vuy, false, 1472},
        {720, moColourSpace::k2vuy, true, 1536},
        {1920, moColourSpace::k2vuy, false, 3840},
        {1920, moColourSpace::krgba, false, 7680},
        {1, moColourSpace::kgry8, false, 64},
        {1, moColourSpace::kgry8, true, 128},
        {0, moColourSpace::krgba, false, 0},
        {5, moColourSpace::kYV12, false, 64},  // 60 bits: 7 bytes
        {11, moColourSpace::kYV12, false, 64}, // 132 bits: 16 bytes
        {720, z4CC("v210"), false, 0},
        {-10, moColourSpace::krgba, false, -0},
        // Too wide for 32 bits: no size rather than a wrapped one.
        {INT_MAX, moColourSpace::krgba, false, 0},
        {INT_MAX / 4, moColourSpace::krgba, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(moColourSpace::BytesPerRow(c.width, static_cast<int>(c.format), c.align128), c.bytes);
    }
    EXPECT_EQ(moColourSpace::BytesPerRowComponent(720, 2, false), 1472);
    EXPECT_EQ(moColourSpace::BytesPerRowComponent(720, 2, true), 1536);
    EXPECT_EQ(moColourSpace::BytesPerRowComponent(100, 3, false), 320);
    EXPECT_EQ(moColourSpace::BytesPerRowComponent(INT_MAX, 4, false), 0);
}

TEST(ColourSpace, SetBytesPerRowBasedOnFormat) {
    moMediaRecord r = VideoFormat(720, 486, moColourSpace::k2vuy);
    r.SetBytesPerRowBasedOnFormat();
    EXPECT_EQ(r.BytesPerRow(), 1472);
    EXPECT_EQ(r.VariableTypeByID(kMoBytesPerRow), zVariable::kInt32);

    moMediaRecord none(static_cast<int>(kMoVideo));
    none.SetInt32(kMoWidth, 720);
    none.SetInt32(kMoBytesPerRow, 999);
    none.SetBytesPerRowBasedOnFormat();
    EXPECT_TRUE(none.ExistsID(kMoBytesPerRow));
    EXPECT_EQ(none.BytesPerRow(), 0);
}

// ---------------------------------------------------------------------------
// Channel and canvas alignment

struct AlignCase {
    const char* what;
    int W, H;           // the record's format; 0 means not set
    int w1, h1, w2, h2; // in
    float scale;
    int w2Out, h2Out;
    float scaleOut;
};

TEST(MediaRecordAlign, Table) {
    const AlignCase cases[] = {
        // Neither side a multiple of 16: nothing moves.
        {"odd format", 1366, 769, 800, 600, 1920, 1080, 0.5f, 1920, 1080, 0.5f},
        // 4:3 media on a 16:9 canvas: d = (4/3) / (16/9) = 0.75.
        {"fits", 1280, 720, 640, 480, 1920, 1080, 1.0f, 1280, 720, 0.75f},
        // Same aspect: d = 1, scale kept.
        {"same aspect", 1920, 1080, 1280, 720, 1920, 1080, 0.8f, 1920, 1080, 0.8f},
        // No media size: d = 1.
        {"no media", 1280, 720, 0, 0, 1920, 1080, 0.6f, 1280, 720, 0.6f},
        // Only one side a multiple of 16 is enough.
        {"width multiple", 1280, 721, 1280, 720, 1280, 720, 2.0f, 1280, 721, 2.0f},
        // No format: the media size stands in.
        {"media stands in", 0, 0, 720, 480, 720, 540, 1.0f, 720, 480, 1.125f},
        // No format and no media: the canvas aspect becomes the scale.
        {"nothing", 0, 0, 0, 0, 1600, 900, 3.0f, 1600, 900, 1600.0f / 900.0f},
        // A width but no height.
        {"no height", 1280, 0, 640, 480, 1920, 1080, 1.0f, 1920, 1080, 1920.0f / 1080.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        moMediaRecord r(static_cast<int>(kMoVideo));
        if (c.W) r.SetInt32(kMoWidth, c.W);
        if (c.H) r.SetInt32(kMoHeight, c.H);
        int w1 = c.w1, h1 = c.h1, w2 = c.w2, h2 = c.h2;
        float scale = c.scale;
        r.AlignChannelAndCanvasCoordinates(w1, h1, w2, h2, scale);
        EXPECT_EQ(w1, c.w1);
        EXPECT_EQ(h1, c.h1);
        EXPECT_EQ(w2, c.w2Out);
        EXPECT_EQ(h2, c.h2Out);
        EXPECT_FLOAT_EQ(scale, c.scaleOut);
        // The record's own format is never changed.
        EXPECT_EQ(r.Width(), c.W);
        EXPECT_EQ(r.Height(), c.H);
    }
}

// ---------------------------------------------------------------------------
// XML

TEST(MediaRecordXML, CachedValuesFirstByName) {
    moMediaRecord r(static_cast<int>(kMoVideo));
    r.SetCString(zXML::kTagID, "track");
    r.SetFloat(kMoFPS, 30.0f);
    r.SetInt32(kMoHeight, 1080);
    r.SetInt32(kMoWidth, 1920);
    const std::string text = XML(r);
    const auto width = text.find("mo_width=\"1920\"");
    const auto height = text.find("mo_height=\"1080\"");
    const auto type = text.find("type=\"1986618479\"");
    const auto fps = text.find("fps=");
    ASSERT_NE(width, std::string::npos) << text;
    ASSERT_NE(height, std::string::npos) << text;
    ASSERT_NE(type, std::string::npos) << text;
    ASSERT_NE(fps, std::string::npos) << text;
    EXPECT_LT(width, height);
    EXPECT_LT(height, type);
    EXPECT_LT(type, fps);
    EXPECT_EQ(text.find("channels"), std::string::npos) << text;

    moMediaRecord back;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &back, text.c_str()), 0);
    EXPECT_EQ(back.Width(), 1920);
    EXPECT_EQ(back.Height(), 1080);
    EXPECT_EQ(back.MediaType(), static_cast<int>(kMoVideo));
    EXPECT_FLOAT_EQ(back.AsFloat(kMoFPS, 0), 30.0f);
}

} // namespace
