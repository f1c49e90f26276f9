#pragma once

#include "CObject.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CStream;
class CY4mFrame;
class CY4mParameter;
template <typename T> class CList;

// Parses a stream's header line into its parameters and finds its frames.
class CY4mReader : public CObject {
public:
    CY4mReader();
    ~CY4mReader() override;

    // From the stream's position to the line feed behind the header; the
    // parameters read stay listed also when a later one fails. Non-negative,
    // RESULT_UNEXPECTED for a bad magic or separator, or a failed read's result.
    int ReadHeader(CStream* stream);
    // The first parameter of the tag, with a reference added; null when none.
    CY4mParameter* GetParameter(unsigned char identifier) const;

    // The first parameter's value, or what an absent one means.
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    uint32_t GetColorSpace() const;
    int GetInterlacingMode() const;
    Rational<int> GetFrameRate() const;
    Rational<int> GetPixelAspectRatio() const;
    // Bytes of picture per frame; 0 when the size or colour space gives none
    // or the product does not fit.
    int32_t GetFrameSize() const;

    // A new frame of the frame size (the caller's, also on failure) read
    // without buffer from the stream's position; the frame's Read result.
    int ReadFrame(CStream* stream, CY4mFrame*& frame);

private:
    CList<CY4mParameter>* parameters;
};

} // namespace Orvelle::Kiv
