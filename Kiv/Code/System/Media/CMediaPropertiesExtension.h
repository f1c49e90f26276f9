#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

// Base of the typed additions that media properties carry beside their
// common fields. The object's type id names the kind; properties hold at
// most one extension of each kind.
class CMediaPropertiesExtension : public CObject {
public:
    explicit CMediaPropertiesExtension(uint32_t typeId) : CObject(typeId) {}
};

} // namespace Orvelle::Kiv
