#include "CByteArray.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/Container/CAudioChannelCodingAnalyzer.h"
#include "Media/Container/CContainer.h"
#include "Media/CreateDataReference.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

// A container whose audio tracks are only their properties.
class TracksOnly : public CContainerReader {
public:
    TracksOnly() : CContainerReader(FourCharCode("tcca")) {}
    ~TracksOnly() override {
        for (CAudioProperties* p : tracks)
            p->Release();
    }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
    int GetAudioMediaCount() override { return static_cast<int>(tracks.size()); }
    CAudioProperties* GetAudioProperties(int index) override {
        if (index < 0 || index >= static_cast<int>(tracks.size())) return nullptr;
        return AddReference(tracks[static_cast<size_t>(index)]);
    }
    void Add(uint32_t format, int channels, int bits) {
        auto* p = new CAudioProperties();
        p->SetFormat(format);
        p->SetSampleRate(48000);
        p->SetChannels(channels);
        p->SetBitsPerSample(bits);
        tracks.push_back(p);
    }
    uint32_t Coding(int track, int channel) {
        unsigned code = 0xFFFFFFFF;
        tracks[static_cast<size_t>(track)]->GetChannelCoding(channel, code);
        return code;
    }
    std::vector<CAudioProperties*> tracks;
};

// frames x channels of samples as words of bytesPerSample.
CAudioSample* Pcm(const std::vector<std::vector<int32_t>>& frames, int bytesPerSample) {
    std::vector<unsigned char> bytes;
    for (const auto& frame : frames)
        for (int32_t v : frame)
            for (int b = 0; b < bytesPerSample; b++) {
                // 'sowt' is little-endian, 'in24' big-endian.
                const int shift = bytesPerSample == 3 ? 8 * (2 - b) : 8 * b;
                bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> shift));
            }
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CMediaSampleDataReference> reference;
    CreateAudioDataReference(array.ObjectPointer(), reference);
    auto* sample = new CAudioSample(static_cast<int>(frames.size()), 1);
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

// A stereo window of 4096 frames with a 16-bit burst whose sync pair is at frame at.
std::vector<std::vector<int32_t>> Burst(int at, int32_t pa, int32_t pb, int32_t pc) {
    std::vector<std::vector<int32_t>> frames(4096, std::vector<int32_t>{0x1234, 0x0321});
    for (int f = 0; f < at; f++)
        frames[static_cast<size_t>(f)] = {0x1111, 0x2222};
    if (at >= 2) frames[static_cast<size_t>(at - 2)] = frames[static_cast<size_t>(at - 1)] = {0, 0};
    frames[static_cast<size_t>(at)] = {pa, pb};
    frames[static_cast<size_t>(at + 1)] = {pc, 0x0100};
    return frames;
}

uint32_t AnalyzeStereo(uint32_t format, int bytes, const std::vector<std::vector<int32_t>>& frames) {
    RObject<TracksOnly> reader(new TracksOnly());
    reader->Add(format, 2, bytes * 8);
    RObject<CContainerAnalyzer> analyzer(
        CContainerAnalyzer::Create(reader.ObjectPointer(), CAudioChannelCodingAnalyzer::Code));
    EXPECT_NE(analyzer.ObjectPointer(), nullptr);
    EXPECT_EQ(analyzer->Begin(), 0);
    // In two samples, so that the window is filled across them.
    std::vector<std::vector<int32_t>> first(frames.begin(), frames.begin() + 1000);
    std::vector<std::vector<int32_t>> rest(frames.begin() + 1000, frames.end());
    RObject<CAudioSample> a(Pcm(first, bytes));
    RObject<CAudioSample> b(Pcm(rest, bytes));
    EXPECT_EQ(analyzer->AnalyzeAudioSample(0, a.ObjectPointer()), 0);
    EXPECT_FALSE(analyzer->IsComplete());
    EXPECT_EQ(analyzer->AnalyzeAudioSample(0, b.ObjectPointer()), 0);
    EXPECT_TRUE(analyzer->IsComplete());
    EXPECT_EQ(reader->Coding(0, 0), reader->Coding(0, 1));
    EXPECT_EQ(analyzer->End(), 0);
    return reader->Coding(0, 0);
}

} // namespace

TEST(AudioChannelCodingAnalyzer, BurstsNeedTwoSilentFramesAndTheFirstHalfOfTheWindow) {
    struct Case {
        const char* name;
        uint32_t format;
        int bytes;
        int at;
        int32_t pa, pb, pc;
        uint32_t expected;
    } cases[] = {
        {"dolby e", FourCharCode("sowt"), 2, 2, 0xF872, 0x4E1F, 0x001C, FourCharCode("dlbe")},
        {"ac-3", FourCharCode("sowt"), 2, 100, 0xF872, 0x4E1F, 0x0001, FourCharCode("ac-3")},
        {"adts", FourCharCode("sowt"), 2, 100, 0xF872, 0x4E1F, 0x0007, FourCharCode("ADTS")},
        {"type without code", FourCharCode("sowt"), 2, 100, 0xF872, 0x4E1F, 0x0002, 0},
        {"one silent frame", FourCharCode("sowt"), 2, 1, 0xF872, 0x4E1F, 0x001C, 0},
        {"last frame found", FourCharCode("sowt"), 2, 2046, 0xF872, 0x4E1F, 0x0001, FourCharCode("ac-3")},
        {"too late", FourCharCode("sowt"), 2, 2047, 0xF872, 0x4E1F, 0x0001, 0},
        {"20-bit", FourCharCode("in24"), 3, 10, 0x6F8720, 0x54E1F0, 0x001C00, FourCharCode("dlbe")},
        {"24-bit", FourCharCode("in24"), 3, 10, 0x96F872, 0xA54E1F, 0x001500, FourCharCode("ec-3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnalyzeStereo(c.format, c.bytes, Burst(c.at, c.pa, c.pb, c.pc)), c.expected);
    }
}

TEST(AudioChannelCodingAnalyzer, TracksShareTheWindowAndCompleteTogether) {
    // An AC-3 track (not PCM), then three mono PCM tracks: pairs are (ac-3
    // channels 0 and 1), (mono 0, mono 1); mono 2 is left alone.
    RObject<TracksOnly> reader(new TracksOnly());
    reader->Add(FourCharCode("ac-3"), 2, 0);
    reader->Add(FourCharCode("sowt"), 1, 16);
    reader->Add(FourCharCode("sowt"), 1, 16);
    reader->Add(FourCharCode("sowt"), 1, 16);
    RObject<CContainerAnalyzer> analyzer(
        CContainerAnalyzer::Create(reader.ObjectPointer(), CAudioChannelCodingAnalyzer::Code));
    ASSERT_NE(analyzer.ObjectPointer(), nullptr);
    EXPECT_EQ(analyzer->AnalyzeAudioSample(0, nullptr), RESULT_BAD_ORDER_ERROR);
    ASSERT_EQ(analyzer->Begin(), 0);
    EXPECT_EQ(analyzer->AnalyzeAudioSample(9, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    std::vector<std::vector<int32_t>> stereo = Burst(5, 0xF872, 0x4E1F, 0x001C);
    std::vector<std::vector<int32_t>> left, right, other;
    for (const auto& frame : stereo) {
        left.push_back({frame[0]});
        right.push_back({frame[1]});
        other.push_back({0});
    }
    RObject<CAudioSample> l(Pcm(left, 2)), r(Pcm(right, 2)), o(Pcm(other, 2));
    EXPECT_EQ(analyzer->AnalyzeAudioSample(1, l.ObjectPointer()), 0);
    EXPECT_EQ(analyzer->AnalyzeAudioSample(2, r.ObjectPointer()), 0);
    EXPECT_EQ(analyzer->AnalyzeAudioSample(3, o.ObjectPointer()), 0);
    // The compressed track counts its frames without touching the window.
    RObject<CAudioSample> ac3(new CAudioSample(2, 1536));
    EXPECT_EQ(analyzer->AnalyzeAudioSample(0, ac3.ObjectPointer()), 0);
    EXPECT_FALSE(analyzer->IsComplete());
    // A track that ends early counts as complete.
    EXPECT_EQ(analyzer->AnalyzeAudioSample(0, nullptr), 0);
    EXPECT_TRUE(analyzer->IsComplete());
    EXPECT_EQ(reader->Coding(0, 0), 0u);
    EXPECT_EQ(reader->Coding(0, 1), 0u);
    EXPECT_EQ(reader->Coding(1, 0), FourCharCode("dlbe"));
    EXPECT_EQ(reader->Coding(2, 0), FourCharCode("dlbe"));
    EXPECT_EQ(reader->Coding(3, 0), 0u);
    EXPECT_EQ(CContainerAnalyzer::Create(reader.ObjectPointer(), FourCharCode("none")), nullptr);
}
