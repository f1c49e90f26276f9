#include "Media/PropertyKeys.h"

#include "Media/CPropertyBag.h"
#include "ObjectReferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace Orvelle::Kiv;

namespace {

uint64_t Fnv1a(uint64_t hash, const std::string& text) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string Qualified(const PropertyKey& key) {
    return std::string(key.family) + "::" + key.name;
}

TEST(PropertyKeys, FamiliesHoldTheirDeclaredConstants) {
    const struct {
        const char* family;
        int count;
    } families[] = {
        {"CodeBookProperty", 348},
        {"ContainerProperty", 68},
        {"ContainerWriterProperty", 57},
        {"ContainerReaderProperty", 17},
        {"VideoProperty", 18},
        {"AudioProperty", 10},
        {"MediaProperty", 3},
        {"IndexerProperty", 2},
    };
    int total = 0;
    for (const auto& f : families) {
        EXPECT_EQ(PropertyKeys::GetFamilyCount(f.family), f.count) << f.family;
        total += f.count;
    }
    EXPECT_EQ(PropertyKeys::GetCount(), total);
    EXPECT_EQ(PropertyKeys::GetFamilyCount("Property"), 0);
    EXPECT_EQ(PropertyKeys::GetFamilyCount(nullptr), 0);
    EXPECT_EQ(PropertyKeys::Get(-1), nullptr);
    EXPECT_EQ(PropertyKeys::Get(total), nullptr);
}

// Values are found again only under the identical string, and bags outlive
// the program that wrote them: any change to a key, a name, a layout or a
// display name must be deliberate, and shows up here.
TEST(PropertyKeys, TheWholeTableIsUnchanged) {
    uint64_t keys = 0xcbf29ce484222325ull;
    uint64_t full = 0xcbf29ce484222325ull;
    for (int i = 0; i < PropertyKeys::GetCount(); ++i) {
        const PropertyKey& key = *PropertyKeys::Get(i);
        std::string line = Qualified(key) + "=";
        for (int k = 0; k < key.count; ++k)
            line += std::string(k > 0 ? "," : "") + key.keys[k];
        keys = Fnv1a(keys, line + "\n");
        full = Fnv1a(full, line + "|" + std::to_string(static_cast<int>(key.layout)) + "|" +
                               std::to_string(key.length) + "|" + (key.displayName ? key.displayName : "") +
                               "\n");
    }
    EXPECT_EQ(keys, 0x4e31cd49bdb91f04ull);
    EXPECT_EQ(full, 0x0d6935cb4f088968ull);
}

TEST(PropertyKeys, EveryConstantAndEveryKeyIsFoundAgainAcrossFamilies) {
    std::set<std::string> seen;
    int arrays = 0;
    for (int i = 0; i < PropertyKeys::GetCount(); ++i) {
        const PropertyKey* key = PropertyKeys::Get(i);
        SCOPED_TRACE(Qualified(*key));
        EXPECT_EQ(PropertyKeys::FindByName(Qualified(*key).c_str()), key);
        ASSERT_GE(key->count, 1);
        if (key->count > 1) ++arrays;
        for (int k = 0; k < key->count; ++k) {
            const char* text = key->GetKey(k);
            ASSERT_NE(text, nullptr);
            // Printable ASCII without blanks: safe as a file tag or a setting name.
            ASSERT_GT(std::strlen(text), 0u);
            for (const char* c = text; *c != 0; ++c)
                EXPECT_TRUE(*c > ' ' && *c < 127) << text;
            EXPECT_TRUE(seen.insert(text).second) << "shared key " << text;
            int index = -1;
            EXPECT_EQ(PropertyKeys::FindByKey(text, &index), key) << text;
            EXPECT_EQ(index, k);
        }
        EXPECT_EQ(key->GetKey(key->count), nullptr);
        EXPECT_EQ(key->GetKey(-1), nullptr);
    }
    EXPECT_EQ(seen.size(), 1050u);
    EXPECT_EQ(arrays, 56);
}

TEST(PropertyKeys, ConstantsNameTheirKeys) {
    const struct {
        const char* constant;
        const char* value;
        const char* key;
    } cases[] = {
        {"VideoProperty::ForceKeyFrame", VideoProperty::ForceKeyFrame, "vsmp.forceKeyFrame"},
        {"AudioProperty::WavMaxShortTermLoudness", AudioProperty::WavMaxShortTermLoudness,
         "wav.bext.max_shortterm_loudness"},
        {"MediaProperty::Mpeg2TransportStreamPid", MediaProperty::Mpeg2TransportStreamPid, "mpeg2.ts.pid"},
        {"IndexerProperty::EnableVideoMetadata", IndexerProperty::EnableVideoMetadata,
         "indexer.enable_video_metadata"},
        {"ContainerProperty::MovLocation", ContainerProperty::MovLocation,
         "com.apple.quicktime.location.ISO7609"},
        {"ContainerProperty::Mpeg2TransportRandomAccessIndicator",
         ContainerProperty::Mpeg2TransportRandomAccessIndicator,
         "mpeg2.transport_stream.random_access_indicator"},
        {"ContainerReaderProperty::PavoIngnoreMarkinMarkout",
         ContainerReaderProperty::PavoIngnoreMarkinMarkout, "pavo.ignore.markin.markout"},
        {"ContainerWriterProperty::Mpeg2TransportPmtRepetitionRate",
         ContainerWriterProperty::Mpeg2TransportPmtRepetitionRate,
         "mpeg2.transport_stream.mpt_repetition_rate"},
        {"ContainerWriterProperty::Mpeg4FastStart", ContainerWriterProperty::Mpeg4FastStart,
         "mpeg4.fast_start"},
        {"ContainerWriterProperty::AafFrameChaseUpdateInterval",
         ContainerWriterProperty::AafFrameChaseUpdateInterval, "aaf.frame.chase.update.interval"},
        {"CodeBookProperty::PreferredFormats", CodeBookProperty::PreferredFormats, "prefered_formats"},
        {"CodeBookProperty::JpegCompressorQuality", CodeBookProperty::JpegCompressorQuality, "jpeg.quality"},
        {"CodeBookProperty::X262GopLength", CodeBookProperty::X262GopLength, "x262_gop_length_N"},
        {"CodeBookProperty::Dolby90DegreePhaseShift", CodeBookProperty::Dolby90DegreePhaseShift,
         "90DegreePhaseShift"},
        {"CodeBookProperty::AudioCompressor::BitRate", CodeBookProperty::AudioCompressor::BitRate,
         "audio-compressor.bitrate"},
        {"CodeBookProperty::VideoConverter::HorizontalPixelAspectRatio",
         CodeBookProperty::VideoConverter::HorizontalPixelAspectRatio, "UserPixelAspectRaioX"},
        {"CodeBookProperty::VplConverter::UserGrayscaleImage",
         CodeBookProperty::VplConverter::UserGrayscaleImage, "UserGrayscaleImage"},
        {"CodeBookProperty::AudioConverter::SampleRate", CodeBookProperty::AudioConverter::SampleRate,
         "sample_rate"},
        {"CodeBookProperty::NielsnWatermarkSleepTime", CodeBookProperty::NielsnWatermarkSleepTime,
         "nielsen_watermark_sleep_time"},
        {"CodeBookProperty::QuickSyncCompressor::Quality", CodeBookProperty::QuickSyncCompressor::Quality,
         "qsnk.quality"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constant);
        EXPECT_STREQ(c.value, c.key);
        const PropertyKey* key = PropertyKeys::FindByName(c.constant);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->count, 1);
        EXPECT_EQ(key->keys[0], c.value); // the row is the constant itself
    }
}

TEST(PropertyKeys, ArrayConstantsAreIndexedByChannelOrLayer) {
    using namespace CodeBookProperty;
    EXPECT_STREQ(VplConverter::Overlay::Width[3], "UserOverlayWidth3");
    EXPECT_STREQ(VplConverter::MovieOverlay::ScalingFactorY[9], "UserMovieOverlayScalingFactorY9");
    EXPECT_STREQ(VplConverter::Insert::Id[0], "UserInsertId0");
    EXPECT_STREQ(VplConverter::Transform::MotionBlurSteps[5], "UserTransformMotionBlurSteps5");
    EXPECT_STREQ(AudioConverter::ChannelLabel[7], "ChannelLabel07");
    EXPECT_STREQ(AudioConverter::ChannelLabel[32], "ChannelLabel32");

    const PropertyKey* labels = PropertyKeys::FindByName("CodeBookProperty::AudioConverter::ChannelLabel");
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->keys, AudioConverter::ChannelLabel);
    EXPECT_EQ(labels->count, 33);
    int index = -1;
    EXPECT_EQ(PropertyKeys::FindByKey("ChannelLabel07", &index), labels);
    EXPECT_EQ(index, 7);
    const PropertyKey* width = PropertyKeys::FindByKey("UserOverlayWidth3", &index);
    ASSERT_NE(width, nullptr);
    EXPECT_STREQ(width->name, "VplConverter::Overlay::Width");
    EXPECT_EQ(width->count, 10);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(width->GetKey(10), nullptr);
}

TEST(PropertyKeys, LayoutsAndDisplayNamesWhereTheLibraryFixesThem) {
    const struct {
        const char* key;
        PropertyLayout layout;
        int length;
        const char* displayName;
    } cases[] = {
        {"mpeg4.fast_start", PropertyLayout::Boolean, 1, nullptr},
        {"active_format_descriptor", PropertyLayout::Byte, 1, "Active Format Descriptor (AFD)"},
        {"mpeg2.ts.pid", PropertyLayout::Int16, 2, "Transport Stream PID"},
        {"jpeg.quality", PropertyLayout::Int32, 4, nullptr},
        {"mdpm.date_time", PropertyLayout::Int64, 8, "MDPM Date/Time"},
        {"audio-compressor.bitrate", PropertyLayout::Int32Or64, 0, nullptr},
        {"mpeg4.moov_rate", PropertyLayout::Int32Or64, 0, nullptr},
        {"h264.structure", PropertyLayout::FourCharCode, 4, "H.264 Structure"},
        {"mov.clcp", PropertyLayout::FourCharCode, 4, "Caption Track"},
        {"timecode", PropertyLayout::Text, 0, "Starting Timecode"},
        {"com.apple.quicktime.album", PropertyLayout::Text, 0, "Album"},
        {"mxf.as12.adid.sd_flag", PropertyLayout::Text, 0, "AS-12 Ad-ID SD Flag"},
        {"wav.bext.coding_history", PropertyLayout::Text, 0, "BWF Coding History"},
        {"com.apple.quicktime.artwork", PropertyLayout::Unspecified, 0, nullptr},
        {"mxf.as11.ukdpp.programme", PropertyLayout::ByteArray, 0, "AS-11 UK DPP Programme"},
        {"wav.bext.umid", PropertyLayout::ByteArray, 64, "BWF UMID"},
        {"x264_compressor.preset", PropertyLayout::Unspecified, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const PropertyKey* key = PropertyKeys::FindByKey(c.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->layout, c.layout);
        EXPECT_EQ(key->length, c.length);
        if (c.displayName == nullptr)
            EXPECT_EQ(key->displayName, nullptr);
        else
            EXPECT_STREQ(key->displayName, c.displayName);
    }
}

TEST(PropertyKeys, UnknownNamesAndKeysFindNothing) {
    const char* names[] = {nullptr,
                           "",
                           "CodeBookProperty::",
                           "CodeBookPropertyVideoConverter::Width",
                           "CodeBookProperty:VideoConverter::Width",
                           "CodeBookProperty::VideoConverter::Widt",
                           "CodeBookProperty::VideoConverter::Width::",
                           "VideoConverter::Width",
                           "codebookproperty::VideoConverter::Width"};
    for (const char* name : names)
        EXPECT_EQ(PropertyKeys::FindByName(name), nullptr) << (name ? name : "(null)");
    EXPECT_NE(PropertyKeys::FindByName("CodeBookProperty::VideoConverter::Width"), nullptr);

    int index = 42;
    EXPECT_EQ(PropertyKeys::FindByKey(nullptr, &index), nullptr);
    EXPECT_EQ(PropertyKeys::FindByKey("", &index), nullptr);
    EXPECT_EQ(PropertyKeys::FindByKey("ChannelLabel33", &index), nullptr);
    EXPECT_EQ(PropertyKeys::FindByKey("SAMPLE_RATE", &index), nullptr);
    EXPECT_EQ(index, 42);
}

// The constants are what components pass to the bags: a member-mapped key
// answers only at its own width.
class JpegCompressor : public CObject, public IProperties {
public:
    JpegCompressor() : CObject(FourCharCode("jpeg")) {}
    using IProperties::GetProperty;
    using IProperties::SetProperty;
    int GetProperty(const char* key, int length, unsigned char* buffer) const override {
        if (IsKey(key, ContainerWriterProperty::Mpeg4FastStart))
            return GetMemberProperty(fastStart, length, buffer);
        return IProperties::GetProperty(key, length, buffer);
    }
    int SetProperty(const char* key, int length, const unsigned char* bytes) override {
        if (IsKey(key, ContainerWriterProperty::Mpeg4FastStart))
            return SetMemberProperty(fastStart, length, bytes);
        return IProperties::SetProperty(key, length, bytes);
    }
    int Quality() const {
        int quality = 80;
        GetProperty(CodeBookProperty::JpegCompressorQuality, quality);
        return quality;
    }
    bool fastStart = false;
};

TEST(PropertyKeys, ComponentsMeetUnderTheConstants) {
    RObject<JpegCompressor> compressor(new JpegCompressor());
    EXPECT_EQ(compressor->Quality(), 80);
    ASSERT_EQ(compressor->SetProperty("jpeg.quality", 55), 0);
    EXPECT_EQ(compressor->Quality(), 55);

    EXPECT_EQ(compressor->SetProperty(ContainerWriterProperty::Mpeg4FastStart, 1), RESULT_ERROR);
    EXPECT_EQ(compressor->GetProperty("mpeg4.fast_start"), nullptr);
    EXPECT_EQ(compressor->SetProperty("mpeg4.fast_start", true), 0);
    EXPECT_TRUE(compressor->fastStart);
    EXPECT_EQ(compressor->GetPropertyCount(), 1);
}

} // namespace
