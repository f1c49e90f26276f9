#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtpExtensions final : public CDfxpNamedElement<CDfxpNode::TypeTtpExtensions> {};

} // namespace Orvelle::Kiv
