#include "Media/Asset/AudioFrames.h"

#include "CByteArray.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "RObject.h"

#include <cstdint>
#include <cstring>

namespace Orvelle::Kiv::AudioFrames {

bool Copy(CAudioSample* sample, int first, int frames, int bytesPerFrame, unsigned char* buffer, int bytes,
          int at) {
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    const int64_t from = int64_t{first} * bytesPerFrame;
    const int64_t length = int64_t{frames} * bytesPerFrame;
    if (locked == nullptr || locked->GetData() == nullptr || from + length > locked->GetLength() ||
        int64_t{at + frames} * bytesPerFrame > bytes)
        return false;
    memcpy(buffer + int64_t{at} * bytesPerFrame, locked->GetData() + from, static_cast<size_t>(length));
    return true;
}

void ZeroFrom(unsigned char* buffer, int first, int frames, int bytesPerFrame) {
    if (first < frames)
        memset(buffer + int64_t{first} * bytesPerFrame, 0,
               static_cast<size_t>(int64_t{frames - first} * bytesPerFrame));
}

CAudioSample* Wrap(const unsigned char* bytes, int frames, int bytesPerFrame) {
    RObject<CByteArray> copy(new CByteArray(bytes, frames * bytesPerFrame));
    RObject<CBufferDataReference> reference(new CBufferDataReference(copy));
    auto* sample = new CAudioSample(frames, 1);
    sample->SetDataReference(reference);
    return sample;
}

} // namespace Orvelle::Kiv::AudioFrames
