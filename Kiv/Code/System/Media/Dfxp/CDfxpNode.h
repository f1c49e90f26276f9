#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CDfxpData;
class CDfxpElement;
class CString;
class CXmlElement;
class CXmlNode;

// A node of a caption document tree: an element or a run of text. The tree
// is read once and then written out again, one time slice at a time.
class CDfxpNode : public CObject {
public:
    // Object types of the node classes.
    enum ObjectType {
        TypeNode = 0,
        TypeSet = 1,
        TypeBody = 2,
        TypeDiv = 3,
        TypeP = 4,
        TypeSpan = 5,
        TypeBr = 6,
        TypeTt = 7,
        TypeHead = 8,
        TypeLayout = 9,
        TypeRegion = 10,
        TypeMetadata = 11,
        TypeTtmActor = 12,
        TypeTtmAgent = 13,
        TypeTtmCopyright = 14,
        TypeTtmDesc = 15,
        TypeTtmName = 16,
        TypeTtmTitle = 17,
        TypeTtpProfile = 18,
        TypeTtpFeatures = 19,
        TypeTtpFeature = 20,
        TypeTtpExtensions = 21,
        TypeTtpExtension = 22,
        TypeStyling = 23,
        TypeStyle = 24,
        TypeText = 25,
    };

    CDfxpNode();

    // Writes this node's share of the frames [start, end] under parent and
    // sets produced when it wrote content. Callers clear produced first.
    virtual void GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start,
                           long long end) = 0;
    // Fills the node from the XML node; parent is the node it is read into.
    virtual void Read(CDfxpElement* parent, CXmlNode* node, CDfxpData* data) = 0;
    virtual int GetObjectType();
    // A new string: the element name written to fragments (null for text).
    virtual CString* GetName() = 0;
};

} // namespace Orvelle::Kiv
