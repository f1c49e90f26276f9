#pragma once

#include "Media/Mkv/CMkvObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;
class CMkvString;
class CMkvUnsigned;
class CMkvWriterProperties;

// A master element: an ordered list of child elements, each held with one
// reference.
class CMkvElement : public CMkvObject {
public:
    CMkvElement(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    explicit CMkvElement(uint64_t codedId);
    ~CMkvElement() override;

    int Write(CStream* stream) override;
    // Reads the children up to the element's size, stepping over unknown
    // children and over IDs wider than 4 bytes; a child running past the
    // element ends it there.
    int Read(CStream* stream, CMkvReadData* data) override;
    void Print() override;
    virtual CMkvObject* CreateChild(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    // Appends the child with a reference of the element's own.
    virtual void AddItem(CMkvObject* child);

    // Sizes the element from its children's full lengths (not recursive).
    void UpdateLength();
    // Writes the children again at the recorded position; they must keep their sizes.
    int Rewrite(CStream* stream);
    // The first child of that ID, with a reference for the caller; null when none.
    CMkvObject* GetItem(int64_t codedId);
    // Every child of that ID in order, in a new list the caller owns.
    CList<CMkvObject>* GetItems(int64_t codedId);
    // The list itself (no reference added).
    CList<CMkvObject>* GetChildren() const { return children; }

protected:
    // Holds child in place of what slot held (a reference of its own).
    static void Remember(CMkvObject*& slot, CMkvObject* child);

    CList<CMkvObject>* children;
};

// The EBML header every file starts with.
class CMkvEbml : public CMkvElement {
public:
    CMkvEbml();
    CMkvEbml(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    ~CMkvEbml() override;

    void AddItem(CMkvObject* child) override;
    // Each with a reference for the caller, or null.
    CMkvUnsigned* GetEbmlVersion() const;
    CMkvUnsigned* GetEbmlReadVersion() const;
    CMkvUnsigned* GetEbmlMaxIdLength() const;
    CMkvUnsigned* GetEbmlMaxSizeLength() const;
    CMkvString* GetDocType() const;
    CMkvUnsigned* GetDocTypeVersion() const;
    CMkvUnsigned* GetDocTypeReadVersion() const;

    // The header for a Matroska (mode 2) or WebM (mode 1) file, sized.
    static CMkvEbml* Create(CMkvWriterProperties* properties);

private:
    CMkvObject* remembered[7] = {};
};

// Masters with nothing of their own but their ID.
#define HALVANE_MKV_PLAIN_MASTER(Name, Id)                                                                   \
    class Name : public CMkvElement {                                                                        \
    public:                                                                                                  \
        Name() : CMkvElement(Id) {}                                                                          \
        Name(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)                             \
            : CMkvElement(header, length, position) {}                                                       \
    };

HALVANE_MKV_PLAIN_MASTER(CMkvAttachments, 0x1941A469)
HALVANE_MKV_PLAIN_MASTER(CMkvAttachedFile, 0x61A7)
HALVANE_MKV_PLAIN_MASTER(CMkvBlockAdditions, 0x75A1)
HALVANE_MKV_PLAIN_MASTER(CMkvBlockMore, 0xA6)
HALVANE_MKV_PLAIN_MASTER(CMkvChapters, 0x1043A770)
HALVANE_MKV_PLAIN_MASTER(CMkvEditionEntry, 0x45B9)
HALVANE_MKV_PLAIN_MASTER(CMkvChapterAtom, 0xB6)
HALVANE_MKV_PLAIN_MASTER(CMkvChapterTrack, 0x8F)
HALVANE_MKV_PLAIN_MASTER(CMkvChapterDisplay, 0x80)
HALVANE_MKV_PLAIN_MASTER(CMkvChapProcess, 0x6944)
HALVANE_MKV_PLAIN_MASTER(CMkvChapProcessCommand, 0x6911)
HALVANE_MKV_PLAIN_MASTER(CMkvChapterTranslate, 0x6924)
HALVANE_MKV_PLAIN_MASTER(CMkvContentEncodings, 0x6D80)
HALVANE_MKV_PLAIN_MASTER(CMkvContentEncoding, 0x6240)
HALVANE_MKV_PLAIN_MASTER(CMkvContentCompression, 0x5034)
HALVANE_MKV_PLAIN_MASTER(CMkvContentEncryption, 0x5035)
HALVANE_MKV_PLAIN_MASTER(CMkvCuePoint, 0xBB)
HALVANE_MKV_PLAIN_MASTER(CMkvCueTrackPositions, 0xB7)
HALVANE_MKV_PLAIN_MASTER(CMkvCueReference, 0xDB)
HALVANE_MKV_PLAIN_MASTER(CMkvSilentTracks, 0x5854)
HALVANE_MKV_PLAIN_MASTER(CMkvSlices, 0x8E)
HALVANE_MKV_PLAIN_MASTER(CMkvTimeSlice, 0xE8)
HALVANE_MKV_PLAIN_MASTER(CMkvTags, 0x1254C367)
HALVANE_MKV_PLAIN_MASTER(CMkvTag, 0x7373)
HALVANE_MKV_PLAIN_MASTER(CMkvTargets, 0x63C0)
HALVANE_MKV_PLAIN_MASTER(CMkvSimpleTag, 0x67C8)
HALVANE_MKV_PLAIN_MASTER(CMkvTrackTranslate, 0x6624)
HALVANE_MKV_PLAIN_MASTER(CMkvTrackOperation, 0xE2)
HALVANE_MKV_PLAIN_MASTER(CMkvTrackCombinePlanes, 0xE3)
HALVANE_MKV_PLAIN_MASTER(CMkvTrackPlane, 0xE4)
HALVANE_MKV_PLAIN_MASTER(CMkvTrackJoinBlocks, 0xE9)

#undef HALVANE_MKV_PLAIN_MASTER

} // namespace Orvelle::Kiv
