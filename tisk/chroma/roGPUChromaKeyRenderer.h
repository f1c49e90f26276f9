#pragma once

#include "roChromaKeyRenderer.h"

#include <string>
#include <vector>

class oglContext;
class roOGLProgram;

// What the GPU keyer keeps per chroma configuration: the key table as a
// texture, filled from a staging copy.
struct roOGLChromaData : roChromaData {
    unsigned texture = 0;
    std::vector<uint32_t> staging; // 256 x 256 texels: alpha, Cr', Cb'
};

// The chroma key on GPU buffers: the source texture is turned into alpha and
// Y'CbCr through the key table (pass one, into an image of the source's size),
// then into premultiplied ARGB in the output (pass two). The shaders come
// from the enciphered resource file "tisk.dat".
class roGPUChromaKeyRenderer_ogl : public roChromaKeyRenderer {
public:
    roGPUChromaKeyRenderer_ogl();
    ~roGPUChromaKeyRenderer_ogl() override;

    roRenderer* Duplicate() override;
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    bool CanOutputFormat(const moMediaRecord& format) override;
    int OutputFormat(moMediaRecord& out, int index) override;
    int ClassID() override;
    int AttachedToBufferGroup(roBufferGroup* group) override;
    int BufferFlags() override { return 2; }
    bool DescribeReference(zRecord&, bool) override { return true; }
    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    int RequestFrame(roChromaKeyFrame* frame, int observerID, const zRecord& reply) override {
        return Request_WantFrame(frame, observerID, reply);
    }

    // Uniform values of the second pass.
    static float NormalisedCutoff(int value);
    // The shader set: "tisk.dat" of the resources folder, deciphered and parsed.
    int load_all();
    int IntermediateImageCount() const { return static_cast<int>(m_images.size()); }
    // An image of that size (made when missing); other images unused for 2 s are freed.
    int find_gen_recyle_image_size(int width, int height, long long now, unsigned* texture, unsigned* framebuffer);

protected:
    roChromaData* NewChromaData() override;

private:
    struct Image {
        int width = 0, height = 0;
        long long lastUse = 0;
        unsigned framebuffer = 0, texture = 0;
    };
    int update_lookup_texture(roOGLChromaData& data);
    void free_image(Image& image);
    void draw_quad(float width, float height, bool flip);

    oglContext* m_context = nullptr;
    float m_projection[16];
    roOGLProgram* m_programs[4] = {};
    bool m_loaded = false;
    std::vector<Image> m_images;
};

// The mold of the GPU chroma key.
class roGPUChromaKeyFactoryMaker_ogl : public roXIFactoryMold, public xCUnknown {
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
