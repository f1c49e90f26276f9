#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CByteArray;
class CDfxpData;
class CDfxpTt;
class CString;
class CXmlDocument;

// Loads a caption document whole and writes any time slice of it as a small
// XML document of its own: the root and head as they are, and of the body
// only what shows in the slice, re-timed from the slice's start.
class CDfxpReader : public CObject {
public:
    explicit CDfxpReader(CDfxpData* data);
    ~CDfxpReader() override;

    // Reads the file and sets the document duration (time-scale units) in
    // the parameters. RESULT_ARGUMENT_NULL without a path; RESULT_FORMAT_ERROR
    // when the file cannot be read as XML or has no root "tt" with a body
    // (the log says which).
    int BeginIndex(CString* path);
    // Reads a document already parsed; the same results as BeginIndex.
    int BeginIndex(CByteArray* bytes);
    void EndIndex();
    // A new array (the caller's) with the XML of the frames [start, end];
    // null when no document is loaded or the fragment cannot be written.
    void GetSample(CByteArray*& bytes, long long start, long long end);
    // With a reference added.
    CDfxpData* GetDfxpData() const;

private:
    int Load(CXmlDocument* document, const char* source);

    CDfxpTt* tt = nullptr;
    CDfxpData* data;
};

} // namespace Orvelle::Kiv
