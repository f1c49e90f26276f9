#include "roCoreImageRenderer.h"

#include "coreimage/ciFilter.h"
#include "gl/oglContext.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roCoreImageEngine.h"
#include "roEventAccessor.h"
#include "roFilterAccessor.h"
#include "roOutputDevice.h"
#include "roRenderPlug.h"
#include "roXICoreImageManager.h"
#include "roXIOGLTexture.h"
#include "soXIRenderTarget.h"
#include "zGUIAccessor.h"
#include "zList.h"
#include "zRecord.h"

#include <GL/gl.h>

#include <cstring>

namespace {

constexpr int kFilterEventType = 7;
constexpr const char* kClass = "core_image";

template <class T> T* query_buffer(roBuffer* buffer, const char* name) {
    void* found = nullptr;
    if (!buffer || buffer->QueryInterface(name, &found) != 0 || !found) return nullptr;
    return static_cast<T*>(static_cast<xIUnknown*>(found));
}

// The texture of an input buffer after what was drawn into it has landed.
unsigned surface_texture(roBuffer* buffer) {
    roXIOGLTexture* texture = query_buffer<roXIOGLTexture>(buffer, "roXIOGLTexture");
    if (!texture) return 0;
    unsigned id = texture->GetSurfaceTextureID();
    // A buffer never drawn into as a render target shows its committed picture.
    if (id == 0) id = texture->GetTextureID();
    texture->Release();
    return id;
}

const moMediaRecord* format_of(const ro_render_plug& plug) {
    return plug.format ? plug.format : plug.buffer;
}

// The widgets of a filter's inputs.
void describe_controls(const ciFilterInfo& info, zRecord& gui) {
    zGUIAccessor accessor(gui);
    for (const auto& input : info.inputs) {
        if (input.key.compare(0, 5, "input") != 0) continue;
        const char* key = input.key.c_str();
        const char* title = input.displayName.empty() ? key : input.displayName.c_str();
        if (input.type == ciAttr::kTypeScalar || input.type == ciAttr::kTypeDistance ||
            input.type == ciAttr::kTypeAngle) {
            if (input.hasSlider && input.defaultValue.kind == ciValue::kNumber)
                accessor.SetSlider(key, title, float(input.sliderMin), float(input.sliderMax),
                                   float(input.defaultValue.v[0]));
        } else if (input.type == ciAttr::kTypePosition) {
            accessor.SetPosition(key, title, "", 0.5f, 0.5f, 0.0f, 0.0f);
        } else if (input.className == ciAttr::kClassImage && input.key != "inputImage" &&
                   input.key != "inputTargetImage") {
            accessor.SetPopup(key, title, input.key == "inputShadingImage" ? 3 : 1);
        }
    }
}

// Applies the layer's filter event (the first one not applied yet, or the
// first one at all when forced) to the slot's chain.
void apply_filter_event(ro_coreimage_map& map, zRecord& layer, bool forced, roRendererFunctions* functions) {
    zRecord* event = nullptr;
    long long stamp = -1;
    for (int i = 0; i < layer.ChildCount(); ++i) {
        zRecord* child = layer.Child(static_cast<unsigned>(i));
        if (!child) continue;
        roEventAccessor accessor(child);
        if (accessor.EventType() != kFilterEventType) continue;
        if (forced || accessor.Timestamp() != map.filterStamp) {
            event = child;
            stamp = accessor.Timestamp();
            break;
        }
    }
    if (!event) return;
    zRecord list;
    if (roEventAccessor(event).GetFilterListRecord(list) == 0) {
        if (cig_chain_needs_rebuild(map.instance, list)) {
            cig_clear_filter_chain(map.instance);
            for (int i = 0; i < list.ChildCount(); ++i) {
                zRecord* filter = list.Child(static_cast<unsigned>(i));
                zString name, type;
                roFilterAccessor(filter).GetFilterInfo(name, type);
                cig_append_filter(map.instance, type.Str(), filter, functions, nullptr);
            }
        } else {
            cig_reset_filter_chain_parameters(map.instance);
            for (int i = 0; i < list.ChildCount(); ++i)
                cig_set_chain_parameters(map.instance, i, *list.Child(static_cast<unsigned>(i)), nullptr,
                                         functions, 0);
        }
    }
    map.filterStamp = stamp;
}

} // namespace

roCoreImageRenderer::roCoreImageRenderer(const char* name) : m_name(name ? name : "") {}

roCoreImageRenderer::~roCoreImageRenderer() = default;

roXIFactoryMold* roCoreImageRenderer::FactoryMaker() {
    // Effects need fragment programs on an accelerated renderer: asked once,
    // of a throw-away context.
    oglPixelFormatAttributes attributes;
    attributes.accelerated = true;
    oglPixelFormat* format = oglPixelFormat::Choose(attributes);
    if (!format) return nullptr;
    bool capable = false;
    if (oglContext* context = oglContext::Create(format, nullptr)) {
        {
            oglCurrentScope scope(context);
            const char* extensions = oglContext::ExtensionString();
            capable =
                scope.ok() && extensions && std::strstr(extensions, "GL_ARB_fragment_program") != nullptr;
        }
        oglContext::Destroy(context);
    }
    oglPixelFormat::Destroy(format);
    return capable ? new roCoreImageFactoryMold : nullptr;
}

int roCoreImageRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, roXICoreImageAccess::kName))
        return GetInterface(static_cast<roXICoreImageAccess*>(this), out);
    if (out) *out = nullptr;
    return -1;
}

roRenderer* roCoreImageRenderer::Duplicate() {
    return new roCoreImageRenderer(m_name.c_str());
}

int roCoreImageRenderer::OutputFormat(moMediaRecord& out, int) {
    out.SetInt32(kMoType, static_cast<int>(kMoVideo));
    out.SetInt32(kMoWidth, 720);
    out.SetInt32(kMoHeight, 480);
    out.SetInt32(kMoColourSpace, static_cast<int>(z4CC("RGBA")));
    return 0;
}

int roCoreImageRenderer::ClassID() {
    return static_cast<int>(z4CC("RcCI"));
}

void roCoreImageRenderer::filter_parameters(ro_coreimage_map& map, zRecord* first, zRecord* second, float t,
                                            roRendererFunctions* functions) {
    if (!first) return;
    if (!second) {
        apply_filter_event(map, *first, first != map.layerRecord, functions);
        map.layerRecord = first;
        return;
    }
    if (m_name.empty()) cig_interpolate_state(map.instance, first, second, t, functions, nullptr);
}

int roCoreImageRenderer::Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
                                ro_render_settings& settings) {
    if (!inputs || inCount < 1 || !inputs[0].buffer) return -1;
    std::vector<unsigned> textures(size_t(inCount), 0);
    for (int i = 0; i < inCount; ++i)
        textures[size_t(i)] = surface_texture(inputs[i].buffer);
    const moMediaRecord* outFormat = outCount > 0 ? format_of(outputs[0]) : nullptr;
    const moMediaRecord* inFormat = format_of(inputs[0]);
    const int W = outFormat ? outFormat->Width() : 720, H = outFormat ? outFormat->Height() : 480;
    const int w = inFormat ? inFormat->Width() : W, h = inFormat ? inFormat->Height() : H;

    roXICoreImageManager* manager =
        query_buffer<roXICoreImageManager>(settings.device, roXICoreImageManager::kName);
    if (!manager) return -1;
    roBuffer* outBuffer = outCount > 0 ? outputs[0].buffer : nullptr;
    soXIRenderTarget* target = query_buffer<soXIRenderTarget>(outBuffer, "soXIRenderTarget");
    if (target) target->BeginRenderTarget(1);
    auto finish = [&] {
        manager->Release();
        if (target) {
            target->EndRenderTarget();
            target->Release();
        }
    };
    ro_coreimage_map* map = nullptr;
    if (manager->BorrowMap(RendererID(), m_name.empty() ? nullptr : m_name.c_str(), oglContext::Current(),
                           &map) != 0 ||
        !map) {
        finish();
        return -1;
    }
    oglPixelFormat* pixelFormat = nullptr;
    if (roXIOGLTexture* texture = query_buffer<roXIOGLTexture>(outBuffer, "roXIOGLTexture")) {
        pixelFormat = texture->GetSurfaceFormat();
        texture->Release();
    }
    cig_set_context(map->instance, W, H, oglContext::Current(), pixelFormat, nullptr);

    if (inCount == 1) {
        cig_set_drawables(map->instance, textures[0], inputs[0].buffer->m_changeCount, 0, 0, w, h, w, h);
        filter_parameters(*map, inputs[0].record, nullptr, settings.progress, settings.session);
    } else {
        const long long stampB = inputs[1].buffer ? inputs[1].buffer->m_changeCount.load() : -1;
        cig_set_drawables(map->instance, textures[0], inputs[0].buffer->m_changeCount, textures[1], stampB, w,
                          h, w, h);
        zRecord transition;
        if (settings.record) {
            if (roEventAccessor(settings.record).GetTransitionRecord(transition) == 0)
                cig_set_transition_parameters(map->instance, transition, settings.session);
        } else {
            filter_parameters(*map, inputs[0].record, inCount == 2 ? inputs[1].record : nullptr,
                              settings.progress, settings.session);
        }
    }

    if (map->projectionWidth != W || map->projectionHeight != H) {
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, W, 0, H, -1, 1);
        glGetFloatv(GL_PROJECTION_MATRIX, map->projection);
        glPopMatrix();
        glMatrixMode(static_cast<GLenum>(mode));
        map->projectionWidth = W, map->projectionHeight = H;
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(map->projection);
    // The caller's model-view (a scene's object transform) is put back afterwards.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    const bool blend = (settings.renderFlags & 2) != 0;
    if (blend) glEnable(GL_BLEND);
    cig_draw(map->instance, settings.progress);
    if (blend) glDisable(GL_BLEND);

    manager->ReturnMap(map);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    finish();
    return 0;
}

bool roCoreImageRenderer::make_filter_list() {
    if (!m_listMade) {
        m_filters = cig_get_filter_names(2);
        m_listMade = true;
    }
    return true;
}

int roCoreImageRenderer::FilterCount(int* count) {
    make_filter_list();
    if (count) *count = static_cast<int>(m_filters.size());
    return 0;
}

int roCoreImageRenderer::FilterNameAt(int index, zString& name) {
    make_filter_list();
    if (index < 0 || index >= static_cast<int>(m_filters.size())) return -1;
    name = m_filters[size_t(index)].c_str();
    return 0;
}

int roCoreImageRenderer::FilterPrettyNameAt(int index, zString& name) {
    make_filter_list();
    if (index < 0 || index >= static_cast<int>(m_filters.size())) return -1;
    return cig_get_pretty_name(m_filters[size_t(index)].c_str(), name) ? 0 : -1;
}

int roCoreImageRenderer::FilterGetGUIRecordAt(int index, zRecord& gui) {
    ciFilterInfo info;
    if (!m_name.empty()) {
        if (!cig_get_attributes(m_name.c_str(), info)) return -1;
    } else {
        if (!m_listMade || index < 0 || index >= static_cast<int>(m_filters.size())) return -1;
        if (!cig_get_attributes(m_filters[size_t(index)].c_str(), info)) return -1;
    }
    describe_controls(info, gui);
    return 0;
}

// ---- mold ----

void roCoreImageFactoryMold::InitDescriptions() {
    cig_load_ruvurer();
    m_next = 0;
    m_transitions = cig_get_filter_names(1);
}

void roCoreImageFactoryMold::DoneDescriptions() {
    m_transitions.clear();
    m_next = -1;
}

int roCoreImageFactoryMold::GetNextDescription(zRecord& out) {
    if (m_next < 0) return -1;
    if (m_next == 0) {
        const char* name = roCoreImageRenderer::kFilterRendererName;
        out.SetCString("name", name);
        out.SetCString(z4CC("type"), "filter");
        out.SetCString("url", name);
        out.SetCString(z4CC("runi"), name);
        out.SetCString("class", kClass);
        ++m_next;
        return 0;
    }
    const size_t index = size_t(m_next - 1);
    if (index >= m_transitions.size()) return -1;
    const char* name = m_transitions[index].c_str();
    zString pretty;
    if (!cig_get_pretty_name(name, pretty)) pretty = name;
    out.SetCString("url", name);
    out.SetCString(z4CC("runi"), name);
    out.SetCString("class", kClass);
    out.SetCString(z4CC("type"), "transition");
    out.SetCString("name", pretty.Str());
    ++m_next;
    return 0;
}

int roCoreImageFactoryMold::CreateRenderer(const zRecord& description, zList<roRenderer*>& out,
                                           roBufferGroup*, zMetricsXI*, zRecord&, bool* handled, zRecord*) {
    const char* type = description.AsCString(z4CC("type"), nullptr);
    const char* url = description.AsCString("url", nullptr);
    const char* cls = description.AsCString("class", nullptr);
    if (!type || !url || !cls || std::strcmp(cls, kClass) != 0) return -1;
    roRenderer* made = nullptr;
    if (std::strcmp(type, "filter") == 0)
        made = new roCoreImageRenderer;
    else if (std::strcmp(type, "transition") == 0)
        made = new roCoreImageRenderer(url);
    else
        return -1;
    out.Append(made);
    if (handled) *handled = true;
    return 0;
}
