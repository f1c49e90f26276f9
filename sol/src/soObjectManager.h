#pragma once

#include <atomic>
#include <vector>

class soObject;
class soTextureManager;

// The objects shared by the scenes of one drawing device, counted by use.
class soObjectManager {
public:
    explicit soObjectManager(soTextureManager* textures = nullptr);
    soObjectManager(const soObjectManager&) = delete;
    soObjectManager& operator=(const soObjectManager&) = delete;
    virtual ~soObjectManager();

    // Passed to LoadObject: 'rhtH' for right-handed drawing.
    virtual unsigned ObjectHandedness();
    virtual soTextureManager* TextureManager();
    // Wraps a loaded object for the device; the wrapper owns it.
    virtual soObject* create_drawable_object(soObject* object);

    // The listed object of that name with one more use, or a new screen object
    // with one use; 0, or -1 when none could be made.
    int FindObject(const char* name, soObject** out);
    // The count before the raise; -1 for an unlisted object, 0 for none.
    int ReferenceObject(soObject* object);
    // The new count, 0 when the object was deleted (or for none), -1 when unlisted.
    int ReleaseObject(soObject* object);
    // Lists an object made elsewhere, wrapped for the device, with one use.
    int CreateDrawable(soObject* object, soObject** out);

    int UseCount(const soObject* object) const;

    // Whether objects may draw with a second texture (their border mattes
    // and edge masks); on until the application says otherwise. Set on any
    // thread, read while drawing.
    void SetMultitexturing(bool on) { m_multitexturing.store(on, std::memory_order_relaxed); }
    bool Multitexturing() const { return m_multitexturing.load(std::memory_order_relaxed); }

private:
    struct entry {
        int count;
        soObject* object;
    };
    std::vector<entry> m_entries;
    soTextureManager* m_textures;
    std::atomic<bool> m_multitexturing{true};
};
