#pragma once

class clFontManager;
class clPicture;
class clPictureProvider;
class zColor;
class zCritical;
class zRecord;
class zRect;

// A title overlay: a description (a record tree) whose root gives the canvas
// ('wdth', 'hght', background 'colr') and whose children, at any depth, are
// layers: text ('t...'), image ('i...') and colour ('c...') by the first
// letter of their element name; other elements draw nothing themselves but
// their children do. Layers are static ("layer" "s", class 1) or dynamic
// ("d", class 2); a mask of classes picks which ones render. Layers lie where
// their 'rect' says, fill their parent's area, or follow each other when the
// parent flows them ('flow' "h" or "v", 'gap.', 'bord').
//
// The description is guarded by the veil's own critical section, so an
// editor may change it while another thread renders frames. The font
// manager and picture providers are the callers' to serialise.
class clVeil {
public:
    enum : int {
        kLayerStatic = 1,
        kLayerDynamic = 2,
    };
    // Deepest layer nesting drawn; deeper layers are left out.
    static constexpr int kMaxDepth = 256;

    // Keeps a copy of the description; the font manager is not owned.
    clVeil(clFontManager* fontManager, const zRecord& description);
    ~clVeil();
    clVeil(const clVeil&) = delete;
    clVeil& operator=(const clVeil&) = delete;

    // A copy of the description into `out`: 0.
    int GetDescription(zRecord& out);
    // Replaces the description by a copy: 0.
    int SetDescription(const zRecord& description);
    // True when the record writes the same XML as the description.
    bool CompareDescription(const zRecord& record);

    // The area the layers in the mask cover (the canvas extended by the
    // direct children's 'rect') and their longest timescale and duration;
    // 1 x 1 and zeros for a description without layers. -1 without 'wdth'.
    int LayerInfo(zRect* rect, int layerMask, long long* timescale, long long* duration);

    // Renders the layers in the mask at `time` into the caller's pixels
    // (32-bit 0xAARRGGBB words, premultiplied, top row first) of the size of
    // `rect`, rowBytes a row (0: width * 4). The background is the
    // description's 'colr', else `background` when given (zero clears), else
    // the pixels already there. Pictures come from the provider. -1 without
    // 'wdth' or pixels, the picture's result when the pixels cannot be
    // wrapped, else 0. The flag has no effect.
    int BuildToBuffer(void* pixels, const zRect& rect, int rowBytes, clPictureProvider* provider,
                      int layerMask, long long time, const zColor* background, int flag = 0);

    // The class of a layer: 2 for "layer" "d", else 1.
    static int LayerClass(const zRecord& layer);

private:
    struct Pass;
    void draw_layers(Pass& pass, const zRecord& record, const zRect& area, int depth);
    void draw_text(Pass& pass, const zRecord& layer, const zRect& where, int flow, zRect& used);
    void draw_image(Pass& pass, const zRecord& layer, const zRect& where);

    clFontManager* fFontManager;
    zRecord* fDescription;
    zCritical* fCritical;
};
