#pragma once

#include <string>

class QImage;

// Qt reads GIF but cannot write it: our own encoder for still pictures. Up to
// 256 colours are kept exactly; more are reduced to a 6 x 7 x 6 colour cube.
// Pixels less than half opaque become the transparent colour. 0, or -1 for
// an empty image.
int grEncodeGIF(const QImage& image, std::string* out);
