#pragma once

#include "coreimage/ciImage.h"

#include <string>

// The image work of the video processors that is not a filter of the
// registry: their single-rate deinterlacers and colour matching between the
// RGB colour spaces pictures are tagged with.

// Each pixel the mean of itself and the pixel a row up; the top row is kept.
ciImageRef ciDeinterlace(const ciImageRef& input);
// Each row a quarter of the rows either side and half itself; the first and
// last rows are kept.
ciImageRef ciDeinterlaceBlend(const ciImageRef& input);

// An RGB colour space: the chromaticities of its primaries and white, and
// its transfer curve. The video spaces are display-referred: their pictures
// are shown through a 2.4 power (BT.1886 with a black of zero).
struct ciColorSpace {
    enum Transfer { kPower, kSRGB };
    const char* name;
    double red[2], green[2], blue[2], white[2];
    Transfer transfer;
    double exponent; // of kPower: linear = encoded ^ exponent
};

// The colour space of a profile name ("Generic RGB Profile",
// "sRGB IEC61966-2.1", "HDTV", "Composite NTSC", "Composite PAL"); null for
// another name.
const ciColorSpace* ciColorSpaceNamed(const std::string& name);
inline constexpr const char* kciGenericRGB = "Generic RGB Profile";
// Row-major: linear RGB of 'to' = matrix x linear RGB of 'from'.
void ciColorSpaceMatrix(const ciColorSpace& from, const ciColorSpace& to, double matrix[9]);
// The image's colours taken from one space into the other; the image itself
// when both are the same.
ciImageRef ciConvertColorSpace(const ciImageRef& input, const ciColorSpace& from, const ciColorSpace& to);
