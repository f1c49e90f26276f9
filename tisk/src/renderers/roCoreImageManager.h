#pragma once

#include "roXICoreImageManager.h"
#include "xCUnknown.h"

#include <mutex>

// Four filter-engine instances of one output device, lent out by renderer and
// OpenGL context and reused by least-recent use; they live, with their filter
// contexts, until the manager goes.
class roCoreImageManager : public xCUnknown, public roXICoreImageManager {
public:
    static constexpr int kSlots = 4;

    roCoreImageManager() = default;
    ~roCoreImageManager() override;

    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

    int BorrowMap(int rendererID, const char* transitionName, oglContext* context,
                  ro_coreimage_map** out) override;
    int ReturnMap(ro_coreimage_map* map) override;

    const ro_coreimage_map& Slot(int index) const { return m_slots[index]; }

private:
    std::mutex m_lock;
    ro_coreimage_map m_slots[kSlots];
};
