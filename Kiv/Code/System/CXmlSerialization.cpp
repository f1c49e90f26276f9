#include "CXmlSerialization.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CXmlDocument.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

int CXmlSerialization::Read(CXmlNode*) {
    return RESULT_NOT_IMPLEMENTED;
}
int CXmlSerialization::Read(CXmlElement*) {
    return RESULT_NOT_IMPLEMENTED;
}
int CXmlSerialization::Write(CXmlNode*) {
    return RESULT_NOT_IMPLEMENTED;
}
int CXmlSerialization::Write(CXmlElement*) {
    return RESULT_NOT_IMPLEMENTED;
}
int CXmlSerialization::Parse(CXmlNode*) {
    return RESULT_NOT_IMPLEMENTED;
}
int CXmlSerialization::Parse(CXmlElement*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CXmlSerialization::Serialize(RObject<CByteArray>& out) {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    if (document == nullptr) return RESULT_NULL_POINTER;
    const int result = Write(static_cast<CXmlNode*>(document.ObjectPointer()));
    if (result < 0) return result;
    out = document->GetBytes();
    // A document that cannot be written is a failure, not an empty success.
    return out != nullptr ? RESULT_OK : RESULT_NULL_POINTER;
}

int CXmlSerialization::Deserialize(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t length = stream->GetLength();
    if (length < 0) return RESULT_NOT_SUPPORTED;
    if (length > INT_MAX) return RESULT_OVERFLOW;
    RObject<CByteArray> bytes = new CByteArray(static_cast<int>(length));
    int result = stream->Seek(0, CStream::Begin);
    if (result < 0) return result;
    const int read = length > 0 ? stream->Read(bytes) : 0;
    if (read < 0) return read;
    // Only the bytes that came are parsed, never the untouched rest of the array.
    if (read < bytes->GetLength()) {
        CByteArray* delivered = nullptr;
        result = bytes->GetData(0, read, &delivered);
        if (result < 0) return result;
        bytes = delivered;
    }
    return DeserializeBytes(bytes);
}

int CXmlSerialization::DeserializeBytes(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CXmlDocument> document = CXmlDocument::CreateWithBytes(bytes);
    if (document == nullptr) return RESULT_NULL_POINTER;
    const int result = Parse(static_cast<CXmlNode*>(document.ObjectPointer()));
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
