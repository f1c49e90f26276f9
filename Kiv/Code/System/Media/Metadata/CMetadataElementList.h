#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CMetadataElement;
template <typename T> class CList;

// The children of a list-like element kind, in the order they came. Their
// record form is one record per child: the type id, the 32-bit body length
// and the body.
class CMetadataElementList {
public:
    // A new child for a record's type (one reference, the list's to take),
    // or null when the kind holds no child of that type.
    using Maker = CMetadataElement* (*)(uint32_t type);

    CMetadataElementList();
    ~CMetadataElementList();
    CMetadataElementList(const CMetadataElementList&) = delete;
    CMetadataElementList& operator=(const CMetadataElementList&) = delete;

    // A new list of the children (the caller's).
    CList<CMetadataElement>* Copy() const;
    int GetCount() const;
    // The child at the index with a reference, or null.
    CMetadataElement* Get(int index) const;
    int Add(CMetadataElement* element);
    // Removes that very child; false when it is not held.
    bool Remove(CMetadataElement* element);
    // The first child of the type with a reference, or null.
    CMetadataElement* First(uint32_t type) const;
    void Clear();

    // Σ (8 + child length).
    int GetLength() const;
    int Write(CBinaryWriter* writer) const;
    // Empties the list, then reads records while count is above 0; a type
    // the maker refuses ends the read with RESULT_NOT_SUPPORTED. Children
    // read before a failure stay.
    int Read(CBinaryReader* reader, int count, Maker make);

    // One element as its record; nothing for a null element.
    static int WriteRecord(CBinaryWriter* writer, CMetadataElement* element);
    // A record's type and length.
    static int ReadHeader(CBinaryReader* reader, uint32_t& type, int32_t& length);
    // The element reads its body from exactly length bytes, however much it takes.
    static int ReadBody(CBinaryReader* reader, int32_t length, CMetadataElement* element);

private:
    CList<CMetadataElement>* list;
};

} // namespace Orvelle::Kiv
