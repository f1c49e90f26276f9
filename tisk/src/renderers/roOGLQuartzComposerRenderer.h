#pragma once

#include "roRenderer.h"
#include "roRendererFactory.h"
#include "xCUnknown.h"

#include <string>

class oglContext;
class roBufferGroup;

// Compositions ("qtz" files) as video sources. This system has no
// composition player: making a renderer's resources fails after the
// context is made, so the mold claims such files and refuses them, and the
// media-file mold never sees them.
class roOGLQuartzComposerRenderer : public roRenderer {
public:
    explicit roOGLQuartzComposerRenderer(const char* path);
    ~roOGLQuartzComposerRenderer() override;

    long long Timescale() override { return 1000000; }
    long long Duration() override { return 120000000; }
    void Sleep() override {}
    void Wake() override {}
    roRenderer* Duplicate() override;
    bool HasCueImplemenation() override { return false; }
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    bool CanOutputFormat(const moMediaRecord&) override { return false; }
    int OutputFormat(moMediaRecord& out, int index) override;
    int ClassID() override;
    int AttachedToBufferGroup(roBufferGroup* group) override;
    int BufferFlags() override { return 2; }
    bool DescribeReference(zRecord&, bool) override { return true; }

    // 0 with a player for the composition, -1 without (always, here).
    int InitResources(roBufferGroup* group);
    void FreeResources();

private:
    std::string m_path;
    roBufferGroup* m_group = nullptr;
    oglContext* m_context = nullptr;
    bool m_player = false;
};

class roOGLQuartzComposerFactoryMaker : public roXIFactoryMold, public xCUnknown {
public:
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override { m_described = false; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

private:
    bool m_described = false;
};
