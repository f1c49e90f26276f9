#include "Media/CAudioProperties.h"

#include "CString.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>

using namespace Orvelle::Kiv;

namespace {

constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}

RObject<CAudioProperties> NewAudio(uint32_t format = 0) {
    RObject<CAudioProperties> properties(new CAudioProperties());
    properties->SetFormat(format);
    return properties;
}

std::string Value(CAudioProperties* properties, const char* key) {
    RObject<CString> text(properties->GetPropertyValue(key));
    return text != nullptr && text->GetChars() != nullptr ? text->GetChars() : "<none>";
}

TEST(CAudioProperties, Defaults) {
    RObject<CAudioProperties> p = NewAudio();
    EXPECT_EQ(F("audi"), p->GetType());
    EXPECT_EQ(48000, p->GetSampleRate());
    EXPECT_EQ(48000, p->GetTimeScale());
    EXPECT_EQ(1, p->GetChannels());
    EXPECT_EQ(16, p->GetBitsPerSample());
    EXPECT_EQ(2, p->GetBytesPerFrame());
    EXPECT_EQ(2, p->GetBytesPerPacket());
    EXPECT_EQ(1, p->GetFramesPerPacket());
    EXPECT_EQ(0, p->GetBytesPerSample());
    EXPECT_EQ(0, p->GetBitRate());
    EXPECT_EQ(0u, p->GetDecodeDelay());
    for (int i = 0; i < 32; ++i) {
        int label = -1;
        unsigned coding = 1;
        EXPECT_EQ(RESULT_OK, p->GetChannelLabel(i, label));
        EXPECT_EQ(RESULT_OK, p->GetChannelCoding(i, coding));
        EXPECT_EQ(0, label);
        EXPECT_EQ(0u, coding);
    }
}

// The uncompressed formats compute their geometry from the format and the
// channel count, whatever is stored.
TEST(CAudioProperties, UncompressedGeometry) {
    const struct {
        uint32_t format;
        int bytes, bits;
    } rows[] = {
        {F("in20"), 3, 20}, {F("02ni"), 3, 20}, {F("in24"), 3, 24}, {F("42ni"), 3, 24},
        {F("in32"), 4, 32}, {F("23ni"), 4, 32}, {F("fl32"), 4, 32}, {F("23lf"), 4, 32},
        {F("fl64"), 8, 64}, {F("46lf"), 8, 64}, {F("alaw"), 1, 8},  {F("ulaw"), 1, 8},
        {F("int8"), 1, 8},  {F("raw "), 1, 8},  {F("twos"), 2, 16}, {F("sowt"), 2, 16},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        RObject<CAudioProperties> p = NewAudio(row.format);
        p->SetChannels(6);
        p->SetBitsPerSample(12);
        p->SetBytesPerFrame(100);
        p->SetBytesPerPacket(200);
        p->SetFramesPerPacket(300);
        p->SetBitRate(1);
        EXPECT_EQ(row.bits, p->GetBitsPerSample());
        EXPECT_EQ(row.bits, p->GetBitsPerSample(7));
        EXPECT_EQ(row.bytes, p->GetBytesPerSample());
        EXPECT_EQ(row.bytes, CAudioProperties::GetBytesPerSample(row.format));
        EXPECT_EQ(6 * row.bytes, p->GetBytesPerFrame());
        EXPECT_EQ(6 * row.bytes, p->GetBytesPerPacket());
        EXPECT_EQ(1, p->GetFramesPerPacket());
        EXPECT_EQ(6LL * row.bytes * 48000 * 8, p->GetBitRate());
    }

    RObject<CAudioProperties> in24 = NewAudio(F("in24"));
    in24->SetChannels(6);
    EXPECT_EQ(6912000, in24->GetBitRate());
    // 32 channels of 64-bit samples at a high rate still fit.
    RObject<CAudioProperties> wide = NewAudio(F("fl64"));
    wide->SetChannels(32);
    wide->SetSampleRate(std::numeric_limits<int>::max());
    EXPECT_EQ(32LL * 8 * std::numeric_limits<int>::max() * 8, wide->GetBitRate());
}

TEST(CAudioProperties, OtherFormatsReportWhatIsStored) {
    for (const uint32_t format : {F("lpcm"), F("s16l"), F("331m"), F("aac "), F("WMA3"), 0u}) {
        SCOPED_TRACE(format);
        RObject<CAudioProperties> p = NewAudio(format);
        p->SetChannels(2);
        p->SetBitsPerSample(24);
        p->SetBytesPerFrame(6);
        p->SetBytesPerPacket(12);
        p->SetFramesPerPacket(2);
        p->SetBitRate(1536000);
        EXPECT_EQ(24, p->GetBitsPerSample());
        EXPECT_EQ(9, p->GetBitsPerSample(9));
        EXPECT_EQ(0, p->GetBytesPerSample());
        EXPECT_EQ(0, CAudioProperties::GetBytesPerSample(format));
        EXPECT_EQ(6, p->GetBytesPerFrame());
        EXPECT_EQ(12, p->GetBytesPerPacket());
        EXPECT_EQ(2, p->GetFramesPerPacket());
        EXPECT_EQ(1536000, p->GetBitRate());
    }
}

TEST(CAudioProperties, FixedFramesPerPacket) {
    const struct {
        uint32_t format;
        int frames;
    } rows[] = {
        {F("WMA1"), 8192}, {F("WMA2"), 8192}, {F("WMAL"), 8192}, {F("WMAP"), 8192}, {F("ac-3"), 1536},
        {F("ec-3"), 1536}, {F("mp4a"), 1024}, {F("WMA3"), 77},   {F("aac "), 77},
    };
    for (const auto& row : rows) {
        RObject<CAudioProperties> p = NewAudio(row.format);
        p->SetFramesPerPacket(77);
        EXPECT_EQ(row.frames, p->GetFramesPerPacket()) << row.format;
    }
}

TEST(CAudioProperties, SetterRanges) {
    RObject<CAudioProperties> p = NewAudio();
    EXPECT_EQ(RESULT_OK, p->SetChannels(32));
    EXPECT_EQ(RESULT_OK, p->SetChannels(0));
    for (const int bad : {33, -1}) {
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetChannels(bad));
        EXPECT_EQ(0, p->GetChannels());
    }
    EXPECT_EQ(RESULT_OK, p->SetBitsPerSample(64));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetBitsPerSample(65));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetBitsPerSample(-1));
    EXPECT_EQ(64, p->GetBitsPerSample());

    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetBytesPerFrame(-1));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetBytesPerPacket(-1));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetFramesPerPacket(-1));
    EXPECT_EQ(2, p->GetBytesPerFrame());
    EXPECT_EQ(2, p->GetBytesPerPacket());
    EXPECT_EQ(1, p->GetFramesPerPacket());
    EXPECT_EQ(RESULT_OK, p->SetFramesPerPacket(0));
    EXPECT_EQ(0, p->GetFramesPerPacket());

    // Any rate is stored, as the caller describes its stream.
    EXPECT_EQ(RESULT_OK, p->SetSampleRate(-8000));
    EXPECT_EQ(-8000, p->GetTimeScale());

    EXPECT_EQ(RESULT_OK, p->SetChannelLabel(31, 8));
    EXPECT_EQ(RESULT_OK, p->SetChannelCoding(0, F("ac-3")));
    int label = 0;
    unsigned coding = 0;
    for (const int bad : {32, -1}) {
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetChannelLabel(bad, 1));
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetChannelCoding(bad, 1));
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->GetChannelLabel(bad, label));
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->GetChannelCoding(bad, coding));
    }
    EXPECT_EQ(0, label);
    EXPECT_EQ(RESULT_OK, p->GetChannelLabel(31, label));
    EXPECT_EQ(8, label);
    EXPECT_EQ(RESULT_OK, p->GetChannelCoding(0, coding));
    EXPECT_EQ(F("ac-3"), coding);
}

TEST(CAudioProperties, CopiesTakeComputedGeometryAndUsedChannelsOnly) {
    RObject<CAudioProperties> source = NewAudio(F("sowt"));
    source->SetSampleRate(44100);
    source->SetChannels(2);
    source->SetBitsPerSample(1); // hidden by the format
    for (int i = 0; i < 32; ++i) {
        source->SetChannelLabel(i, i + 1);
        source->SetChannelCoding(i, F("dlbe"));
    }
    source->SetLanguage('d', 'e', 'u');

    RObject<CAudioProperties> copy(new CAudioProperties(source));
    copy->SetFormat(F("lpcm")); // stored values show now
    EXPECT_EQ(44100, copy->GetSampleRate());
    EXPECT_EQ(2, copy->GetChannels());
    EXPECT_EQ(16, copy->GetBitsPerSample());
    EXPECT_EQ(4, copy->GetBytesPerFrame());
    EXPECT_EQ(4, copy->GetBytesPerPacket());
    EXPECT_EQ(1, copy->GetFramesPerPacket());
    EXPECT_EQ(source->GetLanguage(), copy->GetLanguage());
    for (int i = 0; i < 32; ++i) {
        int label = -1;
        unsigned coding = 1;
        copy->GetChannelLabel(i, label);
        copy->GetChannelCoding(i, coding);
        EXPECT_EQ(i < 2 ? i + 1 : 0, label) << i;
        EXPECT_EQ(i < 2 ? F("dlbe") : 0u, coding) << i;
    }

    // Fixed frames per packet become the copy's own.
    RObject<CAudioProperties> aac = NewAudio(F("mp4a"));
    RObject<CAudioProperties> aacCopy(new CAudioProperties(aac));
    aacCopy->SetFormat(F("aac "));
    EXPECT_EQ(1024, aacCopy->GetFramesPerPacket());
}

TEST(CAudioProperties, DecodeDelayFromTheMpeg4Configuration) {
    RObject<CMpeg4AudioSpecificConfig> config(new CMpeg4AudioSpecificConfig());
    EXPECT_EQ(2112, config->GetDecodeDelay());
    RObject<CMpeg4AudioProperties> extension(new CMpeg4AudioProperties(config));

    // 'aac ' is an alias of 'mp4a': without the extension there is no delay.
    RObject<CAudioProperties> aac = NewAudio(F("aac "));
    EXPECT_EQ(0u, aac->GetDecodeDelay());
    EXPECT_EQ(RESULT_OK, aac->AddExtension(extension));
    EXPECT_EQ(2112u, aac->GetDecodeDelay());
    config->SetDecodeDelay(1024);
    EXPECT_EQ(1024u, aac->GetDecodeDelay());

    for (const uint32_t format : {F("mp4a"), F("ADTS"), F("mpga")}) {
        RObject<CAudioProperties> p = NewAudio(format);
        p->AddExtension(extension);
        EXPECT_EQ(1024u, p->GetDecodeDelay()) << format;
    }
    for (const uint32_t format : {F("ac-3"), F("sowt"), 0u}) {
        RObject<CAudioProperties> p = NewAudio(format);
        p->AddExtension(extension);
        EXPECT_EQ(0u, p->GetDecodeDelay()) << format;
    }

    // Another decoder configuration is not an MPEG-4 audio one.
    RObject<CAudioProperties> opaque = NewAudio(F("mp4a"));
    RObject<CDecoderBufferProperties> buffer(new CDecoderBufferProperties(nullptr));
    opaque->AddExtension(buffer);
    EXPECT_EQ(0u, opaque->GetDecodeDelay());
    RObject<CMpeg4AudioProperties> empty(new CMpeg4AudioProperties(nullptr));
    opaque->AddExtension(empty);
    EXPECT_EQ(0u, opaque->GetDecodeDelay());
}

TEST(CAudioProperties, AccessorTable) {
    const struct {
        const char* key;
        const char* description;
    } rows[] = {
        {MediaProperty::Mpeg2FormatIdentifier, "MPEG-2 Format Identifier"},
        {MediaProperty::Mpeg2TransportStreamPid, "Transport Stream PID"},
        {AudioProperty::LpcmTransport, "LPCM Transport"},
        {AudioProperty::MpegLayer, "MPEG Audio Layer"},
        {AudioProperty::Mpeg2AudioType, "MPEG-2 Audio Type"},
        {AudioProperty::Mpeg4ObjectType, "AAC Profile"},
        {AudioProperty::Mpeg4Transport, "AAC Transport"},
        {AudioProperty::WavLoudnessValue, "BWF Program Loudness"},
        {AudioProperty::WavLoudnessRange, "BWF Loudness Range"},
        {AudioProperty::WavMaxTruePeakLevel, "BWF True Peak Level"},
        {AudioProperty::WavMaxMomentaryLoudness, "BWF Momentary Loudness"},
        {AudioProperty::WavMaxShortTermLoudness, "BWF Short Term Loudness"},
    };
    RObject<CAudioProperties> p = NewAudio();
    const PropertyAccessor* table = p->GetPropertyAccessors();
    ASSERT_EQ(CAudioProperties::Accessors, table);
    size_t i = 0;
    for (; table[i].key != nullptr; ++i) {
        ASSERT_LT(i, std::size(rows));
        EXPECT_STREQ(rows[i].key, table[i].key);
        EXPECT_STREQ(rows[i].description, table[i].description);
    }
    EXPECT_EQ(std::size(rows), i);
}

TEST(CAudioProperties, Formatters) {
    RObject<CAudioProperties> p = NewAudio();
    const struct {
        const char* key;
        uint32_t code;
        const char* text;
    } codes[] = {
        {AudioProperty::LpcmTransport, F("AES3"), "SMPTE 382M AES"},
        {AudioProperty::LpcmTransport, F("AIFF"), "Audio Interchange Format"},
        {AudioProperty::LpcmTransport, F("AVMS"), "Avid MediaStream LPCM"},
        {AudioProperty::LpcmTransport, F("BSSD"), "SMPTE 302M"},
        {AudioProperty::LpcmTransport, F("BWF "), "SMPTE 382M Broadcast Wave"},
        {AudioProperty::LpcmTransport, F("DVDF"), "DVD LPCM"},
        {AudioProperty::LpcmTransport, F("HDMV"), "Blu-ray LPCM"},
        {AudioProperty::LpcmTransport, F("VELA"), "Vela Argus LPCM"},
        {AudioProperty::LpcmTransport, F("WAV "), "WAV%20"},
        {AudioProperty::Mpeg4Transport, F("LOAS"), "Low-Overhead Audio Stream (LOAS)"},
        {AudioProperty::Mpeg4Transport, F("ADTS"), "Audio Data Transport Stream (ADTS)"},
        {AudioProperty::Mpeg4Transport, F("RAW "), "RAW%20"},
    };
    for (const auto& row : codes) {
        p->SetFourProperty(row.key, row.code);
        EXPECT_EQ(row.text, Value(p, row.key)) << row.text;
    }

    const struct {
        const char* key;
        unsigned char value;
        const char* text;
    } bytes[] = {
        {AudioProperty::MpegLayer, 1, "Layer 3"},
        {AudioProperty::MpegLayer, 2, "Layer 2"},
        {AudioProperty::MpegLayer, 3, "Layer 1"},
        {AudioProperty::MpegLayer, 0, "0"},
        {AudioProperty::Mpeg2AudioType, 0, "Undefined"},
        {AudioProperty::Mpeg2AudioType, 1, "Clean Effects"},
        {AudioProperty::Mpeg2AudioType, 2, "Hearing Impaired"},
        {AudioProperty::Mpeg2AudioType, 3, "Visually Impaired Commentary"},
        {AudioProperty::Mpeg2AudioType, 200, "200"},
        {AudioProperty::Mpeg4ObjectType, 1, "Main"},
        {AudioProperty::Mpeg4ObjectType, 2, "Low Complexity (LC)"},
        {AudioProperty::Mpeg4ObjectType, 5, "High-Efficiency (HEv1)"},
        {AudioProperty::Mpeg4ObjectType, 29, "High-Efficiency (HEv2)"},
        {AudioProperty::Mpeg4ObjectType, 4, "4"},
    };
    for (const auto& row : bytes) {
        p->SetProperty(row.key, row.value);
        EXPECT_EQ(row.text, Value(p, row.key)) << row.key << " " << int(row.value);
    }

    const struct {
        const char* key;
        int16_t value;
        const char* text;
    } loudness[] = {
        {AudioProperty::WavLoudnessValue, -2300, "-23.00 LUFS"},
        {AudioProperty::WavMaxMomentaryLoudness, -1805, "-18.05 LUFS"},
        {AudioProperty::WavMaxShortTermLoudness, 150, "1.50 LUFS"},
        {AudioProperty::WavLoudnessRange, 1230, "12.30 LU"},
        {AudioProperty::WavMaxTruePeakLevel, -100, "-1.00 dBFS"},
        {AudioProperty::WavMaxTruePeakLevel, -32768, "-327.68 dBFS"},
    };
    for (const auto& row : loudness) {
        p->SetProperty(row.key, row.value);
        EXPECT_EQ(row.text, Value(p, row.key)) << row.key;
    }

    // A value longer than its layout is a failed read.
    const unsigned char wide[4] = {1, 2, 3, 4};
    p->SetProperty(AudioProperty::WavLoudnessValue, 4, wide);
    EXPECT_EQ("(error)", Value(p, AudioProperty::WavLoudnessValue));
    CString* out = nullptr;
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CAudioProperties::GetWavLoudnessValue(p, nullptr, out));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CAudioProperties::GetMpegLayer(nullptr, AudioProperty::MpegLayer, out));
    EXPECT_EQ(nullptr, out);
}

} // namespace
