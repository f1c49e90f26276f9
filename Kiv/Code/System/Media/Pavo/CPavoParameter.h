#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CString;
template <typename T> class CList;

// A named opaque value of a Pavo file, track or frame. The name is compared
// byte for byte; the value is not interpreted here.
//
// Record: name length (i32, with the terminating zero; 0 without a name),
// the UTF-8 name and a zero byte, value length (i32), the value.
class CPavoParameter : public CObject {
public:
    CPavoParameter();
    // Copies the name; keeps a reference to the value (null allowed).
    CPavoParameter(const char* name, CByteArray* value);
    ~CPavoParameter() override;

    // With a reference added, or null.
    CString* GetName() const;
    CByteArray* GetValue() const;
    // Whether the name is exactly the text.
    bool HasName(const char* text) const;

    // The bytes Write produces.
    int GetSize() const;
    // A negative length is RESULT_FORMAT_ERROR; a length beyond the end of the
    // stream RESULT_END_OF_STREAM, before anything is allocated for it.
    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;

    // What tracks and frames do with their lists of parameters.
    // The first parameter of the name (reference added), or null.
    static CPavoParameter* Find(const CList<CPavoParameter>* list, const char* name);
    static int GetSize(const CList<CPavoParameter>* list);
    // Empties the list, then reads the count (i32; none when negative) and
    // that many parameters.
    static int ReadList(CBinaryReader* reader, CList<CPavoParameter>* list);
    static int WriteList(CBinaryWriter* writer, const CList<CPavoParameter>* list);

private:
    CString* name = nullptr;
    CByteArray* value = nullptr;
};

} // namespace Orvelle::Kiv
