#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CStream;
class CY4mFrame;
class CY4mParameter;
template <typename T> class CList;

// Writes a stream header from parameters in the order they were added, then frames.
class CY4mWriter : public CObject {
public:
    CY4mWriter();
    ~CY4mWriter() override;

    int AddParameter(CY4mParameter* parameter);
    // "YUV4MPEG2", each parameter behind a space, a line feed; 0 or the first failure.
    int WriteHeader(CStream* stream);
    int WriteFrame(CStream* stream, CY4mFrame* frame);

private:
    CList<CY4mParameter>* parameters;
};

} // namespace Orvelle::Kiv
