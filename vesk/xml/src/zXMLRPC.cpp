#include "zXMLRPC.h"

#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"
#include "zXML.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool TagIs(const zRecord* record, const char* tag) {
    if (!record) return false;
    char buffer[64];
    const char* text = record->AsCString(zXML::kTagID, nullptr, &buffer);
    return text && std::strcmp(text, tag) == 0;
}

// The first child when it is tagged `tag`.
const zRecord* FirstChildTagged(const zRecord* record, const char* tag) {
    if (!record) return nullptr;
    const zRecord* first = record->Child(0);
    return TagIs(first, tag) ? first : nullptr;
}

zRecord* AddElement(zRecord& parent, const char* tag) {
    zRecord* element = new zRecord(tag);
    parent.AddChild(element);
    return element;
}

// value, then the typed element holding the text.
void AddTypedValue(zRecord& parent, const char* type, const char* text) {
    zRecord* typed = AddElement(*AddElement(parent, "value"), type);
    zXML::AddTextChild(*typed, text ? text : "");
}

const zRecord* Locate(const zRecord& record, const char* tag) {
    return zXML::LocateTag(record, zXML::kTagID, tag);
}

} // namespace

zXMLRPC::zXMLRPC(zRecord& record) : fWrite(&record), fRead(&record) {}

zXMLRPC::zXMLRPC(const zRecord& record) : fWrite(nullptr), fRead(&record) {}

// ---------------------------------------------------------------------------
// Building

zRecord* zXMLRPC::params() {
    if (zRecord* found = zXML::LocateTag(*fWrite, zXML::kTagID, "params")) return found;
    return AddElement(*fWrite, "params");
}

zRecord* zXMLRPC::new_param() {
    return fWrite ? AddElement(*params(), "param") : nullptr;
}

void zXMLRPC::SetMethod(const char* name) {
    if (!fWrite) return;
    fWrite->SetCString(zXML::kTagID, "methodCall");
    zRecord* method = zXML::LocateTag(*fWrite, zXML::kTagID, "methodName");
    if (!method) method = AddElement(*fWrite, "methodName");
    method->RemoveAndDeleteAllChildren();
    zXML::AddTextChild(*method, name ? name : "");
}

void zXMLRPC::MakeResponse() {
    if (!fWrite) return;
    fWrite->MakeEmpty();
    fWrite->SetCString(zXML::kTagID, "methodResponse");
}

void zXMLRPC::SetFault(const char* message, int code) {
    if (!fWrite) return;
    fWrite->SetCString(zXML::kTagID, "methodResponse");
    zRecord info;
    info.SetInt32("faultCode", code);
    info.SetCString("faultString", message ? message : "");
    AddElement(*AddElement(*fWrite, "fault"), "value")->AddChild(struct_to_xmlrpc(info));
}

void zXMLRPC::AppendStringParam(const char* text) {
    if (zRecord* param = new_param()) AddTypedValue(*param, "string", text);
}

void zXMLRPC::AppendInt32Param(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    if (zRecord* param = new_param()) AddTypedValue(*param, "int", text);
}

void zXMLRPC::AppendBoolParam(bool value) {
    if (zRecord* param = new_param()) AddTypedValue(*param, "boolean", value ? "true" : "false");
}

void zXMLRPC::AppendStructParam(const zRecord& record) {
    if (!fWrite) return;
    // Built before it joins the document, which may be the record itself.
    zRecord* structure = struct_to_xmlrpc(record);
    AddElement(*new_param(), "value")->AddChild(structure);
}

void zXMLRPC::AppendStructArrayParam(const zRecord& record) {
    if (!fWrite) return;
    // Built before it joins the document, which may be the record itself.
    zRecord* array = new zRecord("array");
    zRecord* data = AddElement(*array, "data");
    for (const zRecord* child : record.ChildList())
        AddElement(*data, "value")->AddChild(struct_to_xmlrpc(*child));
    AddElement(*new_param(), "value")->AddChild(array);
}

void zXMLRPC::AppendZRecordParam(const zRecord& record) {
    if (!fWrite) return;
    zRecord* copy = new zRecord;
    copy->Copy(record, true, true);
    copy->SetCString(zXML::kTagID, "record");
    new_param()->AddChild(copy);
}

// ---------------------------------------------------------------------------
// Reading

const zRecord* zXMLRPC::param_child(int n, const char* tag) const {
    if (n < 0) return nullptr;
    const zRecord* list = Locate(*fRead, "params");
    if (!list) return nullptr;
    return FirstChildTagged(list->Child(static_cast<unsigned>(n)), tag);
}

const zRecord* zXMLRPC::param_value(int n, const char* type) const {
    return FirstChildTagged(param_child(n, "value"), type);
}

const char* zXMLRPC::GetMethod() const {
    const zRecord* method = Locate(*fRead, "methodName");
    return method ? zXML::GetText(*method, 0) : nullptr;
}

int zXMLRPC::GetStringParam(int n, zString* out) const {
    const zRecord* text = param_value(n, "string");
    if (!text || !out) return -1;
    *out = zXML::GetText(*text, 0);
    return 0;
}

int zXMLRPC::GetInt32Param(int n, int* out) const {
    const zRecord* number = param_value(n, "int");
    if (!number || !out) return -1;
    *out = zString(zXML::GetText(*number, 0)).AsInt32();
    return 0;
}

int zXMLRPC::GetBoolParam(int n, bool* out) const {
    return xmlrpc_to_boolean(param_value(n, "boolean"), out);
}

int zXMLRPC::GetStructParam(int n, zRecord* record) const {
    const zRecord* value = param_child(n, "value");
    if (!value || !record || !value->Child(0)) return -1;
    return xmlrpc_to_struct(*value->Child(0), *record);
}

int zXMLRPC::GetStructArrayParam(int n, zRecord* record) const {
    const zRecord* data = FirstChildTagged(param_value(n, "array"), "data");
    if (!data || !record) return -1;
    for (const zRecord* entry : data->ChildList()) {
        if (!TagIs(entry, "value")) continue;
        const zRecord* structure = FirstChildTagged(entry, "struct");
        if (!structure) continue;
        zRecord* child = new zRecord;
        xmlrpc_to_struct(*structure, *child);
        record->AddChild(child);
    }
    return 0;
}

int zXMLRPC::GetZRecordParam(int n, zRecord* record) const {
    const zRecord* found = param_child(n, "record");
    if (!found || !record) return -1;
    record->Copy(*found, true, true);
    return 0;
}

bool zXMLRPC::IsFault() const {
    return TagIs(fRead->Child(0), "fault");
}

bool zXMLRPC::FaultInfo(zString* message, int* code) const {
    if (code) *code = 0;
    const zRecord* fault = FirstChildTagged(fRead, "fault");
    const zRecord* structure = FirstChildTagged(FirstChildTagged(fault, "value"), "struct");
    if (!structure) return false;
    zRecord info;
    xmlrpc_to_struct(*structure, info);
    if (!info.ExistsName("faultCode")) return false;
    if (message) *message = info.AsCString("faultString", "");
    if (code) *code = info.AsInt32("faultCode", 0);
    return true;
}

// ---------------------------------------------------------------------------
// Conversions

int zXMLRPC::xmlrpc_to_boolean(const zRecord* element, bool* out) {
    if (!element || !out) return -1;
    switch (zXML::GetText(*element, 0)[0]) {
    case '0':
    case 'F':
    case 'f':
        *out = false;
        return 0;
    case '1':
    case 'T':
    case 't':
        *out = true;
        return 0;
    default:
        return -1;
    }
}

zRecord* zXMLRPC::struct_to_xmlrpc(const zRecord& record) {
    zRecord* structure = new zRecord("struct");
    zStringID* names = zStringID::Default();
    const int count = record.VariableCount();
    for (int i = 0; i < count; ++i) {
        const zVariable* variable = record.registered_var_by_idx(static_cast<unsigned>(i));
        if (!variable || variable->ID() == zXML::kTagID || variable->Type() == zVariable::kUntyped) continue;
        const char* name = names->StringForID(static_cast<int>(variable->ID()), "");
        const char* type = "string";
        if (variable->Type() >= zVariable::kBool && variable->Type() <= zVariable::kUInt32)
            type = "int";
        else if (std::strcmp(name, "bits") == 0)
            type = "base64"; // already Base64 text
        zRecord* member = AddElement(*structure, "member");
        zXML::AddTextChild(*AddElement(*member, "name"), name);
        char buffer[64];
        AddTypedValue(*member, type, variable->AsCString("", &buffer));
    }
    for (const zRecord* child : record.ChildList()) {
        char buffer[64];
        const char* tag = child->AsCString(zXML::kTagID, nullptr, &buffer);
        if (!tag) continue;
        zRecord* member = AddElement(*structure, "member");
        zXML::AddTextChild(*AddElement(*member, "name"), tag);
        AddElement(*member, "value")->AddChild(struct_to_xmlrpc(*child));
    }
    return structure;
}

int zXMLRPC::xmlrpc_to_struct(const zRecord& element, zRecord& record) {
    if (!TagIs(&element, "struct")) return -1;
    for (const zRecord* member : element.ChildList()) {
        if (!TagIs(member, "member")) continue;
        const zRecord* nameElement = Locate(*member, "name");
        const zRecord* value = Locate(*member, "value");
        if (!nameElement || !value) continue;
        // Copied: the record being filled may be part of the document.
        const std::string name = zXML::GetText(*nameElement, 0);
        // A variable without a name could never be written or read back.
        if (name.empty()) continue;
        const zRecord* typed = value->Child(0);
        const std::string text =
            !typed || !typed->HasChildren() ? zXML::GetText(*value, 0) : zXML::GetText(*typed, 0);
        record.SetAuto(name.c_str(), text.c_str());
    }
    return 0;
}
