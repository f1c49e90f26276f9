#pragma once

// Shared by the audio benchmarks: PCM properties and samples over a copy of bytes.

#include "CByteArray.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "RObject.h"

#include <cstddef>

namespace audiobench {

using namespace Orvelle::Kiv;

inline RObject<CAudioProperties> Properties(unsigned format, int channels, int rate) {
    RObject<CAudioProperties> p(new CAudioProperties());
    p->SetFormat(format);
    p->SetChannels(channels);
    p->SetSampleRate(rate);
    return p;
}

// One packet of frames over a copy of the bytes.
inline RObject<CAudioSample> Sample(const void* bytes, size_t length, int frames) {
    RObject<CAudioSample> s(new CAudioSample(frames, 1));
    RObject<CByteArray> a(new CByteArray(static_cast<const unsigned char*>(bytes), int(length)));
    RObject<CBufferDataReference> r(new CBufferDataReference(a.ObjectPointer()));
    s->SetDataReference(r.ObjectPointer());
    return s;
}

} // namespace audiobench
