#pragma once

#include "soVectors.h"
#include "zRecord.h"

// Keys of a layer object's settings record.
inline constexpr unsigned int kSoBuildInOut = z4CC("soBl");  // "obj_build_in_out"
inline constexpr unsigned int kSoPos = z4CC("soPo");         // "obj_pos"
inline constexpr unsigned int kSoRot = z4CC("soRo");         // "obj_rot"
inline constexpr unsigned int kSoScale = z4CC("soSc");       // "obj_scale"
inline constexpr unsigned int kSoRotOffset = z4CC("soVo");   // "obj_rot_off"
inline constexpr unsigned int kSoTrans = z4CC("soST");       // "obj_trans"
inline constexpr unsigned int kSoDrawMode = z4CC("soDM");    // "obj_draw_mode"
inline constexpr unsigned int kSoScrollPos = z4CC("soFP");   // "obj_scroll_pos"
inline constexpr unsigned int kSoCropRect = z4CC("soCR");    // "obj_crop_rect"
inline constexpr unsigned int kSoBorderDecor = z4CC("soBD"); // "border_decor"

// Holder of a layer object's settings record (not owned).
class soObjectSettings {
public:
    soObjectSettings() = default;
    explicit soObjectSettings(zRecord* record) : m_record(record) {}
    virtual ~soObjectSettings() = default;

    virtual zRecord* Record() { return m_record; }
    void SetRecordPtr(zRecord* record) { m_record = record; }

    // Registers the names of the keys above.
    static void string_defines();

protected:
    zRecord* m_record = nullptr;
};
