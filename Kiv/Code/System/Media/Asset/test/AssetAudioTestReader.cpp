#include "AssetAudioTestReader.h"

#include "CByteArray.h"
#include "CValueList.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>

using namespace Orvelle::Kiv;

namespace AssetTest {

CAudioProperties* PcmLayout(uint32_t format, int channels, int rate) {
    auto* p = new CAudioProperties();
    p->SetFormat(format);
    p->SetSampleRate(rate);
    p->SetChannels(channels);
    const int bytes = CAudioProperties::GetBytesPerSample(format);
    p->SetBitsPerSample(8 * bytes);
    p->SetBytesPerFrame(bytes * channels);
    p->SetFramesPerPacket(1);
    p->SetBytesPerPacket(bytes * channels);
    return p;
}

MadeUpAudioReader::MadeUpAudioReader(uint32_t kind, CAudioProperties* properties, int64_t frames)
    : CAssetAudioReader(kind), frames(frames), properties(properties) {}

MadeUpAudioReader::~MadeUpAudioReader() {
    properties->Release();
}

CValueList<unsigned int>* MadeUpAudioReader::GetFormats() {
    return new CValueList<unsigned int>();
}

int MadeUpAudioReader::SetFormat(uint32_t) {
    return RESULT_NOT_SUPPORTED;
}

CAudioProperties* MadeUpAudioReader::GetProperties() {
    return AddReference(properties);
}

int64_t MadeUpAudioReader::GetTimeScale() {
    return properties->GetSampleRate();
}

int MadeUpAudioReader::Seek(int64_t t, int) {
    if (t >= frames) return RESULT_BEYOND_END_OF_SAMPLES;
    time = t;
    return 0;
}

int MadeUpAudioReader::ReadSamples(unsigned char*, int, int, int*) {
    return RESULT_ERROR;
}

int MadeUpAudioReader::ReadSamples(CAudioSample*& block, int count) {
    ReleaseReference(block);
    block = nullptr;
    if (time >= frames) return RESULT_BEYOND_END_OF_SAMPLES;
    const int n = static_cast<int>(std::min<int64_t>(count, frames - time));
    RObject<CByteArray> bytes(new CByteArray(n * properties->GetBytesPerFrame()));
    Fill(bytes->GetData(), time, n);
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    block = new CAudioSample(n, 1);
    block->SetTime(time);
    block->SetDataReference(reference);
    time += n;
    return 0;
}

} // namespace AssetTest
