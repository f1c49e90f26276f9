#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

class CDfxpBody;
class CDfxpHead;

// The root of a caption document. Reading it takes the frame rate from its
// attributes into the document parameters and keeps only its head and body.
class CDfxpTt : public CDfxpElement {
public:
    ~CDfxpTt() override;

    void Read(CDfxpElement* parent, CXmlNode* node, CDfxpData* data) override;
    int GetObjectType() override { return TypeTt; }
    CString* GetName() override;

    // With a reference added, or null.
    CDfxpBody* GetBody() const;
    CDfxpHead* GetHead() const;
    void SetBody(CDfxpBody* value);
    void SetHead(CDfxpHead* value);

private:
    void ReadFrameRate(CDfxpData* data);

    CDfxpBody* body = nullptr;
    CDfxpHead* head = nullptr;
};

} // namespace Orvelle::Kiv
