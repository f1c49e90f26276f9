#pragma once

#include "Media/Filter/AudioConverters/CAudioConverter.h"

namespace Orvelle::Kiv {

// One input track of a fan-in converter; it accepts any properties.
class CConverterTrack : public CAudioConverter {
public:
    explicit CConverterTrack(const CAudioProperties* properties);
    int Evaluate(const CAudioProperties* properties) const override;
};

} // namespace Orvelle::Kiv
