// The engine utilities a plug-in's build carries: plug and format checks
// and the render-to-theater time conversion.
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roPluginUtils.h"
#include "roRenderPlug.h"

#include <gtest/gtest.h>

namespace {

moMediaRecord Video(int width, int height) {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
    return format;
}

TEST(roPluginUtilsTest, PlugsNeedABufferAFormatAndEnoughRoom) {
    roBuffer* big = new roBuffer;
    ASSERT_TRUE(big->allocate_buffer(Video(64, 32), 1, 0));
    roBuffer* narrow = new roBuffer;
    ASSERT_TRUE(narrow->allocate_buffer(Video(32, 32), 1, 0));
    moMediaRecord fits = Video(64, 32), smaller = Video(16, 16), wider = Video(65, 32);
    moMediaRecord sound(static_cast<int>(kMoAudio));

    ro_render_plug plugs[2];
    EXPECT_FALSE(roPluginUtils::ValidatePlugs(plugs, 0));
    EXPECT_FALSE(roPluginUtils::ValidatePlugs(nullptr, 1));
    EXPECT_FALSE(roPluginUtils::ValidatePlugs(plugs, 1)); // no buffer
    plugs[0].buffer = big;
    EXPECT_FALSE(roPluginUtils::ValidatePlugs(plugs, 1)); // no format
    struct Case {
        roBuffer* buffer;
        moMediaRecord* format;
        bool valid;
    };
    const Case cases[] = {{big, &fits, true},     {big, &smaller, true},  {big, &wider, false},
                          {narrow, &fits, false}, {narrow, &sound, true}, {narrow, &smaller, true}};
    for (const Case& c : cases) {
        plugs[0].buffer = big;
        plugs[0].format = &fits;
        plugs[1].buffer = c.buffer;
        plugs[1].format = c.format;
        EXPECT_EQ(roPluginUtils::ValidatePlugs(plugs, 2), c.valid) << c.format->Width();
    }
    big->Release();
    narrow->Release();
}

TEST(roPluginUtilsTest, FormatsAndTimes) {
    moMediaRecord none;
    EXPECT_FALSE(roPluginUtils::ValidateFormat(none));
    EXPECT_TRUE(roPluginUtils::ValidateFormat(Video(2, 2)));
    moMediaRecord noColour = Video(2, 2);
    noColour.SetInt32(kMoColourSpace, 0);
    EXPECT_FALSE(roPluginUtils::ValidateFormat(noColour));
    EXPECT_FALSE(roPluginUtils::ValidateFormat(Video(0, 2)));
    moMediaRecord sound(static_cast<int>(kMoAudio));
    EXPECT_FALSE(roPluginUtils::ValidateFormat(sound));
    sound.SetInt32(kMoChannels, 2);
    sound.SetInt32(kMoBitsPerSample, 16);
    EXPECT_TRUE(roPluginUtils::ValidateFormat(sound));
    moMediaRecord other(static_cast<int>(z4CC("text")));
    EXPECT_TRUE(roPluginUtils::ValidateFormat(other));

    struct Case {
        long long time, from, to, expected;
    };
    const Case cases[] = {{1000000, 1000000, 600, 600},
                          {1, 3, 2, 1},
                          {1, 4, 2, 1}, // 0.5 rounds up
                          {-1, 4, 2, 0},
                          {-3, 4, 2, -1},
                          {33333, 1000000, 90000, 3000},
                          {7, 0, 90000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(roPluginUtils::ConvertRenderTimeToTheater(c.time, c.from, c.to), c.expected)
            << c.time << " " << c.from << " " << c.to;
}

} // namespace
