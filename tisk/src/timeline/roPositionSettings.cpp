#include "roPositionSettings.h"

#include "roEventKeys.h"

#include <algorithm>
#include <cstring>

namespace {

const zFloatPoint kOrigin(0.0f, 0.0f);
const zFloatPoint kUnit(1.0f, 1.0f);
const zRect kNoCrop(0, 0, 0, 0);
const zRect kBuildDefault(340, 340, 2, 2);
const so_vectors kNoVectors;

const so_vectors& vectors_or_default(const so_vectors* v) {
    return v ? *v : kNoVectors;
}

// Calls the function on the record and every descendant, children first.
template <class F> void for_each_post_order(zRecord& record, F&& f) {
    for (auto* e = record.ChildList().Head(); e; e = e->Next())
        for_each_post_order(*e->Value(), f);
    f(record);
}

template <class F> void for_each_pre_order(zRecord& record, F&& f) {
    f(record);
    for (auto* e = record.ChildList().Head(); e; e = e->Next())
        for_each_pre_order(*e->Value(), f);
}

bool tagged(const zRecord* record, const char* tag) {
    const char* own = record ? record->AsCString(zRecord::kXMLTagID, nullptr) : nullptr;
    return own && std::strcmp(own, tag) == 0;
}

// Moves a pair of float halves into one point key; a pair of which neither
// half exists is left alone.
void merge_pair(zRecord& r, const char* xName, const char* yName, unsigned key, float def) {
    const bool hasX = r.ExistsName(xName), hasY = r.ExistsName(yName);
    if (!hasX && !hasY) return;
    r.SetFloatPoint(key, zFloatPoint(r.AsFloat(xName, def), r.AsFloat(yName, def)));
    r.RemoveVariable(xName);
    r.RemoveVariable(yName);
}

} // namespace

roPositionSettings::roPositionSettings(zRecord& record, zUndo* undo)
    : soObjectSettings(&record), roUndoableAccessor(nullptr, undo) {}

void roPositionSettings::set_point(unsigned key, const zFloatPoint& value, const zFloatPoint& def) {
    if (!m_record) return;
    if (value == def)
        UndoableRemoveID(*m_record, key);
    else
        SetUndoableFloatPoint(*m_record, key, value);
}

zFloatPoint roPositionSettings::point(unsigned key, const zFloatPoint& def) {
    return m_record ? m_record->AsFloatPoint(key, def) : def;
}

zFloatPoint roPositionSettings::GetPosition() {
    return point(kSoPos, kOrigin);
}
void roPositionSettings::SetPosition(const zFloatPoint& p) {
    set_point(kSoPos, p, kOrigin);
}
zFloatPoint roPositionSettings::GetRotation() {
    return point(kSoRot, kOrigin);
}
void roPositionSettings::SetRotation(const zFloatPoint& r) {
    set_point(kSoRot, r, kOrigin);
}
zFloatPoint roPositionSettings::GetScale() {
    return point(kSoScale, kUnit);
}
void roPositionSettings::SetScale(const zFloatPoint& s) {
    set_point(kSoScale, s, kUnit);
}
zFloatPoint roPositionSettings::GetRotationOffset() {
    return point(kSoRotOffset, kOrigin);
}
void roPositionSettings::SetRotationOffset(const zFloatPoint& o) {
    set_point(kSoRotOffset, o, kOrigin);
}
zFloatPoint roPositionSettings::GetUserScale() {
    return point(kRoUserScale, kUnit);
}
void roPositionSettings::SetUserScale(const zFloatPoint& s) {
    set_point(kRoUserScale, s, kUnit);
}

zRect roPositionSettings::GetCropRect() {
    return m_record ? m_record->AsRect(kSoCropRect, kNoCrop) : kNoCrop;
}

void roPositionSettings::SetCropRect(const zRect& crop) {
    if (!m_record) return;
    if (crop == kNoCrop)
        UndoableRemoveID(*m_record, kSoCropRect);
    else
        SetUndoableRect(*m_record, kSoCropRect, crop);
}

int roPositionSettings::GetDrawingMode() {
    return m_record ? m_record->AsInt32(kSoDrawMode, 3) : 3;
}

void roPositionSettings::SetDrawingMode(int mode) {
    if (!m_record) return;
    if (mode == 3)
        UndoableRemoveID(*m_record, kSoDrawMode);
    else
        SetUndoableInt32(*m_record, kSoDrawMode, mode);
}

float roPositionSettings::GetTransparency() {
    return m_record ? m_record->AsFloat(kSoTrans, 1.0f) : 1.0f;
}

void roPositionSettings::SetTransparency(float t) {
    if (!m_record) return;
    if (t == 1.0f)
        UndoableRemoveID(*m_record, kSoTrans);
    else
        SetUndoableFloat(*m_record, kSoTrans, t);
}

bool roPositionSettings::RespectAspectRatio() {
    return m_record ? m_record->AsBool(kRoRespectAspectRatio, false) : false;
}

void roPositionSettings::SetRespectAspectRatio(bool respect) {
    if (!m_record) return;
    if (respect) {
        SetUndoableBool(*m_record, kRoRespectAspectRatio, true);
    } else {
        UndoableRemoveID(*m_record, kRoRespectAspectRatio);
        m_record->SetBool(kRoRespectAspectRatio, false);
    }
}

zFloatPoint roPositionSettings::AspectFactors(int w, int h, float base) {
    if (w == 0 || h == 0 || base == 0.0f) return kUnit;
    const float r = static_cast<float>(w) / static_cast<float>(h);
    return zFloatPoint(std::min(1.0f, r / base), std::min(1.0f, base / r));
}

void roPositionSettings::NudgePositionTo(unsigned align, int w, int h, float base,
                                         const so_vectors* vectors) {
    if (w == 0 || h == 0) return;
    const so_vectors& v = vectors_or_default(vectors);
    zFloatPoint u = GetUserScale();
    if (RespectAspectRatio()) {
        const zFloatPoint f = AspectFactors(w, h, base);
        u = zFloatPoint(u.x * f.x, u.y * f.y);
    }
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float ex = v.scaleX * kFrameWidth / fw * u.x;
    const float ey = v.scaleY * kFrameHeight / fh * u.y;
    const zRect crop = GetCropRect();
    const float L = static_cast<float>(crop.left), T = static_cast<float>(crop.top);
    const float R = static_cast<float>(crop.right), B = static_cast<float>(crop.bottom);
    float x = 0.0f, y = 0.0f;
    switch (align & 0x50) {
    case 0x10:
        x = fw * ex / 2 - kFrameWidth / 2 - L * ex;
        break;
    case 0x40:
        x = -fw * ex / 2 + kFrameWidth / 2 + R * ex;
        break;
    case 0x50:
        x = -(L - R) * ex / 2;
        break;
    }
    switch (align & 0x104) {
    case 0x100:
        y = T * ey - fh * ey / 2 + kFrameHeight / 2;
        break;
    case 0x004:
        y = fh * ey / 2 - kFrameHeight / 2 - B * ey;
        break;
    case 0x104:
        y = (T - B) * ey / 2;
        break;
    }
    SetPosition(zFloatPoint(x - v.x, y - v.y));
}

void roPositionSettings::RecalculateActualFromUser(int w, int h, float base, const so_vectors* vectors) {
    if (w == 0 || h == 0) return;
    const so_vectors& v = vectors_or_default(vectors);
    zFloatPoint s = GetUserScale();
    if (RespectAspectRatio()) {
        const float m = std::min(s.x, s.y);
        const zFloatPoint f = AspectFactors(w, h, base);
        s = zFloatPoint(m * f.x, m * f.y);
    }
    const zRect crop = GetCropRect();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    zFloatPoint offset(0.0f, 0.0f);
    const float mx = (fw - static_cast<float>(crop.left + crop.right)) / fw;
    if (mx > 0.0f) {
        offset.x = static_cast<float>(crop.left - crop.right) * v.scaleX * kFrameWidth / fw * s.x / 2;
        s.x = mx * s.x;
    }
    const float my = (fh - static_cast<float>(crop.top + crop.bottom)) / fh;
    if (my > 0.0f) {
        offset.y = static_cast<float>(crop.bottom - crop.top) * v.scaleY * kFrameHeight / fh * s.y / 2;
        s.y = my * s.y;
    }
    SetRotationOffset(offset);
    SetScale(s);
}

void roPositionSettings::ScaleToFit(int w, int h, float base, const so_vectors* vectors) {
    if (w == 0 || h == 0) return;
    const so_vectors& v = vectors_or_default(vectors);
    const zRect crop = GetCropRect();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float visibleW = fw - static_cast<float>(crop.left + crop.right);
    const float visibleH = fh - static_cast<float>(crop.top + crop.bottom);
    // A crop that leaves nothing visible cannot be fitted.
    if (visibleW <= 0.0f || visibleH <= 0.0f) return;
    zFloatPoint s(fw / visibleW, fh / visibleH);
    if (m_record && RespectAspectRatio()) {
        const float m = std::min(s.x, s.y);
        const zFloatPoint f = AspectFactors(w, h, base);
        const float A = v.scaleY * visibleH / fh * f.y;
        const float V = v.scaleX * visibleW / fw * f.x;
        const float D = m * A > V * m ? (1 - m * A) / A : (1 - V * m) / V;
        s = zFloatPoint(s.x + D, s.y + D);
        const float smaller = std::min(s.x, s.y);
        s = zFloatPoint(smaller, smaller);
    } else {
        s = zFloatPoint(s.x / v.scaleX, s.y / v.scaleY);
    }
    SetUserScale(s);
    NudgePositionTo(kCentred, w, h, base, vectors);
}

void roPositionSettings::Convert_XML_1_to_2(zRecord& record) {
    for_each_pre_order(record, [](zRecord& r) {
        if (!r.ExistsName("obj_still_scale")) return;
        const float scale = r.AsFloat("obj_still_scale", 1.0f);
        r.SetFloatPoint(kSoScale, zFloatPoint(scale, scale));
        r.RemoveVariable("obj_still_scale");
    });
}

void roPositionSettings::Convert_XML_2_to_3(zRecord& record) {
    for_each_post_order(record, [](zRecord& r) {
        const bool hadRotation = r.ExistsID(kSoRot);
        merge_pair(r, "obj_offset_pos_x", "obj_offset_pos_y", kSoPos, 0.0f);
        merge_pair(r, "obj_offset_rot_x", "obj_offset_rot_y", kSoRot, 0.0f);
        merge_pair(r, "obj_still_scale_x", "obj_still_scale_y", kSoScale, 1.0f);
        if (r.ExistsName("obj_still_trans")) {
            r.SetFloat(kSoTrans, r.AsFloat("obj_still_trans", 1.0f));
            r.RemoveVariable("obj_still_trans");
        }
        r.RemoveVariable("obj_still_scrolling");
        r.RemoveID(kSoScrollPos);
        if (hadRotation) {
            const zFloatPoint rot = r.AsFloatPoint(kSoRot, kOrigin);
            r.SetFloatPoint(kSoRot, zFloatPoint(rot.y, rot.x));
        }
        const zRecord* parent = r.Parent();
        const zRecord* grandparent = parent ? parent->Parent() : nullptr;
        if (tagged(parent, "event") && parent->AsInt32(kRoEventType, 0) == 4 &&
            parent->AsCString(kRoUniqueID, "")[0] == '\0' && tagged(grandparent, "shot") &&
            grandparent->AsInt32(kRoEventType, 0) == 2)
            r.SetBool("tmp_doc_convert_is_overlay", true);
        if (r.ExistsID(kSoScale) || r.ExistsID(kSoPos) || r.ExistsID(kSoRot)) {
            const zFloatPoint scale = r.AsFloatPoint(kSoScale, kUnit);
            if (r.AsFloat("obj_aspect_ratio", 0.0f) != 0.0f) {
                // A fixed size of 0 would divide by nothing: it counts as 1.
                float fx = r.AsFloat("obj_fixed_x", 1.0f), fy = r.AsFloat("obj_fixed_y", 1.0f);
                if (fx == 0.0f) fx = 1.0f;
                if (fy == 0.0f) fy = 1.0f;
                r.SetBool(kRoRespectAspectRatio, true);
                r.SetFloatPoint(kRoUserScale, zFloatPoint(scale.x / fx, scale.y / fy));
            } else {
                r.SetFloatPoint(kRoUserScale, scale);
            }
            r.RemoveVariable("obj_aspect_ratio");
            r.RemoveVariable("obj_fixed_x");
            r.RemoveVariable("obj_fixed_y");
        }
    });
}

void roPositionSettings::Convert_PostRendererCreation(int version, int w, int h, const so_vectors* vectors,
                                                      bool large) {
    if (version > 2 || !m_record) return;
    bool changed = false;
    if (m_record->AsBool("tmp_doc_convert_is_overlay", false)) {
        m_record->RemoveVariable("tmp_doc_convert_is_overlay");
        SetRespectAspectRatio(true);
        zFloatPoint u = GetUserScale();
        u = zFloatPoint(static_cast<float>(w) / 720.0f * u.x, static_cast<float>(h) / 480.0f * u.y);
        const bool big = w > 2047 || h > 2047 || (large ? (h >= 1200 || w > 1599) : (h >= 481 || w > 720));
        if (big) {
            const float divisor = (w > 4095 || h > 4095) ? 4.0f : 2.0f;
            u = zFloatPoint(u.x / divisor, u.y / divisor);
        }
        const float larger = std::max(u.x, u.y);
        SetUserScale(zFloatPoint(larger, larger));
        changed = true;
    }
    if (m_record->ExistsName("obj_still_pos")) {
        const int align = m_record->AsInt32("obj_still_pos", static_cast<int>(kCentred));
        m_record->RemoveVariable("obj_still_pos");
        if (align != static_cast<int>(kCentred)) {
            NudgePositionTo(static_cast<unsigned>(align), w, h, 1.5f, vectors);
            changed = true;
        }
    }
    if (changed) RecalculateActualFromUser(w, h, 1.5f, vectors);
}

zRect roMotionSettings::GetBuildInOut() {
    return m_record ? m_record->AsRect(kSoBuildInOut, kBuildDefault) : kBuildDefault;
}

void roMotionSettings::SetBuildInOut(const zRect& value) {
    if (!m_record) return;
    if (value == kBuildDefault)
        UndoableRemoveID(*m_record, kSoBuildInOut);
    else
        SetUndoableRect(*m_record, kSoBuildInOut, value);
}

void roMotionSettings::Convert_XML_2_to_3(zRecord& record) {
    for_each_pre_order(record, [](zRecord& r) {
        const char* names[] = {"obj_buildin_pos", "obj_buildout_pos", "obj_buildin_options",
                               "obj_buildout_options"};
        bool any = false;
        for (const char* n : names)
            any = any || r.ExistsName(n);
        if (!any) return;
        r.SetRect(kSoBuildInOut, zRect(r.AsInt32(names[0], 0), r.AsInt32(names[1], 0), r.AsInt32(names[2], 0),
                                       r.AsInt32(names[3], 0)));
        for (const char* n : names)
            r.RemoveVariable(n);
    });
}
