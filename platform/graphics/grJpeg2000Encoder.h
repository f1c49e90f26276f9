#pragma once

#include <string>

class QImage;

// JPEG 2000 codestreams through OpenJPEG: red, green, blue and straight
// alpha, 8 bits each, coded reversibly so every pixel decodes as written.
// 0, or -1 for an empty image or a failing encoder.
int grEncodeJPEG2000(const QImage& image, std::string* out);
