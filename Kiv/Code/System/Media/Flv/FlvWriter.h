#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CFlvHeader;
class CFlvTag;
class CStream;

// Writes the header and the tag chain of a Flash Video file: each tag
// behind the size of the one written before it.
class CFlvWriter : public CObject {
public:
    CFlvWriter();
    ~CFlvWriter() override;

    // At the stream's position.
    int WriteHeader(CStream* stream, CFlvHeader* header);
    // At the stream's position: the previous tag's size (0 for the first),
    // then the tag. A null tag writes only the size, closing the chain.
    int WriteTag(CStream* stream, CFlvTag* tag);

private:
    CFlvTag* lastTag = nullptr;
};

} // namespace Orvelle::Kiv
