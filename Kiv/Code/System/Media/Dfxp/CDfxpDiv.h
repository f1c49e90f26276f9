#pragma once

#include "Media/Dfxp/CDfxpTimedElement.h"

namespace Orvelle::Kiv {

// A division: its span is that of the timed divisions and paragraphs inside it.
class CDfxpDiv : public CDfxpTimedElement {
public:
    void GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start,
                   long long end) override;
    void Read(CDfxpElement* parent, CXmlNode* node, CDfxpData* data) override;
    int GetObjectType() override { return TypeDiv; }
    CString* GetName() override;
};

} // namespace Orvelle::Kiv
