#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CStream;
class CXmlNode;

// A node of a store package metadata document: an element, a run of text or
// a comment. Nodes are reference counted; an element owns its children.
class CIpfsNode : public CObject {
public:
    enum NodeType {
        NodeTypeText = 1,
        NodeTypeElement = 2,
        NodeTypeComment = 3,
    };

    CIpfsNode();

    virtual int GetNodeType() = 0;
    // A new, unattached XML node rendering this node (and an element's subtree).
    virtual CXmlNode* GetXmlNode() = 0;

    // The tree of the file's top-level "package" element (found ignoring
    // case); null, with a log line, when the file cannot be read as XML or
    // has no such element.
    static CIpfsNode* CreateIpfsFromFilepath(const char* path);
    // The tree of an element or text node; null for any other kind of node.
    static CIpfsNode* CreateIpfsFromXmlNode(CXmlNode* node);

    // Writes the node as an XML document in one write. RESULT_ARGUMENT_NULL
    // without a stream; RESULT_FORMAT_ERROR, with nothing written, when the
    // tree cannot be written as well-formed XML (an invalid name, "--" in a
    // comment, a character XML cannot carry); otherwise what the stream's
    // write gives (the byte count on success).
    int Write(CStream* stream);
};

} // namespace Orvelle::Kiv
