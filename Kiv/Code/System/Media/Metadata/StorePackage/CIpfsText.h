#pragma once

#include "Media/Metadata/StorePackage/CIpfsNode.h"

namespace Orvelle::Kiv {

class CString;

// A run of text inside a store package element.
class CIpfsText : public CIpfsNode {
public:
    CIpfsText();
    // The string is referenced.
    explicit CIpfsText(CString* text);
    // The text is copied (null counts as empty).
    explicit CIpfsText(const char* text);
    ~CIpfsText() override;

    void SetText(CString* text);
    void SetText(const char* text);
    // The text with a reference for the caller.
    CString* GetText();

    int GetNodeType() override;
    CXmlNode* GetXmlNode() override;

private:
    CString* text;
};

} // namespace Orvelle::Kiv
