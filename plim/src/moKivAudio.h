#pragma once

#include "RObject.h"

class moMediaRecord;

namespace Orvelle::Kiv {
class CAudioProperties;
class CAudioSample;
} // namespace Orvelle::Kiv

// Media-library properties of native 16-bit integer or 32-bit float PCM in
// the record's channels and rate: 0, or -1 for another sample size.
int KivAudioPropertiesFromMediaRecord(const moMediaRecord& record,
                                      Orvelle::Kiv::RObject<Orvelle::Kiv::CAudioProperties>& out);

// Puts size bytes into the media-library audio sample: shown in place (copy
// false; the caller keeps them alive while the sample uses them) or copied.
// Answers what setting the sample's data reference answered.
int KIV_SetAudioSampleData(Orvelle::Kiv::RObject<Orvelle::Kiv::CAudioSample>& sample, unsigned char* data,
                           int size, bool copy);
