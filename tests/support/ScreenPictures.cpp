#include "ScreenPictures.h"

#include "HalvaneProcess.h"

#include <cstdio>
#include <sstream>

namespace halvane_test {

std::vector<PictureBox> ColourPatches(const std::string& picture, const std::string& colour,
                                      const std::string& fuzz, const PictureBox* part) {
    std::string crop;
    if (part)
        crop = " -crop " + std::to_string(part->w) + "x" + std::to_string(part->h) + "+" +
               std::to_string(part->x) + "+" + std::to_string(part->y) + " +repage";
    // The colour white on black, then ImageMagick's list of connected patches.
    const std::string objects =
        OutputOf("convert '" + picture + "'" + crop + " -fuzz " + fuzz + " -fill black +opaque '" + colour +
                 "' -fill white -opaque '" + colour +
                 "' -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null");
    std::vector<PictureBox> patches;
    std::istringstream in(objects);
    for (std::string line; std::getline(in, line);) {
        if (line.find("(255,255,255)") == std::string::npos && line.find("gray(255)") == std::string::npos)
            continue;
        const size_t colon = line.find(':');
        PictureBox b;
        if (colon == std::string::npos ||
            std::sscanf(line.c_str() + colon + 1, " %dx%d+%d+%d", &b.w, &b.h, &b.x, &b.y) != 4)
            continue;
        if (part) b.x += part->x, b.y += part->y;
        patches.push_back(b);
    }
    return patches;
}

} // namespace halvane_test
