#pragma once

#include "soSceneRenderer.h"

class roBufferGroup;
class roInstruction;
class roOutputDevice;

// Applies a layer's buffer filter to what a 3-D scene draws for that layer:
// as the scene's drawing callback it draws the objects of a filtered layer
// into the filter instruction's render target, and when the next object no
// longer belongs to that layer (or the scene ends) runs the filter on the
// target and draws the result back into the scene on the screen object's
// rectangle. An instruction matches an object when its first input plug's
// layer group is the one being drawn and one of its input plugs carries the
// object's record.
class roOGLSolFilterHandler : public soDrawingCallback {
public:
    // Instructions of this kind draw through a render target.
    static constexpr int kRenderTargetFilter = 2;

    void SetFilterStack(roBufferGroup* group, roOutputDevice* device, roInstruction** filters, int count);
    void ClearFilterStack();

    void HandleObjectDraw(soObject& object, so_drawing_state& state, bool lastObject, const zRecord* record,
                          int filterID, float* callerMatrix, float* modelViewMatrix) override;
    // Without filters each object is only placed and drawn.
    bool DrawsObjectsInPlace() const override { return m_count == 0; }

    roInstruction* CurrentInstruction() const { return m_current; }

private:
    roInstruction* find(int filterID, const zRecord* record) const;
    void finish(const float* matrix);

    roBufferGroup* m_group = nullptr;
    roOutputDevice* m_device = nullptr;
    roInstruction** m_filters = nullptr;
    int m_count = 0;
    roInstruction* m_current = nullptr;
    bool m_targetActive = false;
};
