// Layer filters on 3-D scene objects: objects of a filtered layer go into the
// filter's render target, the filter runs when the layer's objects end, and
// its result is laid over the scene in drawing order.
#include "roGLTestRig.h"
#include "roInstruction.h"
#include "roOGLSolFilterHandler.h"
#include "roRenderPlug.h"
#include "roRenderer.h"
#include "roXIOGLTexture.h"
#include "soObject.h"
#include "soXIRenderTarget.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kW = 16, kH = 8;

// Fills the whole drawable with one colour, noting where it drew.
class FlatObject : public soObject {
public:
    FlatObject(const char* name, float r, float g, float b, oglContext* scene, std::string* log)
        : soObject(name), m_colour{r, g, b}, m_scene(scene), m_log(log) {}
    void Draw(const so_drawing_state&) override {
        *m_log += std::string(Name().Str()) + (oglContext::Current() == m_scene ? "@scene " : "@target ");
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_BLEND);
        glColor4f(m_colour[0], m_colour[1], m_colour[2], 1);
        glBegin(GL_QUADS);
        glVertex2f(-1, -1), glVertex2f(1, -1), glVertex2f(1, 1), glVertex2f(-1, 1);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    bool LoadObject(const char*, int) override { return true; }
    int SurfaceCount() override { return 0; }
    so_surface* SurfaceAt(int) override { return nullptr; }
    void GetBoundingBox(so_vector3&, so_vector3&) override {}

private:
    float m_colour[3];
    oglContext* m_scene;
    std::string* m_log;
};

// A filter that notes the centre of what it was given and answers a
// half-covering colour of its own.
class NotingFilter : public roRenderer {
public:
    NotingFilter(const char* name, uint32_t result, roOGLVideoOutputDevice_mac* device, std::string* log)
        : m_name(name), m_result(result), m_device(device), m_log(log) {}
    int ClassID() override { return 0x54666c74; }
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override {
        *m_log += "run " + m_name + " ";
        EXPECT_EQ(inCount, 1);
        EXPECT_EQ(outCount, 1);
        EXPECT_EQ(settings.device, m_device);
        roXIOGLTexture* in = nullptr;
        inputs[0].buffer->QueryInterface("roXIOGLTexture", reinterpret_cast<void**>(&in));
        const unsigned texture = in->GetSurfaceTextureID();
        in->Release();
        seen = ReadTexture(oglContext::Current(), texture, kW, kH)[size_t(kH / 2) * kW + kW / 2];
        soXIRenderTarget* out = nullptr;
        outputs[0].buffer->QueryInterface("soXIRenderTarget", reinterpret_cast<void**>(&out));
        out->BeginRenderTarget(2);
        glClearColor(float((m_result >> 16) & 255) / 255, float((m_result >> 8) & 255) / 255,
                     float(m_result & 255) / 255, float(m_result >> 24) / 255);
        glClear(GL_COLOR_BUFFER_BIT);
        out->EndRenderTarget();
        out->Release();
        return 0;
    }
    uint32_t seen = 0;

private:
    std::string m_name;
    uint32_t m_result;
    roOGLVideoOutputDevice_mac* m_device;
    std::string* m_log;
};

struct SceneRig {
    GLRig gl{kW, kH};
    moMediaRecord format = GLVideoFormat(kW, kH);
    std::vector<roGLVideoBuffer_ext*> buffers;

    // The scene is drawn into the device's own drawable.
    SceneRig() {
        if (!gl.ok()) return;
        oglContext::SetCurrent(gl.context());
        gl.context()->BindDrawable();
        glViewport(0, 0, kW, kH);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The scene's matrices: the screen rectangle (7.2 x 4.8) fills the view.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-3.6, 3.6, -2.4, 2.4, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    ~SceneRig() {
        for (auto* b : buffers)
            b->Release();
    }
    // A filter instruction of a layer group and layer record.
    void Instruction(roInstruction& in, int group, const zRecord* layer, roRenderer* filter) {
        in.kind = roOGLSolFilterHandler::kRenderTargetFilter;
        in.AllocateInputs(1);
        in.inputCount = 1;
        in.inputPlugs[0].layerZOrder = group;
        in.inputPlugs[0].record = const_cast<zRecord*>(layer);
        in.outputCount = 2;
        for (int o = 0; o < 2; ++o) {
            buffers.push_back(gl.buffer(format, roGLVideoBuffer_ext::kGPUOnly));
            in.outputPlugs[o].buffer = buffers.back();
            in.outputPlugs[o].format = &format;
        }
        in.renderer = filter;
    }
    uint32_t Centre() {
        oglCurrentScope scope(gl.context());
        gl.context()->BindDrawable();
        uint32_t pixel = 0;
        glReadPixels(kW / 2, kH / 2, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
        return pixel;
    }
};

void Draw(roOGLSolFilterHandler& handler, soObject& object, const zRecord* record, bool last) {
    so_drawing_state state;
    float modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glPushMatrix();
    handler.HandleObjectDraw(object, state, last, record, 5, nullptr, modelView);
    glPopMatrix();
}

TEST(roCoreImageSceneFilters, FilteredLayersAreCompositedInDrawingOrder) {
    SceneRig rig;
    ASSERT_TRUE(rig.gl.ok());
    std::string log;
    zRecord layerA, layerB, plain;
    // A answers half-covering red, B half-covering blue.
    auto* filterA = new NotingFilter("A", 0x80800000u, rig.gl.device, &log);
    auto* filterB = new NotingFilter("B", 0x80000080u, rig.gl.device, &log);
    roInstruction a, b;
    rig.Instruction(a, 5, &layerA, filterA);
    rig.Instruction(b, 5, &layerB, filterB);
    roInstruction* stack[2] = {&a, &b};
    roOGLSolFilterHandler handler;
    handler.SetFilterStack(rig.gl.group, rig.gl.device, stack, 2);

    FlatObject a1("a1", 1, 1, 1, rig.gl.context(), &log), b1("b1", 1, 0, 0, rig.gl.context(), &log),
        u("u", 0, 1, 0, rig.gl.context(), &log), b2("b2", 1, 1, 0, rig.gl.context(), &log);
    Draw(handler, a1, &layerA, false);
    Draw(handler, b1, &layerB, false);
    EXPECT_EQ(handler.CurrentInstruction(), &b);
    Draw(handler, u, &plain, false);
    Draw(handler, b2, &layerB, true);
    EXPECT_EQ(handler.CurrentInstruction(), nullptr);

    EXPECT_EQ(log, "a1@target run A b1@target u@scene b2@target run B ");
    // Each filter saw what its layer's objects drew: white for A, the later yellow for B.
    EXPECT_EQ(filterA->seen & 0xffffffu, 0xffffffu);
    EXPECT_EQ(filterB->seen & 0xffffffu, 0xffff00u);
    // A went under the plain object, B over it: green dimmed by half, plus B's blue.
    const uint32_t centre = rig.Centre();
    EXPECT_NEAR(int((centre >> 16) & 255), 0, 1);
    EXPECT_NEAR(int((centre >> 8) & 255), 127, 2);
    EXPECT_NEAR(int(centre & 255), 128, 2);
    handler.ClearFilterStack();
    filterA->Release();
    filterB->Release();
}

TEST(roCoreImageSceneFilters, WithoutFiltersObjectsGoStraightIntoTheScene) {
    SceneRig rig;
    ASSERT_TRUE(rig.gl.ok());
    std::string log;
    zRecord layer;
    auto* filter = new NotingFilter("A", 0x80800000u, rig.gl.device, &log);
    roInstruction a;
    rig.Instruction(a, 5, &layer, filter);
    roInstruction* stack[1] = {&a};
    roOGLSolFilterHandler handler;
    FlatObject o("o", 0, 0, 1, rig.gl.context(), &log);
    Draw(handler, o, &layer, true);
    // An object of the filtered layer but of another layer group is no match either.
    handler.SetFilterStack(rig.gl.group, rig.gl.device, stack, 1);
    so_drawing_state state;
    handler.HandleObjectDraw(o, state, true, &layer, 6, nullptr, nullptr);
    handler.ClearFilterStack();
    Draw(handler, o, &layer, true);
    EXPECT_EQ(log, "o@scene o@scene o@scene ");
    EXPECT_EQ(rig.Centre() & 0xffffffu, 0x0000ffu);
    filter->Release();
}

} // namespace
