#include "gnAudioBuffer.h"

#include <cstdlib>

gnAudioBuffer::~gnAudioBuffer() {
    if (fOwnsData) std::free(fData);
}
