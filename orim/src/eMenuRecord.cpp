#include "eMenuRecord.h"

#include <cstring>

#include "zRecord.h"

namespace {

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kChecked = z4CC("chk.");
constexpr unsigned kDimmed = z4CC("dim.");
constexpr unsigned kFontStyle = z4CC("FSty");
constexpr unsigned kIcon = z4CC("icon");

} // namespace

bool eMenuRecord::IsBoldStyle(const char* style) {
    return style && strchr(style, 'b') != nullptr;
}

zRecord* eMenuRecord::item(int index) const {
    if (index < 0 || index >= fRecord.ChildCount()) return nullptr;
    return fRecord.Child(unsigned(index));
}

const char* eMenuRecord::Title(const char* def) const {
    return fRecord.AsCString(kTitle, def);
}

void eMenuRecord::SetTitle(const char* title) {
    fRecord.SetCString(kTitle, title ? title : "");
}

const char* eMenuRecord::Name(const char* def) const {
    return fRecord.AsCString("name", def);
}

const char* eMenuRecord::Command(const char* def) const {
    return fRecord.AsCString(kCommand, def);
}

bool eMenuRecord::IsChecked(bool def) const {
    return fRecord.AsBool(kChecked, def);
}

void eMenuRecord::SetChecked(bool checked) {
    fRecord.SetBool(kChecked, checked);
}

bool eMenuRecord::IsDimmed(bool def) const {
    return fRecord.AsBool(kDimmed, def);
}

void eMenuRecord::SetDimmed(bool dimmed) {
    fRecord.SetBool(kDimmed, dimmed);
}

void eMenuRecord::RemoveIcon() {
    fRecord.RemoveID(kIcon);
}

int eMenuRecord::ItemCount() const {
    return fRecord.ChildCount();
}

const char* eMenuRecord::Item_Title(int index, const char* def) const {
    zRecord* r = item(index);
    return r ? r->AsCString(kTitle, def) : def;
}

const char* eMenuRecord::Item_Name(int index, const char* def) const {
    zRecord* r = item(index);
    return r ? r->AsCString("name", def) : def;
}

void eMenuRecord::Item_SetName(int index, const char* name) {
    if (zRecord* r = item(index)) r->SetCString("name", name ? name : "");
}

const char* eMenuRecord::Item_Command(int index, const char* def) const {
    zRecord* r = item(index);
    return r ? r->AsCString(kCommand, def) : def;
}

bool eMenuRecord::Item_Checked(int index, bool def) const {
    zRecord* r = item(index);
    return r ? r->AsBool(kChecked, def) : def;
}

void eMenuRecord::Item_SetChecked(int index, bool checked) {
    if (zRecord* r = item(index)) r->SetBool(kChecked, checked);
}

bool eMenuRecord::Item_Dimmed(int index, bool def) const {
    zRecord* r = item(index);
    return r ? r->AsBool(kDimmed, def) : def;
}

void eMenuRecord::Item_SetDimmed(int index, bool dimmed) {
    if (zRecord* r = item(index)) r->SetBool(kDimmed, dimmed);
}

bool eMenuRecord::Item_Bold(int index, bool def) const {
    zRecord* r = item(index);
    if (!r) return def;
    if (!r->ExistsID(kFontStyle)) return false;
    return IsBoldStyle(r->AsCString(kFontStyle, ""));
}

void eMenuRecord::Item_SetBold(int index, bool bold) {
    zRecord* r = item(index);
    if (!r) return;
    if (bold)
        r->SetCString(kFontStyle, "b");
    else
        r->RemoveID(kFontStyle);
}

zRecord* eMenuRecord::Item_Add(const char* title, bool checked, const char* command, const zRecord* templ,
                               int position) {
    zRecord* r = templ ? new zRecord(*templ) : new zRecord;
    r->SetCString(kTitle, title ? title : "");
    r->SetCString(kCommand, command ? command : "");
    r->SetBool(kChecked, checked);
    if (position < 0 || position >= fRecord.ChildCount())
        fRecord.AddChild(r);
    else
        fRecord.AddChild(r, position);
    return r;
}

void eMenuRecord::AddSeparatorItem() {
    int count = fRecord.ChildCount();
    if (count == 0) return;
    const char* last = fRecord.Child(unsigned(count - 1))->AsCString(kTitle, "");
    if (last && strcmp(last, "---") == 0) return;
    Item_Add("---", false, "", nullptr);
}

void eMenuRecord::AppendItems(const zRecord& other) {
    for (int i = 0; i < other.ChildCount(); ++i)
        fRecord.AddChild(new zRecord(*other.Child(unsigned(i))));
}
