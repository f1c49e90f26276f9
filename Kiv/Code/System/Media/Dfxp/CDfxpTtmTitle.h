#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtmTitle final : public CDfxpNamedElement<CDfxpNode::TypeTtmTitle> {};

} // namespace Orvelle::Kiv
