#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpLayout final : public CDfxpNamedElement<CDfxpNode::TypeLayout> {};

} // namespace Orvelle::Kiv
