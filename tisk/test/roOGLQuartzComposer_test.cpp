// Compositions: the mold claims "qtz" files and refuses them, because this
// system has no composition player; other files pass on to later molds.
#include "roGLTestRig.h"
#include "roOGLQuartzComposerRenderer.h"
#include "roRenderPlug.h"
#include "zList.h"
#include "zRecord.h"

#include <gtest/gtest.h>

namespace {

zRecord File(const char* url) {
    zRecord d;
    d.SetCString(z4CC("type"), "file");
    if (url) d.SetCString("url", url);
    return d;
}

TEST(roOGLQuartzComposer, CompositionsAreClaimedAndRefusedOtherFilesPassOn) {
    GLRig gl(32, 16);
    ASSERT_TRUE(gl.ok());
    roOGLQuartzComposerFactoryMaker mold;
    mold.InitDescriptions();
    zRecord description;
    ASSERT_EQ(mold.GetNextDescription(description), 0);
    EXPECT_STREQ(description.AsCString("name", ""), "quartz composer renderer");
    EXPECT_EQ(mold.GetNextDescription(description), -1);

    struct Case {
        const char* url;
        bool group;
        int result;
        bool handled;
    } cases[] = {{"/media/clip.mov", true, -1, false},
                 {nullptr, true, -1, false},
                 {"/media/show.qtz", false, -29, false},
                 {"/media/show.qtz", true, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url ? c.url : "(no url)");
        zList<roRenderer*> made;
        zRecord result, extra;
        bool handled = false;
        EXPECT_EQ(mold.CreateRenderer(File(c.url), made, c.group ? gl.group : nullptr, nullptr, result, &handled,
                                      &extra),
                  c.result);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(made.Count(), 0u);
        EXPECT_FALSE(extra.ExistsID(z4CC("mvid")));
    }
}

TEST(roOGLQuartzComposer, ARendererWithoutAPlayerCannotBeDuplicatedNorRender) {
    GLRig gl(32, 16);
    ASSERT_TRUE(gl.ok());
    auto* renderer = new roOGLQuartzComposerRenderer("/media/show.qtz");
    EXPECT_EQ(renderer->Duplicate(), nullptr) << "never attached to a group";
    EXPECT_EQ(renderer->AttachedToBufferGroup(gl.group), 0);
    EXPECT_EQ(renderer->Duplicate(), nullptr) << "the group's resources cannot play it";
    EXPECT_EQ(renderer->InitResources(gl.group), -1);
    roBuffer out;
    ro_render_plug plug;
    plug.buffer = &out;
    ro_render_settings settings;
    EXPECT_EQ(renderer->Render(nullptr, 0, &plug, 1, settings), -1);
    EXPECT_EQ(renderer->ClassID(), static_cast<int>(z4CC("RquC")));
    EXPECT_FALSE(renderer->CanOutputFormat(GLVideoFormat(32, 16)));
    renderer->AttachedToBufferGroup(nullptr);
    renderer->Release();
}

} // namespace
