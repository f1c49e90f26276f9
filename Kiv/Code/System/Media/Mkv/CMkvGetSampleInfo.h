#pragma once

namespace Orvelle::Kiv {

class CByteArray;
class CMediaSample;
class CMkvBlock;
class CMkvBlockGroup;
class CMkvCluster;
class CMkvFrame;
class CMkvObject;
class CMkvSegment;
class CMkvSimpleBlock;
class CMkvTrackEntry;
template <typename T> class CListEnumerator;

// The whole state of a walk over the samples of one track of a parsed
// segment. The caller sets segment and trackEntry (a reference each) and
// optionally extraData, then calls CMkvSegment::GetNextSample until end is
// set, taking result (and setting it back to null) after each call. Every
// pointer holds one reference; the destructor releases them.
struct CMkvGetSampleInfo {
    CMkvGetSampleInfo() = default;
    ~CMkvGetSampleInfo();
    CMkvGetSampleInfo(const CMkvGetSampleInfo&) = delete;
    CMkvGetSampleInfo& operator=(const CMkvGetSampleInfo&) = delete;

    // Input.
    CMkvSegment* segment = nullptr;
    CMkvTrackEntry* trackEntry = nullptr;
    // Its length is added to every frame's data length; null counts 0.
    CByteArray* extraData = nullptr;

    CListEnumerator<CMkvCluster>* clusterEnumerator = nullptr;
    CMkvCluster* cluster = nullptr;
    bool advanceCluster = true;

    CListEnumerator<CMkvObject>* childEnumerator = nullptr;
    CMkvObject* child = nullptr;
    bool advanceChild = true;

    CMkvSimpleBlock* simpleBlock = nullptr;
    CListEnumerator<CMkvFrame>* frameEnumerator = nullptr;
    CMkvFrame* frame = nullptr;
    bool advanceFrame = true;

    CMkvBlockGroup* blockGroup = nullptr;
    CListEnumerator<CMkvObject>* groupChildEnumerator = nullptr;
    CMkvObject* groupChild = nullptr;
    bool advanceGroupChild = true;

    CMkvBlock* block = nullptr;
    CListEnumerator<CMkvFrame>* blockFrameEnumerator = nullptr;
    CMkvFrame* blockFrame = nullptr;
    bool advanceBlockFrame = true;

    // Set when the segment has no more clusters.
    bool end = false;
    // The sample of the last call, or null.
    CMediaSample* result = nullptr;
};

} // namespace Orvelle::Kiv
