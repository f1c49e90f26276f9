#include "Media/Container/CAudioChannelCodingAnalyzer.h"

#include "CByteArray.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/Audio/CAudioReader.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/Container/CContainer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

// Pa and Pb of the three word sizes, left-aligned in 32 bits.
constexpr uint32_t kSyncPairs[3][2] = {
    {0xF8720000u, 0x4E1F0000u}, {0x6F872000u, 0x54E1F000u}, {0x96F87200u, 0xA54E1F00u}};

bool IsSyncPair(uint32_t a, uint32_t b) {
    for (const auto& pair : kSyncPairs)
        if (a == pair[0] && b == pair[1]) return true;
    return false;
}

// What a 24-bit window keeps of a left-aligned word.
int32_t As24(int32_t word) {
    return static_cast<int32_t>(static_cast<uint32_t>(word) & 0xFFFFFF00u);
}

} // namespace

CAudioChannelCodingAnalyzer::CAudioChannelCodingAnalyzer(CContainerReader* reader)
    : CContainerAnalyzer(Code, reader) {}

uint32_t CAudioChannelCodingAnalyzer::CodingOfDataType(int dataType) {
    switch (dataType) {
    case 1:
        return FourCharCode("ac-3");
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
        return FourCharCode("mpga");
    case 7:
    case 10:
    case 11:
    case 19:
        return FourCharCode("ADTS");
    case 16:
    case 21:
        return FourCharCode("ec-3");
    case 28:
        return FourCharCode("dlbe");
    default:
        return 0;
    }
}

int CAudioChannelCodingAnalyzer::Begin() {
    if (reader == nullptr) return RESULT_BAD_ORDER_ERROR;
    std::fill(std::begin(gathered), std::end(gathered), 0);
    // Tracks past the 32nd are left out of the window and of the completion.
    trackCount = std::min(reader->GetAudioMediaCount(), MaximumTracks);
    windowChannels = 0;
    for (int i = 0; i < trackCount; i++) {
        RObject<CAudioProperties> properties(reader->GetAudioProperties(i));
        if (properties.ObjectPointer() != nullptr) windowChannels += std::max(properties->GetChannels(), 0);
    }
    window.assign(static_cast<size_t>(WindowFrames) * static_cast<size_t>(windowChannels), 0);
    begun = true;
    return 0;
}

int CAudioChannelCodingAnalyzer::End() {
    window.clear();
    window.shrink_to_fit();
    begun = false;
    return 0;
}

bool CAudioChannelCodingAnalyzer::IsComplete() {
    if (reader == nullptr || !begun) return false;
    for (int i = 0; i < trackCount; i++)
        if (gathered[i] < WindowFrames) return false;
    return true;
}

int CAudioChannelCodingAnalyzer::AnalyzeAudioSample(int media, CMediaSample* sample) {
    if (reader == nullptr || !begun) return RESULT_BAD_ORDER_ERROR;
    RObject<CAudioProperties> properties(reader->GetAudioProperties(media));
    if (properties.ObjectPointer() == nullptr) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (media >= trackCount) return 0;
    int& frames = gathered[media];
    // An ended track counts as complete; the analysis may now be due.
    if (sample == nullptr) {
        frames = WindowFrames;
        return Analyze();
    }
    if (AudioFormat::GetCanonicalFormat(properties->GetFormat()) != FourCharCode("lpcm")) {
        frames = static_cast<int>(
            std::min<int64_t>(int64_t{frames} + std::max(sample->GetDuration(), 0), WindowFrames));
        return Analyze();
    }
    auto* audio = static_cast<CAudioSample*>(sample);
    int result = reader->ReadAudioData(media, audio);
    if (result < 0) return result;
    const int channels = properties->GetChannels();
    RObject<CLockedDataReference> view(sample->GetLockedDataReference());
    RObject<CByteArray> bytes(new CByteArray(view->GetData(), view->GetLength()));
    RObject<CAudioReader> samples(
        CAudioReader::GetReader(properties->GetFormat(), channels, bytes.ObjectPointer()));
    if (samples.ObjectPointer() == nullptr) {
        frames = static_cast<int>(
            std::min<int64_t>(int64_t{frames} + std::max(sample->GetDuration(), 0), WindowFrames));
        return Analyze();
    }
    int firstChannel = 0;
    for (int i = 0; i < media; i++) {
        RObject<CAudioProperties> earlier(reader->GetAudioProperties(i));
        if (earlier.ObjectPointer() != nullptr) firstChannel += std::max(earlier->GetChannels(), 0);
    }
    const int available = samples->GetSamples();
    for (int f = 0; f < available && frames < WindowFrames; f++) {
        size_t at = static_cast<size_t>(frames) * static_cast<size_t>(windowChannels) +
                    static_cast<size_t>(firstChannel);
        for (int c = 0; c < channels; c++) {
            int word = 0;
            if ((result = samples->ReadInt32(word)) < 0) return result;
            if (firstChannel + c < windowChannels) window[at + static_cast<size_t>(c)] = As24(word);
        }
        frames++;
    }
    return Analyze();
}

int CAudioChannelCodingAnalyzer::Analyze() {
    if (!IsComplete()) return 0;
    for (int c = 0; c + 1 < windowChannels; c += 2) {
        const uint32_t code = CodingOfDataType(DataTypeOfPair(c));
        int result = SetChannelCoding(c, code);
        if (result >= 0) result = SetChannelCoding(c + 1, code);
        if (result < 0) return result;
    }
    return 0;
}

int CAudioChannelCodingAnalyzer::DataTypeOfPair(int c) const {
    // The Pc word of a sync pair in the last scanned frame would lie outside
    // the scan: only bursts starting in the first half of the window count.
    const int scanned = WindowFrames / 2;
    int zeros = 0;
    bool pcNext = false;
    for (int f = 0; f < scanned; f++) {
        const size_t at =
            static_cast<size_t>(f) * static_cast<size_t>(windowChannels) + static_cast<size_t>(c);
        const uint32_t a = static_cast<uint32_t>(window[at]);
        const uint32_t b = static_cast<uint32_t>(window[at + 1]);
        if (pcNext) return static_cast<int>((a >> 16) & 0x1F);
        if (a == 0 && b == 0) {
            zeros++;
        } else if (zeros >= 2 && IsSyncPair(a, b)) {
            pcNext = true;
        } else {
            zeros = 0;
        }
    }
    return 0;
}

int CAudioChannelCodingAnalyzer::SetChannelCoding(int channel, uint32_t code) {
    for (int i = 0; i < trackCount; i++) {
        RObject<CAudioProperties> properties(reader->GetAudioProperties(i));
        if (properties.ObjectPointer() == nullptr) continue;
        const int channels = std::max(properties->GetChannels(), 0);
        if (channel < channels) return properties->SetChannelCoding(channel, code);
        channel -= channels;
    }
    return 0;
}

} // namespace Orvelle::Kiv
