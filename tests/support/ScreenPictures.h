// Reading screenshots: where a colour shows in a picture.
#pragma once

#include <string>
#include <vector>

namespace halvane_test {

// A rectangle of a picture, in pixels.
struct PictureBox {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w - 1; }
    int Bottom() const { return y + h - 1; }
};

// Each connected patch of the pixels within `fuzz` (ImageMagick's, "0" or
// "12%") of the colour, in picture coordinates; only the part given is looked
// at when one is. Empty when the picture cannot be read.
std::vector<PictureBox> ColourPatches(const std::string& picture, const std::string& colour,
                                      const std::string& fuzz = "0", const PictureBox* part = nullptr);

} // namespace halvane_test
