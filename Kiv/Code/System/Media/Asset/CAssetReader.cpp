#include "Media/Asset/CAssetReader.h"

#include "CThread.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/CAudioSample.h"
#include "Media/Indexer/CIndexer.h"
#include "ObjectReferences.h"

#include <algorithm>

namespace Orvelle::Kiv {

bool CAssetReader::WaitForIndexer::Wait() {
    if (remaining <= 0) return false;
    const int pause = std::min(20 * attempts + 10, 500);
    attempts++;
    CThread::Sleep(pause);
    remaining -= pause;
    return true;
}

CAssetReader::CAssetReader(uint32_t type, CAssetCodecs* inventory, CIndexer* indexer)
    : CObject(type), codecInventory(AddReference(inventory)), indexer(AddReference(indexer)) {}

CAssetReader::~CAssetReader() {
    ReleaseReference(indexer);
    ReleaseReference(codecInventory);
}

int64_t CAssetReader::GetTime() {
    return currentTime;
}

int CAssetReader::GetDuration(int) {
    return 0;
}

bool CAssetReader::GetIndexerCompleted() {
    return indexer != nullptr && indexer->GetState() == CIndexer::StateDone;
}

CAudioAssetSample::~CAudioAssetSample() {
    ReleaseReference(audioSample);
}

int CAudioAssetSample::SetAudioSample(double seconds, CAudioSample* sample, uint32_t code) {
    CAudioSample* held = AddReference(sample);
    ReleaseReference(audioSample);
    audioSample = held;
    time = seconds;
    format = code;
    return 0;
}

int CAudioAssetSample::GetAudioSample(CAudioSample*& out) const {
    out = AddReference(audioSample);
    return 0;
}

int CAudioAssetSample::GetDuration() const {
    return audioSample != nullptr ? audioSample->GetDuration() : 0;
}

int CAudioAssetSample::GetPackets() const {
    return audioSample != nullptr ? audioSample->GetPackets() : 0;
}

int CAudioAssetSample::GetFrames() const {
    return audioSample != nullptr ? audioSample->GetFrames() : 0;
}

} // namespace Orvelle::Kiv
