#pragma once

#include "CObject.h"
#include "Media/CPropertyBag.h"

#include <cstdint>

namespace Orvelle::Kiv {

// What the readers of one media of an asset share: an object of their own
// type code with a property bag that is free for the caller (the settings
// a reader passes on to what it drives).
class CAssetMediaReader : public CObject, public IProperties {
public:
    explicit CAssetMediaReader(uint32_t type) : CObject(type) {}
};

} // namespace Orvelle::Kiv
