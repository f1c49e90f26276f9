#pragma once

#include "coreimage/ciImage.h"

#include <string>

struct pxBuffer;
struct pxPool;

namespace Orvelle::Kiv {

class CMediaSampleDataReference;
class CVideoProperties;
class CVideoSample;

// What both picture processors on the graphics processor do with pictures
// on their way in and out. GL calls need the processor's context current.

// A rectangle texture of BGRA rows, top row first; 0 when it cannot be made.
unsigned UploadPicture(const unsigned char* pixels, int stride, int width, int height);
// The colour space a picture's buffer is tagged with; empty without one.
std::string ColorSpaceOf(pxBuffer* buffer);
std::string ColorSpaceOf(CVideoSample* picture);
// The image taken from one named space into another; as it is when either
// space is unknown or both are the same.
ciImageRef MatchColors(const ciImageRef& image, const std::string& from, const std::string& to);
// The bound drawable's (0, 0, width, height) in a buffer of the pool, top
// row first, tagged with the colour space. RESULT_BAD_ORDER_ERROR when the
// pool gives none.
int ReadDrawable(pxPool* pool, int width, int height, const std::string& colorSpace, pxBuffer*& out);
// The payload of a picture made into the buffer: a surface over it when the
// input properties carry a CoreVideo graphics context, else the buffer
// itself. One reference, the caller's.
CMediaSampleDataReference* OutputReference(pxBuffer* buffer, const CVideoProperties* input);

} // namespace Orvelle::Kiv
