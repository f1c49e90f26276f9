#pragma once

#include "Media/Filter/CFilter.h"

namespace Orvelle::Kiv {

// Base of the metadata converter kind. The library registers none, so lookups
// of this kind come back empty unless a program adds its own.
class CMetadataConverter : public CMetadataFilter {};

} // namespace Orvelle::Kiv
