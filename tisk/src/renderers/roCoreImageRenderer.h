#pragma once

#include "roRenderer.h"
#include "roRendererFactory.h"
#include "roXICoreImageAccess.h"
#include "zString.h"

#include <string>
#include <vector>

struct ro_coreimage_map;
struct _cig;
class roRendererFunctions;

// Applies filter-engine effects on the GPU. Without a name it is the filter
// renderer, running the still-image filter chain a layer's filter event
// describes; with the name of a transition filter it draws that transition
// between two pictures. The engine's instances come from the output
// device's manager ("roXICoreImageManager"), borrowed for each frame.
class roCoreImageRenderer : public roRenderer, public roXICoreImageAccess {
public:
    static constexpr const char* kFilterRendererName = "roCoreImageFilterRenderer";

    explicit roCoreImageRenderer(const char* name = nullptr);
    ~roCoreImageRenderer() override;

    // The mold, or none when the GPU lacks fragment programs.
    static roXIFactoryMold* FactoryMaker();

    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    roRenderer* Duplicate() override;
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    int OutputFormat(moMediaRecord& out, int index) override;
    int BufferFlags() override { return 34; }
    int ClassID() override;

    int FilterCount(int* count) override;
    int FilterNameAt(int index, zString& name) override;
    int FilterPrettyNameAt(int index, zString& name) override;
    int FilterGetGUIRecordAt(int index, zRecord& gui) override;

    const std::string& Name() const { return m_name; }

private:
    bool make_filter_list();
    void filter_parameters(ro_coreimage_map& map, zRecord* first, zRecord* second, float t,
                           roRendererFunctions* functions);

    std::string m_name;
    bool m_listMade = false;
    std::vector<std::string> m_filters;
};

// Offers the filter renderer and every welcome transition to the factory.
class roCoreImageFactoryMold : public roXIFactoryMold, public xCUnknown {
public:
    void Refresh() override {}
    void ExcludeDevices(const zRecord&) override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override;
    void DoneDescriptions() override;
    int GetNextDescription(zRecord& out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

private:
    int m_next = -1;
    std::vector<std::string> m_transitions;
};
