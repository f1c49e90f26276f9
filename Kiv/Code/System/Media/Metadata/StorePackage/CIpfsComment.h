#pragma once

#include "Media/Metadata/StorePackage/CIpfsNode.h"

namespace Orvelle::Kiv {

class CString;

// A comment inside a store package element.
class CIpfsComment : public CIpfsNode {
public:
    CIpfsComment();
    // The string is referenced.
    explicit CIpfsComment(CString* text);
    // The text is copied (null counts as empty).
    explicit CIpfsComment(const char* text);
    ~CIpfsComment() override;

    void Set(CString* text);
    void Set(const char* text);
    // The text with a reference for the caller.
    CString* GetText();

    int GetNodeType() override;
    CXmlNode* GetXmlNode() override;

private:
    CString* text;
};

} // namespace Orvelle::Kiv
