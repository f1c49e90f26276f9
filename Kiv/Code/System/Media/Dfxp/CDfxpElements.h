#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// The caption document elements read and written the generic way.
class CDfxpSet final : public CDfxpNamedElement<CDfxpNode::TypeSet> {};
class CDfxpSpan final : public CDfxpNamedElement<CDfxpNode::TypeSpan> {};
class CDfxpBr final : public CDfxpNamedElement<CDfxpNode::TypeBr> {};
class CDfxpHead final : public CDfxpNamedElement<CDfxpNode::TypeHead> {};
class CDfxpLayout final : public CDfxpNamedElement<CDfxpNode::TypeLayout> {};
class CDfxpRegion final : public CDfxpNamedElement<CDfxpNode::TypeRegion> {};
class CDfxpMetadata final : public CDfxpNamedElement<CDfxpNode::TypeMetadata> {};
class CDfxpTtmActor final : public CDfxpNamedElement<CDfxpNode::TypeTtmActor> {};
class CDfxpTtmAgent final : public CDfxpNamedElement<CDfxpNode::TypeTtmAgent> {};
class CDfxpTtmCopyright final : public CDfxpNamedElement<CDfxpNode::TypeTtmCopyright> {};
class CDfxpTtmDesc final : public CDfxpNamedElement<CDfxpNode::TypeTtmDesc> {};
class CDfxpTtmName final : public CDfxpNamedElement<CDfxpNode::TypeTtmName> {};
class CDfxpTtmTitle final : public CDfxpNamedElement<CDfxpNode::TypeTtmTitle> {};
class CDfxpTtpProfile final : public CDfxpNamedElement<CDfxpNode::TypeTtpProfile> {};
class CDfxpTtpFeatures final : public CDfxpNamedElement<CDfxpNode::TypeTtpFeatures> {};
class CDfxpTtpFeature final : public CDfxpNamedElement<CDfxpNode::TypeTtpFeature> {};
class CDfxpTtpExtensions final : public CDfxpNamedElement<CDfxpNode::TypeTtpExtensions> {};
class CDfxpTtpExtension final : public CDfxpNamedElement<CDfxpNode::TypeTtpExtension> {};
class CDfxpStyling final : public CDfxpNamedElement<CDfxpNode::TypeStyling> {};
class CDfxpStyle final : public CDfxpNamedElement<CDfxpNode::TypeStyle> {};

} // namespace Orvelle::Kiv
