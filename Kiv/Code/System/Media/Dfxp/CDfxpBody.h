#pragma once

#include "Media/Dfxp/CDfxpTimedElement.h"

namespace Orvelle::Kiv {

// The body of a caption document: its span runs from the earliest to the latest
// span of its divisions.
class CDfxpBody : public CDfxpTimedElement {
public:
    void GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start,
                   long long end) override;
    void Read(CDfxpElement* parent, CXmlNode* node, CDfxpData* data) override;
    int GetObjectType() override { return TypeBody; }
    CString* GetName() override;
};

} // namespace Orvelle::Kiv
