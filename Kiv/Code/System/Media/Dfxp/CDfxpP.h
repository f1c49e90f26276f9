#pragma once

#include "Media/Dfxp/CDfxpTimedElement.h"

namespace Orvelle::Kiv {

// A paragraph: timed against its division or body and re-timed relative to
// each slice it shows in.
class CDfxpP : public CDfxpTimedElement {
public:
    void GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start,
                   long long end) override;
    void Read(CDfxpElement* parent, CXmlNode* node, CDfxpData* data) override;
    int GetObjectType() override { return TypeP; }
    CString* GetName() override;
};

} // namespace Orvelle::Kiv
