#pragma once

#include "Media/Dfxp/CDfxpNode.h"

namespace Orvelle::Kiv {

// A run of text exactly as the XML reader delivered it.
class CDfxpText : public CDfxpNode {
public:
    CDfxpText();
    ~CDfxpText() override;

    // Appends the text under parent; always content.
    void GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start,
                   long long end) override;
    void Read(CDfxpElement* parent, CXmlNode* node, CDfxpData* data) override;
    int GetObjectType() override;
    // Text has no name: null.
    CString* GetName() override;

    // With a reference added; null before the text was set.
    CString* GetText() const;
    void SetText(CString* value);

private:
    CString* text = nullptr;
};

} // namespace Orvelle::Kiv
