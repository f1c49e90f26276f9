#pragma once

#include "zString.h"

class zRecord;

// Describes adjustable widgets (sliders, pop-up menus, position controls) as
// the child records of a record: one child per widget, identified by its
// "type" and "name" together. The record is referred to, not owned.
class zGUIAccessor {
public:
    static constexpr unsigned int kSlider = 0x736C6964;   // 'slid'
    static constexpr unsigned int kPopup = 0x706F7075;    // 'popu'
    static constexpr unsigned int kPosition = 0x706F736E; // 'posn'

    // Without a record every call fails (or counts nothing).
    zGUIAccessor() = default;
    explicit zGUIAccessor(zRecord& widgets) : fWidgets(&widgets) {}

    // Find the widget of that type and name, or append a new one, and set all
    // of its keys (reported as ordinary changes). 0, or -1 without a record.
    int SetSlider(const char* name, const char* title, float min, float max, float value);
    int SetPopup(const char* name, const char* title, int value);
    int SetPosition(const char* name, const char* title, const char* userInfo, float v0, float v1, float v2,
                    float v3);

    // The first child of that type whose name is exactly `name`, else a new
    // empty child appended at the end; null without a record.
    zRecord* find_or_create(const char* name, unsigned int type);

    int WidgetCount() const;
    // The child's "type"; 0 when there is no such child.
    unsigned int WidgetType(int index) const;

    // Read the widget at `index`: -1 without a record or child, or when the
    // child is of another type; missing texts read empty, numbers 0.
    int GetSliderInfo(int index, zString& name, zString& title, float& min, float& max, float& value) const;
    int GetPopupInfo(int index, zString& name, zString& title, int& value) const;
    int GetPositionInfo(int index, zString& name, zString& title, zString& userInfo, float& v0, float& v1,
                        float& v2, float& v3) const;

private:
    // The child at index when it has that type, else null.
    zRecord* widget(int index, unsigned int type) const;

    zRecord* fWidgets = nullptr;
};
