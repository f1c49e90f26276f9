#pragma once

#include "CPoolObject.h"
#include "Media/CPropertyBag.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CMediaProperties;
class CMediaSample;
class CMetadataElement;
template <typename T> class CValue;
template <typename K, typename V> class CDictionary;

// The metadata elements of one sample, one per element type, in the order
// they were added. Elements are shared by reference between collections.
// Element access and iteration take no lock; copying, splitting, merging and
// extracting hold the monitor of the collection they read.
//
// Byte form (big-endian): 'meta', the body length, then per element its
// type, its body length and its body.
class CMetadata : public CPoolObject, public IProperties {
public:
    // The extraction of elements embedded in a compressed payload, one per family of formats.
    enum PayloadSplitter : int {
        AncillarySplitter,        // ProRes and DNxHD ancillary data
        VbiSplitter,              // uncompressed RGB and YUV frames
        SeiSplitter,              // H.264 SEI
        DifSplitter,              // DV DIF blocks
        Mpeg2GopTimeCodeSplitter, // MPEG GOP header time code
        Mpeg2UserDataSplitter,    // MPEG-2 user data
        PayloadSplitterCount
    };
    // Reads the sample's payload and adds the elements found to the collection.
    using SplitFunction = int (*)(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata);

    // Copies the bag and the duration of the source (0 without one) and
    // shares its elements in order.
    explicit CMetadata(const CMetadata* source = nullptr);
    CMetadata(unsigned typeId, const CMetadata* source);
    ~CMetadata() override;

    // Puts each element in second when it follows display order and in first
    // otherwise (two new collections, the caller's references).
    virtual int Split(CMetadata*& first, CMetadata*& second);
    // Sets every element of other into this collection: one of a type already
    // held replaces it in place, others are appended. Null gives 0.
    virtual int Merge(CMetadata* other);

    // Null gives 0. An element of a type already held is merged into the
    // held one (its Merge result is returned); otherwise it is added.
    int AddElement(CMetadataElement* element);
    // Removes the entry of the element's type (not necessarily that object).
    bool RemoveElement(CMetadataElement* element);
    bool ContainsElement(unsigned type) const;
    // With a reference for the caller, or null.
    CMetadataElement* GetElement(unsigned type) const;
    int GetElementCount() const;
    // The element at index in insertion order with a reference, or null;
    // leaves the walk position alone.
    CMetadataElement* GetElementAt(int index) const;

    // One walk at a time: the position belongs to the collection.
    void ResetElements();
    bool MoveNextElement();
    // RESULT_NULL_POINTER when the walk is on no element.
    int GetCurrentElement(CMetadataElement*& out);
    // With a reference for the caller, or null.
    CMetadataElement* GetCurrentElement();

    int GetDuration() const { return duration; }
    int SetDuration(int value) {
        duration = value;
        return 0;
    }
    // Set once the sample holding the collection has its own caption elements.
    bool IsLocalCopy() const { return localCopy; }
    int SetLocalCopy(bool value) {
        localCopy = value;
        return 0;
    }

    // Bytes of the body: each element's length plus 8.
    int GetLength();
    int Write(CBinaryWriter* writer);
    // Empties the collection, then reads length bytes of element records.
    int Read(CBinaryReader* reader, int length);
    // The byte form in a new array (the caller's reference); null on failure.
    CByteArray* ToByteArray();
    // A new collection from the byte form; null when it is not one.
    static CMetadata* FromByteArray(CByteArray* bytes);

    // A new collection from an atom container ('time', 'cc  ', 'vanc');
    // null when the container does not parse.
    static CMetadata* FromAtom(CByteArray* atom);
    // A new container holding 'vanc', 'time' and 'cc  ' as far as their
    // elements exist; null on failure.
    CByteArray* ToAtom();

    // A new collection of the elements that follow display order (or decode order).
    CMetadata* ExtractOrderedMetadata(bool displayOrder);

    // Extracts the elements embedded in the sample's payload, chosen by the
    // canonical video format of the properties. 0 without a payload or
    // when nothing extracts for the format.
    int Detach(CMediaProperties* properties, CMediaSample* sample);
    // Lets every element write itself into the sample; always 0.
    int Attach(CMediaProperties* properties, CMediaSample* sample);

    // Installs the extraction of a family (null removes it); the metadata
    // library's element classes register theirs.
    static int SetPayloadSplitter(PayloadSplitter kind, SplitFunction function);
    static SplitFunction GetPayloadSplitter(PayloadSplitter kind);

    CMetadata(const CMetadata&) = delete;
    CMetadata& operator=(const CMetadata&) = delete;

private:
    using Elements = CDictionary<CValue<unsigned int>, CMetadataElement>;

    // A new collection with this one's duration and bag and no elements.
    CMetadata* NewEmptyCopy() const;
    int SetElement(CValue<unsigned int>* key, CMetadataElement* element);

    int duration = 0;
    Elements* elements;
    bool localCopy = false;
    int position = -1;
};

} // namespace Orvelle::Kiv
