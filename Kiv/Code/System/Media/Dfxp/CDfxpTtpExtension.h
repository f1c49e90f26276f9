#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtpExtension final : public CDfxpNamedElement<CDfxpNode::TypeTtpExtension> {};

} // namespace Orvelle::Kiv
