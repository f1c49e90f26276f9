#pragma once

#include "RObject.h"

namespace Orvelle::Kiv {
class CAudioSample;
}

// Puts size bytes into the media-library audio sample: shown in place (copy
// false; the caller keeps them alive while the sample uses them) or copied.
// Answers what setting the sample's data reference answered.
int KIV_SetAudioSampleData(Orvelle::Kiv::RObject<Orvelle::Kiv::CAudioSample>& sample, unsigned char* data,
                           int size, bool copy);
