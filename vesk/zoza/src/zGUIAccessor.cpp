#include "zGUIAccessor.h"

#include <cstring>

#include "zRecord.h"

namespace {

const char* const kVector[4] = {"vector[0]", "vector[1]", "vector[2]", "vector[3]"};

} // namespace

zRecord* zGUIAccessor::find_or_create(const char* name, unsigned int type) {
    if (!fWidgets) return nullptr;
    if (!name) name = "";
    for (zRecord* child : fWidgets->ChildList()) {
        if (child->AsUInt32("type", 0) != type) continue;
        const char* childName = child->AsCString("name", nullptr);
        if (childName && std::strcmp(childName, name) == 0) return child;
    }
    zRecord* child = new zRecord;
    fWidgets->AddChild(child, zRecord::kAppend);
    return child;
}

int zGUIAccessor::SetSlider(const char* name, const char* title, float min, float max, float value) {
    zRecord* w = find_or_create(name, kSlider);
    if (!w) return -1;
    w->SetUInt32("type", kSlider, 0);
    w->SetCString("name", name ? name : "", 0);
    w->SetCString("title", title, 0);
    w->SetFloat("min", min, 0);
    w->SetFloat("max", max, 0);
    w->SetFloat("value", value, 0);
    return 0;
}

int zGUIAccessor::SetPopup(const char* name, const char* title, int value) {
    zRecord* w = find_or_create(name, kPopup);
    if (!w) return -1;
    w->SetUInt32("type", kPopup, 0);
    w->SetCString("name", name ? name : "", 0);
    w->SetCString("title", title, 0);
    w->SetInt32("value", value, 0);
    return 0;
}

int zGUIAccessor::SetPosition(const char* name, const char* title, const char* userInfo, float v0, float v1,
                              float v2, float v3) {
    zRecord* w = find_or_create(name, kPosition);
    if (!w) return -1;
    w->SetUInt32("type", kPosition, 0);
    w->SetCString("name", name ? name : "", 0);
    w->SetCString("title", title, 0);
    w->SetCString("user_info", userInfo, 0);
    const float v[4] = {v0, v1, v2, v3};
    for (int i = 0; i < 4; ++i)
        w->SetFloat(kVector[i], v[i], 0);
    return 0;
}

int zGUIAccessor::WidgetCount() const {
    return fWidgets ? fWidgets->ChildCount() : 0;
}

unsigned int zGUIAccessor::WidgetType(int index) const {
    if (!fWidgets || index < 0) return 0;
    const zRecord* child = fWidgets->Child(static_cast<unsigned int>(index));
    return child ? child->AsUInt32("type", 0) : 0;
}

zRecord* zGUIAccessor::widget(int index, unsigned int type) const {
    if (!fWidgets || index < 0) return nullptr;
    zRecord* child = fWidgets->Child(static_cast<unsigned int>(index));
    return child && child->AsUInt32("type", 0) == type ? child : nullptr;
}

int zGUIAccessor::GetSliderInfo(int index, zString& name, zString& title, float& min, float& max,
                                float& value) const {
    const zRecord* w = widget(index, kSlider);
    if (!w) return -1;
    name = w->AsCString("name", "");
    title = w->AsCString("title", "");
    min = w->AsFloat("min", 0.0f);
    max = w->AsFloat("max", 0.0f);
    value = w->AsFloat("value", 0.0f);
    return 0;
}

int zGUIAccessor::GetPopupInfo(int index, zString& name, zString& title, int& value) const {
    const zRecord* w = widget(index, kPopup);
    if (!w) return -1;
    name = w->AsCString("name", "");
    title = w->AsCString("title", "");
    value = w->AsInt32("value", 0);
    return 0;
}

int zGUIAccessor::GetPositionInfo(int index, zString& name, zString& title, zString& userInfo, float& v0,
                                  float& v1, float& v2, float& v3) const {
    const zRecord* w = widget(index, kPosition);
    if (!w) return -1;
    name = w->AsCString("name", "");
    title = w->AsCString("title", "");
    userInfo = w->AsCString("user_info", "");
    float* out[4] = {&v0, &v1, &v2, &v3};
    for (int i = 0; i < 4; ++i)
        *out[i] = w->AsFloat(kVector[i], 0.0f);
    return 0;
}
