#pragma once

#include "RObject.h"

namespace Orvelle::Kiv {

class CByteArray;
class CStream;
class CXmlElement;
class CXmlNode;

// The interface through which the library's document classes write
// themselves into a new XML document and read themselves from one. Each
// virtual answers RESULT_NOT_IMPLEMENTED unless a class overrides it.
class CXmlSerialization {
public:
    virtual ~CXmlSerialization() = default;

    virtual int Read(CXmlNode* node);
    virtual int Read(CXmlElement* element);
    virtual int Write(CXmlNode* node);
    virtual int Write(CXmlElement* element);
    virtual int Parse(CXmlNode* node);
    virtual int Parse(CXmlElement* element);

    // Writes into a new document and hands its text to out (what out held is
    // let go). Write's failure is returned and out is left as it was;
    // RESULT_NULL_POINTER when the document cannot be made or written (out is
    // then empty).
    int Serialize(RObject<CByteArray>& out);
    // Reads the whole stream from its start and parses it (DeserializeBytes).
    // The stream's failures are passed on; RESULT_NOT_SUPPORTED for a stream
    // without a length, RESULT_OVERFLOW for one too long to hold.
    int Deserialize(CStream* stream);
    // Parses the bytes into a document and hands it to Parse; RESULT_NULL_POINTER
    // when they are not a readable document.
    int DeserializeBytes(CByteArray* bytes);
};

} // namespace Orvelle::Kiv
