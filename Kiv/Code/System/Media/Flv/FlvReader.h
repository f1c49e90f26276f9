#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CFlvHeader;
class CFlvTag;
class CStream;

// Reads the header and then the tag chain of a Flash Video file, checking
// each previous-tag-size field against the tag read before it.
class CFlvReader : public CObject {
public:
    CFlvReader();
    ~CFlvReader() override;

    // At the stream's position. out receives the header with a reference on
    // success and is left alone otherwise.
    int ReadHeader(CStream* stream, CFlvHeader*& out);
    // At the stream's position, which must be a previous-tag-size field.
    // At the end of the stream out is left alone and the result is 0. After
    // a media tag the stream stands inside or at the end of the tag: the
    // caller seeks to the next field itself.
    int ReadTag(CStream* stream, CFlvTag*& out);

private:
    CFlvHeader* header = nullptr;
    CFlvTag* lastTag = nullptr;
};

} // namespace Orvelle::Kiv
