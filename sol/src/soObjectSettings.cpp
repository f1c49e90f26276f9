#include "soObjectSettings.h"

#include "zStringID.h"

void soObjectSettings::string_defines() {
    static const struct {
        unsigned int id;
        const char* name;
    } keys[] = {{kSoBuildInOut, "obj_build_in_out"},
                {kSoPos, "obj_pos"},
                {kSoRot, "obj_rot"},
                {kSoScale, "obj_scale"},
                {kSoRotOffset, "obj_rot_off"},
                {kSoTrans, "obj_trans"},
                {kSoDrawMode, "obj_draw_mode"},
                {kSoScrollPos, "obj_scroll_pos"},
                {kSoCropRect, "obj_crop_rect"},
                {kSoBorderDecor, "border_decor"}};
    zStringID* ids = zStringID::Default();
    for (const auto& key : keys)
        ids->Add(static_cast<int>(key.id), key.name, false);
}
