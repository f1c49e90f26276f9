#pragma once

struct grImage;

namespace Orvelle::Kiv {

class CVideoAssetSample;
template <typename T> class RObject;

// Pictures of the graphics layer as video asset samples. Kept apart from the
// media library so that only programs that want pictures take the graphics
// layer (and its toolkit) with them.

// The colour space attached to samples made from pictures: the graphics
// layer's pictures are in the device's RGB.
inline constexpr const char* DeviceRgbColorSpace = "Device RGB";

// A sample (frame number 0, track index 1, time 0) whose pixel buffer holds
// the picture drawn at its pixel size over transparent black, as 8-bit
// premultiplied A, R, G, B (format 32). RESULT_ARGUMENT_NULL for a null
// picture, RESULT_ERROR when the buffer or the drawing cannot be made; the
// handle is only changed on success.
int CreateVideoAssetSampleFromCGImageRef(grImage* image, RObject<CVideoAssetSample>& sample);

} // namespace Orvelle::Kiv
