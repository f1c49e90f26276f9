#pragma once
// Handing a whole recording to a container writer from the test's thread.
#include "Media/CAudioSample.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace MediaTest {

// Every picture and sound block, two blocks a picture, then both end markers.
inline void WriteInterleaved(Orvelle::Kiv::CContainerWriter* writer,
                             const std::vector<Orvelle::Kiv::RObject<Orvelle::Kiv::CVideoSample>>& frames,
                             const std::vector<Orvelle::Kiv::RObject<Orvelle::Kiv::CAudioSample>>& blocks) {
    size_t v = 0, a = 0;
    while (v < frames.size() || a < blocks.size()) {
        if (v < frames.size()) {
            ASSERT_EQ(writer->WriteVideoSample(0, frames[v++]), 0);
        }
        for (int i = 0; i < 2 && a < blocks.size(); i++)
            ASSERT_EQ(writer->WriteAudioSample(0, blocks[a++]), 0);
    }
    ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
}

} // namespace MediaTest
