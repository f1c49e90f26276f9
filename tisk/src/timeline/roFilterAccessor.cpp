#include "roFilterAccessor.h"

#include "roEventKeys.h"
#include "zFloatPoint.h"
#include "zRecord.h"
#include "zString.h"

#include <cstring>

namespace {

const unsigned int kTypeID = z4CC("type");
const unsigned int kFloatParam = z4CC("flot");
const unsigned int kImageParam = z4CC("imag");
const unsigned int kVectorParam = z4CC("vect");

} // namespace

void roFilterAccessor::SetFilterInfo(const char* name, const char* type) {
    if (!m_record) return;
    m_record->SetCString(zRecord::kXMLTagID, "filter");
    m_record->SetCString(kRoName, name);
    m_record->SetCString(kTypeID, type);
}

void roFilterAccessor::GetFilterInfo(zString& name, zString& type) {
    name = m_record ? m_record->AsCString(kRoName, "") : "";
    type = m_record ? m_record->AsCString(kTypeID, "") : "";
}

int roFilterAccessor::Param_Count() {
    return m_record ? m_record->ChildCount() : 0;
}

unsigned roFilterAccessor::Param_Type(int index) {
    zRecord* child = m_record && index >= 0 ? m_record->Child(static_cast<unsigned>(index)) : nullptr;
    return child ? child->As4CCCC(kTypeID, 0) : 0;
}

zRecord* roFilterAccessor::parameter(const char* name) {
    if (!m_record || !name) return nullptr;
    for (auto* e = m_record->ChildList().Head(); e; e = e->Next())
        if (std::strcmp(e->Value()->AsCString(kRoName, ""), name) == 0) return e->Value();
    zRecord* child = new zRecord;
    m_record->AddChild(child);
    return child;
}

void roFilterAccessor::Param_AddFloat(const char* name, float value) {
    zRecord* p = parameter(name);
    if (!p) return;
    p->SetCString(zRecord::kXMLTagID, "parameter");
    p->Set4CCCC(kTypeID, kFloatParam);
    p->SetCString(kRoName, name);
    p->SetFloat(kRoValue, value);
}

void roFilterAccessor::Param_AddImageID(const char* name, int id) {
    zRecord* p = parameter(name);
    if (!p) return;
    p->SetCString(zRecord::kXMLTagID, "parameter");
    p->Set4CCCC(kTypeID, kImageParam);
    p->SetCString(kRoName, name);
    p->SetInt32(kRoValue, id);
}

void roFilterAccessor::Param_AddVector4(const char* name, const float value[4]) {
    zRecord* p = parameter(name);
    if (!p || !value) return;
    p->SetCString(zRecord::kXMLTagID, "parameter");
    p->Set4CCCC(kTypeID, kVectorParam);
    p->SetCString(kRoName, name);
    p->SetFloatPoint(kRoVectorXY, zFloatPoint(value[0], value[1]));
    p->SetFloatPoint(kRoVectorZW, zFloatPoint(value[2], value[3]));
}

int roFilterAccessor::Param_GetFloat(int index, zString& name, float& value) {
    if (!m_record) return -22;
    zRecord* p = index >= 0 ? m_record->Child(static_cast<unsigned>(index)) : nullptr;
    if (!p) return -2031;
    if (p->As4CCCC(kTypeID, 0) != kFloatParam) return -2032;
    p->SetCString(zRecord::kXMLTagID, "parameter");
    name = p->AsCString(kRoName, "");
    value = p->AsFloat(kRoValue, 0.0f);
    return 0;
}

int roFilterAccessor::Param_GetImageID(int index, zString& name, int& id) {
    if (!m_record) return -22;
    zRecord* p = index >= 0 ? m_record->Child(static_cast<unsigned>(index)) : nullptr;
    if (!p) return -2033;
    if (p->As4CCCC(kTypeID, 0) != kImageParam) return -2034;
    p->SetCString(zRecord::kXMLTagID, "parameter");
    name = p->AsCString(kRoName, "");
    id = p->AsInt32(kRoValue, 0);
    return 0;
}

int roFilterAccessor::Param_GetVector4(int index, zString& name, float value[4]) {
    if (!m_record || !value) return -22;
    zRecord* p = index >= 0 ? m_record->Child(static_cast<unsigned>(index)) : nullptr;
    if (!p) return -2035;
    if (p->As4CCCC(kTypeID, 0) != kVectorParam) return -2036;
    p->SetCString(zRecord::kXMLTagID, "parameter");
    name = p->AsCString(kRoName, "");
    const zFloatPoint xy = p->AsFloatPoint(kRoVectorXY, zFloatPoint());
    const zFloatPoint zw = p->AsFloatPoint(kRoVectorZW, zFloatPoint());
    value[0] = xy.x;
    value[1] = xy.y;
    value[2] = zw.x;
    value[3] = zw.y;
    return 0;
}

int roFilterAccessor::LocateParameterByName(const char* name, int* index) {
    if (!m_record || !name || !index) return -22;
    int i = 0;
    for (auto* e = m_record->ChildList().Head(); e; e = e->Next(), ++i)
        if (std::strcmp(e->Value()->AsCString(kRoName, ""), name) == 0) {
            *index = i;
            return 0;
        }
    return -1;
}

int roFilterAccessor::FindFilter(zRecord& list, const char* type, zRecord** out) {
    if (out) *out = nullptr;
    if (!type) return -2037;
    for (auto* e = list.ChildList().Head(); e; e = e->Next())
        if (std::strcmp(e->Value()->AsCString(kTypeID, ""), type) == 0) {
            if (out) *out = e->Value();
            return 0;
        }
    return -2037;
}
