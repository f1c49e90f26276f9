// The picture and sound kinds: descriptors read into their parameters, the
// configuration tables, and the bytes of the sound and D-10 picture elements.
#include "CByteArray.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfConstantPictureEssence.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfOp1bReader.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "Media/Mxf/CMxfVariablePictureEssence.h"
#include "Media/Mxf/MxfLabels.h"
#include "MxfEssenceTestSupport.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;
using namespace MxfEssenceTest;

namespace {

RObject<CByteArray> Array(const std::vector<unsigned char>& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

std::vector<unsigned char> ValueOf(CMxfElement* element) {
    RObject<CByteArray> bytes(element->GetBuffer());
    if (bytes == nullptr) return {};
    return std::vector<unsigned char>(bytes->GetData(), bytes->GetData() + element->GetLength());
}

// 16-bit little-endian PCM whose sample f, c is f * 16 + c + 1.
std::vector<unsigned char> Pcm16(int frames, int channels) {
    std::vector<unsigned char> out;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const int v = f * 16 + c + 1;
            out.push_back(static_cast<unsigned char>(v));
            out.push_back(static_cast<unsigned char>(v >> 8));
        }
    return out;
}

RObject<CMxfSoundSample> Sample(uint32_t format, int channels, const std::vector<unsigned char>& bytes) {
    return RObject<CMxfSoundSample>(new CMxfSoundSample(format, channels, MxfRational(48000, 1),
                                                        static_cast<int>(bytes.size()), Array(bytes)));
}

TEST(MxfEssenceSound, D10Aes3ElementsCarryEightChannelWordsAndTheFiveFrameSequence) {
    RObject<CMxfD10Aes3SoundEssence> essence(new CMxfD10Aes3SoundEssence());
    ASSERT_EQ(essence->SetChannelCount(4), 0);
    RObject<CMxfElement> element(new CMxfElement(MXF_GC_8CHANNEL_AES3_SOUND_ELEMENT));
    ASSERT_EQ(essence->EncodeElement(Sample(FourCharCode("sowt"), 4, Pcm16(1920, 4)), element), 0);
    std::vector<unsigned char> value = ValueOf(element);
    ASSERT_EQ(value.size(), 61444u);
    EXPECT_EQ(std::vector<unsigned char>(value.begin(), value.begin() + 4),
              (std::vector<unsigned char>{0x00, 0x80, 0x07, 0x0F}));
    for (int f : {0, 1, 1919}) {
        const unsigned char* frame = value.data() + 4 + 32 * f;
        for (int k = 0; k < 8; ++k) {
            const uint32_t word = frame[4 * k] | (frame[4 * k + 1] << 8) | (frame[4 * k + 2] << 16) |
                                  (uint32_t{frame[4 * k + 3]} << 24);
            const uint32_t sample = k < 4 ? static_cast<uint32_t>(f * 16 + k + 1) : 0;
            EXPECT_EQ(word, (sample << 12) | static_cast<uint32_t>(k)) << f << " " << k;
        }
    }

    // 48 kHz at 30000/1001: 1602, 1601, 1602, 1601, 1602 samples by turns.
    const int sequence[] = {1602, 1601, 1602, 1601, 1602, 1602, 1601};
    const unsigned char headers[] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x81, 0x82};
    for (size_t i = 0; i < std::size(sequence); ++i) {
        ASSERT_EQ(essence->EncodeElement(Sample(FourCharCode("sowt"), 4, Pcm16(sequence[i], 4)), element), 0);
        EXPECT_EQ(ValueOf(element)[0], headers[i]) << i;
    }

    // The words of single samples: 16 and 24 bits, in their channels.
    struct Case {
        uint32_t format;
        std::vector<unsigned char> sample;
        int channels, channel;
        std::vector<unsigned char> word;
    } cases[] = {
        {FourCharCode("sowt"), {0, 0, 0, 0, 0x34, 0x12}, 3, 2, {0x02, 0x40, 0x23, 0x01}},
        {FourCharCode("42ni"), {0xEF, 0xCD, 0xAB}, 1, 0, {0xF0, 0xDE, 0xBC, 0x0A}},
        {FourCharCode("in24"), {0xAB, 0xCD, 0xEF}, 1, 0, {0xF0, 0xDE, 0xBC, 0x0A}},
    };
    for (const Case& c : cases) {
        RObject<CMxfD10Aes3SoundEssence> one(new CMxfD10Aes3SoundEssence());
        ASSERT_EQ(one->SetChannelCount(static_cast<uint32_t>(c.channels)), 0);
        ASSERT_EQ(one->EncodeElement(Sample(c.format, c.channels, c.sample), element), 0);
        value = ValueOf(element);
        ASSERT_EQ(value.size(), 36u);
        EXPECT_EQ(
            std::vector<unsigned char>(value.begin() + 4 + 4 * c.channel, value.begin() + 8 + 4 * c.channel),
            c.word);
    }

    // More than eight channels do not fit the element.
    RObject<CMxfD10Aes3SoundEssence> wide(new CMxfD10Aes3SoundEssence());
    ASSERT_EQ(wide->SetChannelCount(9), 0);
    EXPECT_EQ(wide->EncodeElement(Sample(FourCharCode("sowt"), 9, Pcm16(4, 9)), element),
              RESULT_ARGUMENT_OUT_OF_RANGE);

    EXPECT_EQ(essence->GetBitRate(), 12288000u);
}

TEST(MxfEssenceSound, PcmElementsTakeTheirChannelsInTheKindsByteOrder) {
    // Big-endian 16-bit samples become little-endian broadcast wave, and back for AIFF.
    std::vector<unsigned char> big = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    std::vector<unsigned char> little = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE};
    RObject<CMxfBwfSoundFrame> bwf(new CMxfBwfSoundFrame());
    ASSERT_EQ(bwf->SetEssenceSample(Sample(FourCharCode("twos"), 2, big)), 0);
    RObject<CMxfElement> bwfElement(bwf->GetElement());
    EXPECT_EQ(ValueOf(bwfElement), little);
    RObject<CMxfAiffSoundFrame> aiff(new CMxfAiffSoundFrame());
    ASSERT_EQ(aiff->SetEssenceSample(Sample(FourCharCode("sowt"), 2, little)), 0);
    RObject<CMxfElement> aiffElement(aiff->GetElement());
    EXPECT_EQ(ValueOf(aiffElement), big);
    EXPECT_EQ(aiff->GetAudioFormat(), FourCharCode("twos"));

    // A track of two channels from index 2 of four-channel samples.
    RObject<CMxfAes3SoundFrame> aes(new CMxfAes3SoundFrame());
    ASSERT_EQ(aes->SetChannelIndex(2), 0);
    ASSERT_EQ(aes->SetChannelCount(2), 0);
    ASSERT_EQ(aes->SetEssenceSample(Sample(FourCharCode("sowt"), 4, Pcm16(3, 4))), 0);
    RObject<CMxfElement> aesElement(aes->GetElement());
    std::vector<unsigned char> expected;
    for (int f = 0; f < 3; ++f)
        for (int c = 2; c < 4; ++c)
            expected.insert(expected.end(), {static_cast<unsigned char>(f * 16 + c + 1), 0});
    EXPECT_EQ(ValueOf(aesElement), expected);

    // Formats without a reader, and A-law, which is not encoded here.
    EXPECT_EQ(aes->SetEssenceSample(Sample(FourCharCode("xxxx"), 2, big)), RESULT_NOT_SUPPORTED);
    RObject<CMxfAlawSoundEssence> alaw(new CMxfAlawSoundEssence());
    EXPECT_EQ(alaw->EncodeElement(Sample(FourCharCode("alaw"), 1, big), aesElement), RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(ValueOf(aesElement), expected);
}

TEST(MxfEssenceSound, SamplesTakenAsTheyAreGiveTheirWholeFrames) {
    // Bytes after the last whole frame are left out; a sample shorter than a
    // frame gives an empty element; a length beyond the sample's bytes is refused.
    const struct {
        uint32_t format;
        int sampleBytes;
    } formats[] = {{FourCharCode("sowt"), 2}, {FourCharCode("42ni"), 3}, {FourCharCode("23ni"), 4}};
    for (const auto& f : formats) {
        const int frameBytes = 2 * f.sampleBytes;
        for (const int extra : {0, 1, frameBytes - 1}) {
            for (const int frames : {0, 1, 7}) {
                std::vector<unsigned char> bytes(static_cast<size_t>(frames * frameBytes + extra));
                for (size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<unsigned char>(i * 7 + 1);
                RObject<CMxfBwfSoundEssence> bwf(new CMxfBwfSoundEssence());
                ASSERT_EQ(bwf->SetChannelCount(2), 0);
                RObject<CMxfElement> element(new CMxfElement(MXF_GC_BWF_FRAME_SOUND_ELEMENT));
                ASSERT_EQ(bwf->EncodeElement(Sample(f.format, 2, bytes), element), 0)
                    << frames << " " << extra;
                EXPECT_EQ(ValueOf(element),
                          std::vector<unsigned char>(bytes.begin(), bytes.begin() + frames * frameBytes))
                    << f.sampleBytes << " " << frames << " " << extra;
            }
        }
        const std::vector<unsigned char> four(static_cast<size_t>(4 * frameBytes), 1);
        RObject<CMxfSoundSample> overlong(new CMxfSoundSample(
            f.format, 2, MxfRational(48000, 1), static_cast<int>(four.size()) + 1, Array(four)));
        RObject<CMxfBwfSoundEssence> bwf(new CMxfBwfSoundEssence());
        ASSERT_EQ(bwf->SetChannelCount(2), 0);
        RObject<CMxfElement> element(new CMxfElement(MXF_GC_BWF_FRAME_SOUND_ELEMENT));
        EXPECT_EQ(bwf->EncodeElement(overlong, element), RESULT_NOT_SUPPORTED) << f.sampleBytes;
    }
}

TEST(MxfEssenceSound, SettersKeepToTheirRanges) {
    RObject<CMxfBwfSoundEssence> bwf(new CMxfBwfSoundEssence());
    EXPECT_EQ(bwf->GetBitRate(), 1536000u);
    EXPECT_EQ(bwf->SetChannelCount(16), 0);
    EXPECT_EQ(bwf->SetChannelCount(17), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(bwf->GetChannelCount(), 16u);
    EXPECT_EQ(bwf->SetChannelIndex(17), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(bwf->SetBitsPerSample(20), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(bwf->SetAudioFormat(FourCharCode("in24")), 0);
    EXPECT_EQ(bwf->GetBitsPerSample(), 24u);
    EXPECT_EQ(bwf->GetAudioFormat(), FourCharCode("42ni"));
    EXPECT_EQ(bwf->SetAudioFormat(FourCharCode("fl32")), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(bwf->SetCoding(MPEG2_AAC_COMPRESSED_AUDIO_CODING), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(bwf->GetCoding(), MPEG2_AAC_COMPRESSED_AUDIO_CODING); // kept all the same
    EXPECT_EQ(bwf->SetCoding(DEFAULT_UNCOMPRESSED_SOUND_CODING), 0);

    RObject<CMxfAacSoundEssence> aac(new CMxfAacSoundEssence());
    EXPECT_EQ(aac->SetBitRate(128500), 0);
    EXPECT_EQ(aac->GetBitRate(), 128000u);
    EXPECT_EQ(aac->SetBitRate(512001), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(aac->SetAudioSampleRate(MxfRational(22050, 1)), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(aac->SetAudioSampleRate(MxfRational(44100, 1)), 0);
    EXPECT_EQ(aac->SetAudioSampleRate(MxfRational(48000, 0)), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(aac->SetCoding(DEFAULT_UNCOMPRESSED_SOUND_CODING), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(aac->GetCoding(), MPEG2_AAC_COMPRESSED_AUDIO_CODING);
    EXPECT_EQ(aac->SetAudioFormat(FourCharCode("mp4a")), 0);
    EXPECT_EQ(aac->SetAudioFormat(FourCharCode("sowt")), RESULT_NOT_SUPPORTED);

    // AC-3 in AES3 travels as two 16-bit channels whatever is stored.
    RObject<CMxfAes3SoundEssence> aes(new CMxfAes3SoundEssence());
    ASSERT_EQ(aes->SetChannelCount(6), 0);
    aes->SetCoding(ATSC_A52_COMPRESSED_AUDIO);
    EXPECT_EQ(aes->GetChannelCount(), 2u);
    EXPECT_EQ(aes->GetBitsPerSample(), 16u);
}

TEST(MxfEssenceSound, DescriptorsAreBuiltAndReadBack) {
    RObject<CMxfAes3SoundFrame> frame(new CMxfAes3SoundFrame());
    ASSERT_EQ(frame->SetAudioFormat(FourCharCode("42ni")), 0);
    ASSERT_EQ(frame->SetSampleRate(MxfRational(25, 1)), 0);
    CMxfFileDescriptor* made = nullptr;
    CList<CMxfSubDescriptor>* subs = nullptr;
    ASSERT_EQ(frame->NewEssenceDescriptor(MxfTimestamp(), nullptr, made, subs), 0);
    RObject<CMxfFileDescriptor> d(made);
    ASSERT_TRUE(d->IsType(CMxfAes3AudioEssenceDescriptor::kType));
    auto* aes = static_cast<CMxfAes3AudioEssenceDescriptor*>(made);
    unsigned short blockAlign = 0;
    unsigned int bytesPerSecond = 0, bits = 0;
    ASSERT_EQ(aes->GetBlockAlign(blockAlign), 0);
    ASSERT_EQ(aes->GetAverageBytesPerSecond(bytesPerSecond), 0);
    ASSERT_EQ(aes->GetQuantizationBits(bits), 0);
    EXPECT_EQ(blockAlign, 6);
    EXPECT_EQ(bytesPerSecond, 288000u);
    EXPECT_EQ(bits, 24u);
    MxfRational rate;
    ASSERT_EQ(aes->GetSampleRate(rate), 0);
    EXPECT_EQ(rate.numerator, 25);

    // A wave descriptor whose block align disagrees with its channel count.
    RObject<CMxfWaveAudioEssenceDescriptor> wave(new CMxfWaveAudioEssenceDescriptor());
    ASSERT_EQ(wave->Initialize(), 0);
    wave->SetChannelCount(2);
    wave->SetQuantizationBits(24);
    wave->SetBlockAlign(12);
    wave->SetEssenceContainer(MXF_GC_BWF_CLIP_ESSENCE_CONTAINER);
    Log log;
    CMxfSoundElement* element = nullptr;
    ASSERT_EQ(CMxfSoundElement::Create(wave, nullptr, element), 0);
    RObject<CMxfSoundElement> held(element);
    EXPECT_TRUE(log.Has("CMxfSoundEssence::SetDescriptor: number of channels doesn't match block_align"));
    EXPECT_EQ(element->GetChannelCount(), 4u);
    EXPECT_EQ(element->GetType(), CMxfEssenceElement::kClip);
    EXPECT_EQ(element->GetSize(0), 12);
    EXPECT_FALSE(element->IsVariableSize());
    EXPECT_EQ(element->GetDataDefinition(), SOUND_ESSENCE_TRACK);
}

TEST(MxfEssenceSound, ElementFactoriesChooseByEssenceContainer) {
    struct Case {
        MxfUL container;
        uint32_t trackNumber; // 0: refused
        uint32_t type;
        const char* message;
    } cases[] = {
        {MXF_GC_D10_50_625_ESSENCE_CONTAINER, 0x06011000, CMxfEssenceElement::kUnit, nullptr},
        {MXF_GC_AES3_FRAME_ESSENCE_CONTAINER, 0x16010300, CMxfEssenceElement::kUnit, nullptr},
        {MXF_GC_BWF_FRAME_ESSENCE_CONTAINER, 0x16010100, CMxfEssenceElement::kUnit, nullptr},
        {MXF_GC_AAF_AIFF_ESSENCE_CONTAINER, 0x16010200, CMxfEssenceElement::kClip,
         "CMxfSoundElement::Create: AAF AIFF essence container is ambiguous, assuming clip wrapped"},
        {MXF_GC_ALAW_CUSTOM_ESSENCE_CONTAINER, 0, 0,
         "CMxfSoundElement::Create: unsupported essence container"},
    };
    for (const Case& c : cases) {
        RObject<CMxfGenericSoundEssenceDescriptor> d(new CMxfGenericSoundEssenceDescriptor());
        ASSERT_EQ(d->Initialize(), 0);
        d->SetEssenceContainer(c.container);
        Log log;
        CMxfSoundElement* element = nullptr;
        const int result = CMxfSoundElement::Create(d, nullptr, element);
        RObject<CMxfSoundElement> held(element);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Has(c.message)) << Text(c.container);
        }
        if (c.trackNumber == 0) {
            EXPECT_EQ(result, RESULT_NOT_SUPPORTED);
            EXPECT_EQ(element, nullptr);
            continue;
        }
        ASSERT_EQ(result, 0) << Text(c.container);
        EXPECT_EQ(element->GetElementTrackNumber(), c.trackNumber) << Text(c.container);
        EXPECT_EQ(element->GetType(), c.type);
        EXPECT_EQ(element->GetEssenceContainer(), c.container) << Text(c.container);
    }
}

// The frame kind for a descriptor, by its container and then its coding; a
// broadcast wave container with a coding it cannot hold is read as PCM.
TEST(MxfEssenceSound, FrameFactoryChoosesByContainerThenCoding) {
    enum Kind { None, Aiff, Aac, Bwf, Aes3, D10 };
    const MxfUL mpegAudio = Label("06.0e.2b.34.04.01.01.02.0d.01.03.01.02.04.40.01");
    const char* const kUnsupportedWave = "CMxfSoundUnit::Create: unsupported BWF essence coding "
                                         "06.0e.2b.34.04.01.01.03.04.02.02.02.03.03.01.00, assuming "
                                         "SMPTE-382M Default Uncompressed Sound Coding";
    struct Case {
        const char* name;
        MxfUL container;
        MxfUL coding;
        Kind kind;
        const char* message; // logged, or null for none of the three lines
    } cases[] = {
        {"AIFF", MXF_GC_AAF_AIFF_ESSENCE_CONTAINER, AIFF_UNCOMPRESSED_SOUND_CODING, Aiff, nullptr},
        {"MPEG with AAC", mpegAudio, MPEG2_AAC_COMPRESSED_AUDIO_CODING, Aac, nullptr},
        {"MPEG with PCM", mpegAudio, DEFAULT_UNCOMPRESSED_SOUND_CODING, None,
         "CMxfSoundUnit::Create: unsupported MPEG essence coding"},
        {"BWF frame with PCM", MXF_GC_BWF_FRAME_ESSENCE_CONTAINER, DEFAULT_UNCOMPRESSED_SOUND_CODING, Bwf,
         nullptr},
        {"BWF frame with Dolby E", MXF_GC_BWF_FRAME_ESSENCE_CONTAINER, DOLBY_E_COMPRESSED_AUDIO, Bwf,
         nullptr},
        {"BWF frame with AAC", MXF_GC_BWF_FRAME_ESSENCE_CONTAINER, MPEG2_AAC_COMPRESSED_AUDIO_CODING, Aac,
         nullptr},
        {"BWF unspecified wrapping with PCM", MXF_GC_BWF_AES_UNSPECIFIED_ESSENCE_CONTAINER,
         DEFAULT_UNCOMPRESSED_SOUND_CODING, Bwf, nullptr},
        {"BWF frame with A-law", MXF_GC_BWF_FRAME_ESSENCE_CONTAINER, ITU_G711_ALAW_AUDIO_CODING, Bwf,
         "CMxfSoundUnit::Create: unsupported BWF essence coding"},
        {"BWF clip with AAC", MXF_GC_BWF_CLIP_ESSENCE_CONTAINER, MPEG2_AAC_COMPRESSED_AUDIO_CODING, Bwf,
         kUnsupportedWave},
        {"BWF clip with Dolby E", MXF_GC_BWF_CLIP_ESSENCE_CONTAINER, DOLBY_E_COMPRESSED_AUDIO, Bwf, nullptr},
        {"AES3 frame", MXF_GC_AES3_FRAME_ESSENCE_CONTAINER, MXF_ZERO_UL, Aes3, nullptr},
        {"AES3 clip", MXF_GC_AES3_CLIP_ESSENCE_CONTAINER, MXF_ZERO_UL, Aes3, nullptr},
        {"AES3 constant duration", MXF_GC_AES3_CONSTANT_DURATION_ESSENCE_CONTAINER, MXF_ZERO_UL, Aes3,
         nullptr},
        {"D-10 30 Mbit/s 525", MXF_GC_D10_30_525_ESSENCE_CONTAINER, MXF_ZERO_UL, D10, nullptr},
        {"A-law custom", MXF_GC_ALAW_CUSTOM_ESSENCE_CONTAINER, ITU_G711_ALAW_AUDIO_CODING, None,
         "CMxfSoundUnit::Create: unsupported essence container"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMxfGenericSoundEssenceDescriptor> d(new CMxfGenericSoundEssenceDescriptor());
        ASSERT_EQ(d->Initialize(), 0);
        d->SetEssenceContainer(c.container);
        if (c.coding != MXF_ZERO_UL) d->SetSoundEssenceCoding(c.coding);
        d->SetAudioSampleRate(MxfRational(48000, 1));
        Log log;
        CMxfSoundUnit* made = reinterpret_cast<CMxfSoundUnit*>(1);
        const int result = CMxfSoundUnit::Create(d, made);
        RObject<CMxfSoundUnit> unit(result >= 0 ? made : nullptr);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Has(c.message)) << log.Text();
        } else {
            EXPECT_FALSE(log.Has("CMxfSoundUnit::Create")) << log.Text();
        }
        if (c.kind == None) {
            EXPECT_EQ(result, RESULT_NOT_SUPPORTED);
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_NE(unit, nullptr);
        const Kind kind = dynamic_cast<CMxfAiffSoundFrame*>(unit.ObjectPointer()) != nullptr      ? Aiff
                          : dynamic_cast<CMxfAacSoundFrame*>(unit.ObjectPointer()) != nullptr     ? Aac
                          : dynamic_cast<CMxfBwfSoundFrame*>(unit.ObjectPointer()) != nullptr     ? Bwf
                          : dynamic_cast<CMxfAes3SoundFrame*>(unit.ObjectPointer()) != nullptr    ? Aes3
                          : dynamic_cast<CMxfD10Aes3SoundFrame*>(unit.ObjectPointer()) != nullptr ? D10
                                                                                                  : None;
        EXPECT_EQ(kind, c.kind);
        // A coding the broadcast wave kind cannot hold is read as PCM.
        if (c.kind == Bwf) {
            const bool assumed = c.message != nullptr;
            EXPECT_EQ(unit->GetEssenceCoding(), assumed ? DEFAULT_UNCOMPRESSED_SOUND_CODING : c.coding);
        }
    }

    // The element-level factory gives the same frame kinds, clips aside.
    RObject<CMxfGenericSoundEssenceDescriptor> d(new CMxfGenericSoundEssenceDescriptor());
    ASSERT_EQ(d->Initialize(), 0);
    d->SetEssenceContainer(MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);
    d->SetSoundEssenceCoding(MPEG2_AAC_COMPRESSED_AUDIO_CODING);
    d->SetAudioSampleRate(MxfRational(48000, 1));
    CMxfSoundElement* made = nullptr;
    ASSERT_EQ(CMxfSoundElement::Create(d, nullptr, made), 0);
    RObject<CMxfSoundElement> element(made);
    EXPECT_NE(dynamic_cast<CMxfAacSoundFrame*>(made), nullptr);
}

// The AAC frame is labelled as broadcast wave frames are; the D-10 AES3
// frame takes the picture's label, D-10 or MPEG only.
TEST(MxfEssenceSound, EssenceContainerLabels) {
    EXPECT_EQ(RObject<CMxfAacSoundFrame>(new CMxfAacSoundFrame())->GetEssenceContainer(),
              MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);
    RObject<CMxfD10Aes3SoundFrame> d10(new CMxfD10Aes3SoundFrame());
    EXPECT_EQ(d10->GetEssenceContainer(), MXF_ZERO_UL);
    struct Case {
        MxfUL label;
        int result;
    } cases[] = {
        {MXF_GC_D10_50_625_ESSENCE_CONTAINER, 0},
        {MXF_GC_D10_50_525_ESSENCE_CONTAINER, 0},
        {MXF_GC_D10_40_625_ESSENCE_CONTAINER, 0},
        {MXF_GC_D10_40_525_ESSENCE_CONTAINER, 0},
        {MXF_GC_D10_30_625_ESSENCE_CONTAINER, 0},
        {MXF_GC_D10_30_525_ESSENCE_CONTAINER, 0},
        {MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER, 0},
        {MXF_GC_D10_50_625_CLIP_ESSENCE_CONTAINER, RESULT_NOT_SUPPORTED},
        {MXF_GC_BWF_FRAME_ESSENCE_CONTAINER, RESULT_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d10->SetEssenceContainer(c.label), c.result) << Text(c.label);
        // Kept even when refused.
        EXPECT_EQ(d10->GetEssenceContainer(), c.label) << Text(c.label);
    }
}

// Every edit unit of a frame-wrapped PCM track takes the size of the largest
// one, known from the rates before any sample is encoded; a fractional
// cadence keeps room for the fill of the shorter units.
TEST(MxfEssenceSound, FrameSizesComeFromTheRatesNotFromTheLastElement) {
    struct Case {
        const char* name;
        RObject<CMxfSoundUnit> unit;
        uint32_t format;
        uint32_t channels;
        MxfRational editRate;
        uint32_t kag;
        int64_t size;
    } cases[] = {
        {"AES3 24-bit stereo at 25", RObject<CMxfSoundUnit>(new CMxfAes3SoundFrame()), FourCharCode("42ni"),
         2, MxfRational(25, 1), 0, 11540},
        {"AES3 24-bit stereo at 29.97", RObject<CMxfSoundUnit>(new CMxfAes3SoundFrame()),
         FourCharCode("42ni"), 2, MxfRational(30000, 1001), 0, 1602 * 6 + 20 + 20},
        {"BWF 16-bit mono at 29.97 on grid 1", RObject<CMxfSoundUnit>(new CMxfBwfSoundFrame()),
         FourCharCode("sowt"), 1, MxfRational(30000, 1001), 1, 1602 * 2 + 20 + 20},
        {"BWF 16-bit stereo at 25 on grid 512", RObject<CMxfSoundUnit>(new CMxfBwfSoundFrame()),
         FourCharCode("sowt"), 2, MxfRational(25, 1), 512, 8192},
        {"AIFF 16-bit stereo at 50", RObject<CMxfSoundUnit>(new CMxfAiffSoundFrame()), FourCharCode("twos"),
         2, MxfRational(50, 1), 0, 960 * 4 + 20},
        {"D-10 AES3 at 25", RObject<CMxfSoundUnit>(new CMxfD10Aes3SoundFrame()), FourCharCode("sowt"), 4,
         MxfRational(25, 1), 0, 61464},
        {"D-10 AES3 at 29.97", RObject<CMxfSoundUnit>(new CMxfD10Aes3SoundFrame()), FourCharCode("sowt"), 4,
         MxfRational(30000, 1001), 0, 1602 * 32 + 24 + 20},
        // 51288 bytes filled to the next multiple of 512 that leaves room for a fill item.
        {"D-10 AES3 at 29.97 on grid 512", RObject<CMxfSoundUnit>(new CMxfD10Aes3SoundFrame()),
         FourCharCode("sowt"), 4, MxfRational(30000, 1001), 512, 51712},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.unit->SetAudioFormat(c.format), 0);
        ASSERT_EQ(c.unit->SetChannelCount(c.channels), 0);
        ASSERT_EQ(c.unit->SetAudioSampleRate(48000), 0);
        ASSERT_EQ(c.unit->SetSampleRate(c.editRate), 0);
        EXPECT_FALSE(c.unit->IsVariableSize());
        EXPECT_EQ(c.unit->GetSize(c.kag), c.size);
        // A short edit unit encoded last changes nothing.
        ASSERT_EQ(c.unit->SetEssenceSample(Sample(FourCharCode("sowt"), static_cast<int>(c.channels),
                                                  Pcm16(100, static_cast<int>(c.channels)))),
                  0);
        EXPECT_EQ(c.unit->GetSize(c.kag), c.size);
    }
}

// Widths other than 16 and 24 bits, as a descriptor read from a file may
// give them, have no fixed payload; clips count the bytes of one sample
// across the channels.
TEST(MxfEssenceSound, OtherSampleWidthsHaveNoFixedPayload) {
    struct Case {
        uint32_t bits;
        uint32_t channels;
        int64_t frame; // AES3 frame at 25/1
        int64_t clip;  // AES3 clip
    } cases[] = {
        {24, 2, 11540, 6},
        {16, 1, 3860, 2},
        {20, 2, 20, 0},
        {32, 2, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        RObject<CMxfGenericSoundEssenceDescriptor> d(new CMxfGenericSoundEssenceDescriptor());
        ASSERT_EQ(d->Initialize(), 0);
        d->SetSampleRate(MxfRational(25, 1));
        d->SetAudioSampleRate(MxfRational(48000, 1));
        d->SetChannelCount(c.channels);
        d->SetQuantizationBits(c.bits);
        RObject<CMxfAes3SoundFrame> frame(new CMxfAes3SoundFrame());
        RObject<CMxfAes3SoundClip> clip(new CMxfAes3SoundClip());
        d->SetEssenceContainer(MXF_GC_AES3_FRAME_ESSENCE_CONTAINER);
        ASSERT_EQ(frame->SetEssenceDescriptor(d), 0);
        d->SetEssenceContainer(MXF_GC_AES3_CLIP_ESSENCE_CONTAINER);
        ASSERT_EQ(clip->SetEssenceDescriptor(d), 0);
        EXPECT_EQ(frame->GetBitsPerSample(), c.bits);
        EXPECT_EQ(frame->GetSize(0), c.frame);
        EXPECT_EQ(clip->GetSize(0), c.clip);
    }
}

// AAC frames differ in size: the track is indexed entry by entry and each
// edit unit takes its own element's size.
TEST(MxfEssenceSound, AacFramesAreOfVariableSize) {
    RObject<CMxfAacSoundFrame> aac(new CMxfAacSoundFrame());
    EXPECT_TRUE(aac->IsVariableSize());
    RObject<CMxfElement> element(aac->GetElement());
    RObject<CByteArray> bytes(new CByteArray(300));
    bytes->Clear();
    element->SetBuffer(bytes);
    EXPECT_EQ(aac->GetSize(0), 320);
    EXPECT_EQ(aac->GetSize(1), 320);
    EXPECT_EQ(aac->GetSize(512), 512);
}

RObject<CMxfCdciPictureEssenceDescriptor> Cdci(uint8_t layout, unsigned w, unsigned h, unsigned dw,
                                               unsigned dh, int dy) {
    RObject<CMxfCdciPictureEssenceDescriptor> d(new CMxfCdciPictureEssenceDescriptor());
    EXPECT_EQ(d->Initialize(), 0);
    d->SetEssenceContainer(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER);
    d->SetFrameLayout(layout);
    d->SetStoredWidth(w);
    d->SetStoredHeight(h);
    d->SetDisplayWidth(dw);
    d->SetDisplayHeight(dh);
    d->SetDisplayYOffset(dy);
    return d;
}

TEST(MxfEssencePicture, DescriptorsReadWithTheUsualRasterCorrections) {
    struct Case {
        uint8_t layout;
        unsigned w, h, dw, dh;
        int dy;
        int height, displayHeight, offset;
    } cases[] = {
        {1, 720, 243, 720, 243, 0, 486, 486, 0}, // field heights become frame heights
        {0, 720, 512, 720, 486, 0, 512, 486, 26},      {0, 720, 512, 720, 480, 0, 512, 480, 30},
        {0, 720, 512, 720, 500, 7, 512, 512, 0},       {0, 720, 608, 720, 576, 0, 608, 576, 32},
        {0, 1920, 1088, 1920, 1088, 0, 1080, 1088, 0}, {0, 1440, 1088, 1440, 1080, 0, 1080, 1080, 0},
        {1, 1920, 540, 1920, 540, 3, 1080, 1080, 6},   {0, 720, 480, 704, 470, 5, 480, 480, 0},
    };
    for (const Case& c : cases) {
        RObject<CMxfCdciPictureEssenceDescriptor> d = Cdci(c.layout, c.w, c.h, c.dw, c.dh, c.dy);
        CMxfPictureElement* element = nullptr;
        ASSERT_EQ(CMxfPictureElement::Create(d, nullptr, element), 0);
        RObject<CMxfPictureElement> held(element);
        EXPECT_EQ(element->GetWidth(), static_cast<int>(c.w));
        EXPECT_EQ(element->GetHeight(), c.height) << c.w << "x" << c.h;
        EXPECT_EQ(element->GetDisplayHeight(), c.displayHeight) << c.w << "x" << c.h << " " << c.dh;
        EXPECT_EQ(element->GetVerticalOffset(), c.offset) << c.w << "x" << c.h << " " << c.dh;
    }

    // Field dominance from the parity of the line map, unless the descriptor says.
    struct Lines {
        int l1, l2;
        int dominanceItem; // -1: none
        uint8_t dominance;
    } lines[] = {{21, 584, -1, 1}, {21, 583, -1, 2}, {21, 583, 1, 1}, {0, 0, -1, 1}};
    for (const Lines& l : lines) {
        RObject<CMxfCdciPictureEssenceDescriptor> d = Cdci(1, 1920, 540, 1920, 540, 0);
        if (l.l1 > 0) {
            d->AddVideoLine(l.l1);
            d->AddVideoLine(l.l2);
        }
        if (l.dominanceItem >= 0) d->SetFieldDominance(static_cast<unsigned char>(l.dominanceItem));
        CMxfPictureElement* element = nullptr;
        ASSERT_EQ(CMxfPictureElement::Create(d, nullptr, element), 0);
        RObject<CMxfPictureElement> held(element);
        EXPECT_EQ(element->GetFieldDominance(), l.dominance) << l.l1 << "," << l.l2;
    }
}

TEST(MxfEssencePicture, AspectRatiosAndSubsampling) {
    RObject<CMxfMpeg2PictureEssence> essence(new CMxfMpeg2PictureEssence());
    struct Case {
        int w, h;
        MxfRational dar;
        Rational<int> par;
    } cases[] = {{720, 486, {4, 3}, {8, 9}},
                 {1920, 1080, {16, 9}, {1, 1}},
                 {720, 608, {16, 9}, {64, 45}},
                 {0, 0, {0, 1}, {0, 0}}};
    for (const Case& c : cases) {
        essence->SetWidth(c.w);
        essence->SetHeight(c.h);
        essence->SetDisplayAspectRatio(c.dar);
        EXPECT_EQ(essence->GetPixelAspectRatio(), c.par) << c.w << "x" << c.h;
    }
    ASSERT_EQ(essence->SetDisplayAspectRatio(720, 576, Rational<int>(16, 15)), 0);
    EXPECT_EQ(essence->GetDisplayAspectRatio().numerator, 4);
    EXPECT_EQ(essence->GetDisplayAspectRatio().denominator, 3);
    ASSERT_EQ(essence->SetDisplayAspectRatio(720, 486, Rational<int>(10, 11)), 0);
    EXPECT_EQ(essence->GetDisplayAspectRatio().numerator, 15);
    EXPECT_EQ(essence->GetDisplayAspectRatio().denominator, 11);

    RObject<CMxfJpeg2000PictureFrame> frame(new CMxfJpeg2000PictureFrame());
    // Only the vertical subsampling is set on a fresh JPEG 2000 essence.
    EXPECT_EQ(frame->GetHorizontalSubsampling(), 0u);
    EXPECT_EQ(frame->GetVerticalSubsampling(), 0u);
    frame->SetHorizontalSubsampling(2);
    EXPECT_EQ(frame->GetHorizontalSubsampling(), 2u);
    EXPECT_EQ(frame->GetVerticalSubsampling(), 1u);
    EXPECT_EQ(frame->SetBitRate(int64_t{1} << 32), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(frame->SetBitRate(4000000000), 0);
    EXPECT_EQ(frame->GetBitRate(), 4000000000);
}

TEST(MxfEssencePicture, ElementFactoryChoosesTheKindByContainerAndCoding) {
    struct Case {
        MxfUL container;
        MxfUL coding;
        uint32_t trackNumber; // 0: refused
        const char* message;
    } cases[] = {
        {MXF_GC_JPEG2000_ESSENCE_CONTAINER, ISO_JPEG2000_PICTURE_CODING, 0x15010800,
         "CMxfPictureElement::Create: ambiguous JPEG 2000 essence container"},
        {MXF_GC_JPEG2000_CLIP_ESSENCE_CONTAINER, ISO_JPEG2000_PICTURE_CODING, 0,
         "CMxfPictureElement::Create: unsupported essence container"},
        {MXF_GC_D10_50_625_ESSENCE_CONTAINER, D10_50_625_PICTURE_CODING, 0x05010100, nullptr},
        {MXF_GC_DV_BASED_25_625_FRAME_ESSENCE_CONTAINER, DV_BASED_25_625_PICTURE_CODING, 0x18010100, nullptr},
        {MXF_GC_VC3_FRAME_ESSENCE_CONTAINER, VC3_8H_1080I_PICTURE_CODING, 0x15010C00, nullptr},
        {MXF_GC_AVC_NAL_UNIT_STREAM_0_FRAME_ESSENCE_CONTAINER, MPEG2_MP_ML_LONG_GOP_PICTURE_CODING, 0,
         "CMxfPictureElement::Create: unsupported picture coding"},
        // A byte stream whose coding names no intra kind (or is not given) is long-GOP AVC;
        // a NAL-unit stream without its coding is refused.
        {MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER, MPEG2_MP_ML_LONG_GOP_PICTURE_CODING, 0x15010500,
         nullptr},
        {MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER, MXF_ZERO_UL, 0x15010500, nullptr},
        {MXF_GC_AVC_NAL_UNIT_STREAM_0_FRAME_ESSENCE_CONTAINER, MXF_ZERO_UL, 0,
         "CMxfPictureElement::Create: unsupported picture coding"},
        {MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER, AVC_HIGH_422_PICTURE_CODING, 0x15010500, nullptr},
        {MXF_GC_UNCOMPRESSSED_625_FRAME_ESSENCE_CONTAINER, MXF_PACKED_422_UYVY_8B_PICTURE_CODING, 0,
         "CMxfPictureElement::Create: unsupported essence container"},
    };
    for (const Case& c : cases) {
        RObject<CMxfCdciPictureEssenceDescriptor> d = Cdci(0, 1920, 1080, 1920, 1080, 0);
        d->SetEssenceContainer(c.container);
        d->SetPictureEssenceCoding(c.coding);
        Log log;
        CMxfPictureElement* element = nullptr;
        const int result = CMxfPictureElement::Create(d, nullptr, element);
        RObject<CMxfPictureElement> held(element);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Has(c.message)) << Text(c.container);
        }
        if (c.trackNumber == 0) {
            EXPECT_EQ(result, RESULT_NOT_SUPPORTED) << Text(c.container);
            EXPECT_EQ(element, nullptr);
            continue;
        }
        ASSERT_EQ(result, 0) << Text(c.container);
        EXPECT_EQ(element->GetElementTrackNumber(), c.trackNumber) << Text(c.container);
        if (MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER.Matches(c.container)) {
            EXPECT_EQ(dynamic_cast<CMxfAvcPictureFrame*>(element) != nullptr,
                      !ANY_AVC_INTRA_HIGH_422_PICTURE_CODING.Matches(c.coding))
                << Text(c.coding);
        }
    }
}

TEST(MxfEssencePicture, Op1bTracksHoldTheElementOfTheirDescriptor) {
    RObject<CMxfCdciPictureEssenceDescriptor> d = Cdci(0, 1920, 1080, 1920, 1080, 0);
    d->SetEssenceContainer(AAF_GENERIC_ESSENCE_CONTAINER);
    d->SetPictureEssenceCoding(VC3_8L_1080P_PICTURE_CODING);
    RObject<CValueList<MxfUL>> containers(new CValueList<MxfUL>());
    containers->AddValue(MXF_GC_VC3_FRAME_ESSENCE_CONTAINER);
    CMxfOp1bInternalPackage* made = nullptr;
    ASSERT_EQ(CMxfOp1bInternalPackage::Create(MxfUMID(), MxfRational(25, 1), 10, 1, 2, d, containers, made),
              0);
    RObject<CMxfOp1bInternalPackage> track(made);
    RObject<CMxfPictureElement> picture(track->GetPictureElement());
    ASSERT_NE(picture, nullptr);
    RObject<CMxfSoundElement> sound(track->GetSoundElement());
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(picture->GetEssenceCompression(), 1253u);
    EXPECT_EQ(track->GetEssenceContainer(), MXF_GC_VC3_FRAME_ESSENCE_CONTAINER);

    // A kind the library does not read is no track: the factory says so.
    RObject<CMxfCdciPictureEssenceDescriptor> unknown = Cdci(0, 720, 576, 720, 576, 0);
    unknown->SetEssenceContainer(MXF_GC_ALAW_CUSTOM_ESSENCE_CONTAINER);
    Log log;
    made = nullptr;
    EXPECT_EQ(
        CMxfOp1bInternalPackage::Create(MxfUMID(), MxfRational(25, 1), 10, 1, 2, unknown, nullptr, made),
        RESULT_NOT_SUPPORTED);
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(log.Has("unsupported essence container"));
}

TEST(MxfEssencePicture, ConfigurationTablesGiveSizesRatesAndLabels) {
    RObject<CMxfD10PictureEssence> d10(new CMxfD10PictureEssence());
    ASSERT_EQ(d10->SetVideoFormat(FourCharCode("mx5p")), 0);
    EXPECT_EQ(d10->GetFrameSize(), 250000);
    EXPECT_EQ(d10->GetBitRate(), 50000000);
    EXPECT_EQ(d10->GetVerticalOffset(), 32);
    ASSERT_EQ(d10->SetVideoFormat(FourCharCode("mx5n")), 0);
    EXPECT_EQ(d10->GetBitRate(), 49999840); // 208541 * 30000 / 1001 = 6249980 (truncated), * 8
    EXPECT_EQ(d10->GetVerticalOffset(), 26);
    EXPECT_EQ(d10->SetVideoFormat(FourCharCode("mx6p")), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(d10->GetFrameSize(), 208541);

    // DV by container byte 15 or by coding; the aspect ratio is kept by a coding.
    RObject<CMxfDvPictureEssence> dv(new CMxfDvPictureEssence());
    dv->SetDisplayAspectRatio(MxfRational(16, 9));
    MxfUL container = MXF_GC_DV_BASED_25_625_FRAME_ESSENCE_CONTAINER;
    ASSERT_EQ(dv->SetCoding(container), 0);
    EXPECT_EQ(dv->GetVideoFormat(), FourCharCode("dvpp"));
    EXPECT_EQ(dv->GetCoding(), DV_BASED_25_625_PICTURE_CODING);
    EXPECT_EQ(dv->GetDisplayAspectRatio().numerator, 16);
    ASSERT_EQ(dv->SetCoding(DV_BASED_25_625_PICTURE_CODING), 0);
    EXPECT_EQ(dv->GetFrameSize(), 144000);
    ASSERT_EQ(dv->SetVideoFormat(FourCharCode("dvpp")), 0);
    EXPECT_EQ(dv->GetDisplayAspectRatio().numerator, 4);
    EXPECT_EQ(dv->SetCoding(D10_50_625_PICTURE_CODING), RESULT_NOT_SUPPORTED);

    // VC-3 labels of any registry version name their compression id.
    RObject<CMxfVc3PictureEssence> vc3(new CMxfVc3PictureEssence());
    MxfUL old = VC3_8H_1080I_PICTURE_CODING;
    old.SetByte(8, 0x01);
    ASSERT_EQ(vc3->SetCoding(old), 0);
    EXPECT_EQ(vc3->GetEssenceCompression(), 1243u);
    EXPECT_EQ(vc3->GetCoding().GetByte(8), 0x0A);
    EXPECT_EQ(vc3->GetFrameSize(), 917504);
    EXPECT_EQ(vc3->SetEssenceCompression(1234), RESULT_NOT_SUPPORTED);
    RObject<CMxfDnxHdPictureEssence> dnxhd(new CMxfDnxHdPictureEssence());
    ASSERT_EQ(dnxhd->SetEssenceCompression(1253), 0);
    EXPECT_EQ(dnxhd->GetCoding(), DNXHD_PICTURE_CODING);
    EXPECT_EQ(dnxhd->GetFrameSize(), 188416);
    EXPECT_EQ(dnxhd->SetCoding(VC3_8H_1080I_PICTURE_CODING), RESULT_NOT_SUPPORTED);

    // Uncompressed: frame sizes by coding, container labels by raster and rate.
    struct Yuv {
        uint32_t format;
        int w, h;
        MxfRational rate;
        int frameSize;
        unsigned char byte15, byte16;
    } yuvs[] = {
        {FourCharCode("v210"), 1920, 1080, {25, 1}, 5529600, 0x02, 0x20},
        {FourCharCode("UYVY"), 720, 486, {30000, 1001}, 699840, 0x01, 0x00},
        {FourCharCode("v210"), 1280, 720, {60, 1}, 2453760, 0x03, 0x24},
        {FourCharCode("YUYV"), 1024, 768, {25, 1}, 1572864, 0xFF, 0xFF},
    };
    for (const Yuv& y : yuvs) {
        RObject<CMxfYuvPictureEssence> yuv(new CMxfYuvPictureEssence());
        ASSERT_EQ(yuv->SetVideoFormat(y.format), 0);
        yuv->SetWidth(y.w);
        yuv->SetHeight(y.h);
        yuv->SetSampleRate(y.rate);
        EXPECT_EQ(yuv->GetFrameSize(), y.frameSize) << y.w;
        EXPECT_EQ(yuv->GetEssenceContainer().GetByte(15), y.byte15) << y.w;
        EXPECT_EQ(yuv->GetEssenceContainer().GetByte(16), y.byte16) << y.w;
    }
    RObject<CMxfYuvPictureEssence> yuv(new CMxfYuvPictureEssence());
    yuv->SetFrameLayout(1);
    yuv->SetHeight(720);
    CMxfFileDescriptor* made = nullptr;
    CList<CMxfSubDescriptor>* subs = nullptr;
    EXPECT_EQ(yuv->NewDescriptor(MxfTimestamp(), nullptr, made, subs), RESULT_NOT_SUPPORTED);
    RObject<CMxfFileDescriptor> dropped(made);
}

TEST(MxfEssencePicture, D10ElementsArePaddedToTheFrameSize) {
    RObject<CMxfD10PictureEssence> d10(new CMxfD10PictureEssence());
    ASSERT_EQ(d10->SetVideoFormat(FourCharCode("mx4p")), 0);
    auto encode = [&d10](const std::vector<unsigned char>& bytes, std::vector<unsigned char>& value) {
        RObject<CMxfPictureSample> sample(
            new CMxfPictureSample(CTimeCode(), 0, 0, static_cast<int>(bytes.size()), Array(bytes)));
        RObject<CMxfElement> element(new CMxfElement(MXF_GC_D10_PICTURE_ELEMENT));
        const int result = d10->EncodeElement(sample, element);
        value = ValueOf(element);
        return result;
    };
    std::vector<unsigned char> frame(200000, 0x11), value;
    ASSERT_EQ(encode(frame, value), 0);
    EXPECT_EQ(value, frame);
    std::vector<unsigned char> shorter(190000, 0x22);
    ASSERT_EQ(encode(shorter, value), 0);
    ASSERT_EQ(value.size(), 200000u);
    EXPECT_EQ(value[189999], 0x22);
    EXPECT_EQ(value[190000], 0x00);
    EXPECT_EQ(value[199999], 0x00);
    EXPECT_EQ(encode(std::vector<unsigned char>(210000, 0x33), value), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_LT(encode(std::vector<unsigned char>(10, 0x33), value), 0);

    // A whole picture element gives its value.
    std::vector<unsigned char> klv(MXF_GC_D10_PICTURE_ELEMENT.GetBytes(),
                                   MXF_GC_D10_PICTURE_ELEMENT.GetBytes() + 16);
    klv.insert(klv.end(), {0x83, 0x03, 0x0D, 0x40});
    klv.insert(klv.end(), frame.begin(), frame.end());
    ASSERT_EQ(encode(klv, value), 0);
    EXPECT_EQ(value, frame);
    // One claiming more than a frame, or more than it holds, is refused.
    klv[18] = 0x0E;
    EXPECT_EQ(encode(klv, value), RESULT_ERROR);
    std::vector<unsigned char> cut(klv.begin(), klv.begin() + 1000);
    cut[18] = 0x0D;
    EXPECT_LT(encode(cut, value), 0);
}

} // namespace
