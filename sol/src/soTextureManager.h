#pragma once

#include "soVectors.h"
#include "xCUnknown.h"
#include "zString.h"

#include <vector>

class zCritical;
struct so_surface;

// Tells the drawing which texture belongs to an object, and keeps the list of
// decoration textures that scene files name. Reference counted (1 on creation).
class soTextureManager : public xCUnknown {
public:
    soTextureManager();
    ~soTextureManager() override;

    virtual bool BindTexture(const so_surface& surface, const so_object_data& data, so_alpha_type* alpha,
                             int* width, int* height, float* cropScaleX, float* cropScaleY);
    // Frees every registration; the number of entries.
    virtual int UnbindAll();
    virtual bool UsingPremultipledAlpha();
    virtual bool HasTexture(const so_surface& surface, const so_object_data& data);
    // 0; an entry with the id already listed is kept as it is.
    virtual int AddDecorTexture(const char* name, int id);
    virtual int QueryInterface(const char* name, void** out);
    virtual int AddRef();
    virtual int Release();
    virtual int create_new_texture();
    virtual int lock_bits_for();
    virtual int unlock_bits_for();
    virtual void delete_texture(int id);

    int TextureCount();
    int TextureIDAt(unsigned index);
    // -1: decoration pictures are not loaded from disk. The candidate paths are
    // the listed name made native and the name looked up beside the scene.
    int OpenAndUploadTexture(int id, const char* scenePath);

protected:
    struct decor {
        zString name;
        int id;
    };
    std::vector<decor> m_decor;
    bool m_hasDecor = false;
    zCritical* m_lock;
};
