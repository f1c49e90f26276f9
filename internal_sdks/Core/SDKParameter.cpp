#include "SDKParameter.h"

#include "SDKParameterAttribute.h"

#include <cstring>

SDKParameter::SDKParameter(int kind, int valueType, bool named)
    : fKind(kind), fValueType(valueType), fNamed(named) {}

SDKParameter::SDKParameter(const SDKParameter& other)
    : zRecordable(other), fName(other.fName), fKind(other.fKind), fValueType(other.fValueType),
      fGlobal(other.fGlobal), fDisplayOnly(other.fDisplayOnly), fMessage(other.fMessage),
      fNamed(other.fNamed) {
    for (const auto& attribute : other.fAttributes)
        fAttributes.push_back(std::make_unique<SDKParameterAttribute>(*attribute));
}

SDKParameter::~SDKParameter() = default;

void SDKParameter::Fail(const char* label, const char* function, const char* message) {
    fMessage = message;
    SDKCore::LogErr(label, function, "%s", message);
}

int SDKParameter::Read(const zRecord& record, unsigned int) {
    if (!fNamed) return 0;
    if (!SDKCore::HasTag(record, "parameter")) {
        Fail("SDKParameter", "Read", "Incorrect Tag");
        return -1;
    }
    if (record.ExistsName("name") && std::strcmp(record.AsCString("name", ""), fName.Str()) != 0) return -1;
    return 0;
}

int SDKParameter::Write(zRecord& record, bool) {
    auto* child = new zRecord("parameter");
    if (fNamed) child->SetCString("name", fName.Str(), 2);
    record.AddChild(child);
    return 0;
}

int SDKParameter::ReadDescription(const zRecord& record, bool) {
    if (fNamed) {
        if (!SDKCore::HasTag(record, "parameter")) {
            Fail("SDKParameter", "ReadDescription", "Incorrect Tag");
            return -1;
        }
        fName = record.AsCString("name", "");
        fValueType = SDKCore::ParamTypeNameToConst(record.AsCString("type", ""));
        if (fValueType == -1) {
            Fail("SDKParameter", "ReadDescription", "Incorrect Type Attribute");
            return -1;
        }
    }
    fGlobal = record.AsBool("global", false);
    fDisplayOnly = record.AsBool("display_only", false);
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(static_cast<unsigned>(i));
        if (!SDKCore::HasTag(*child, "attribute")) continue;
        auto attribute = std::make_unique<SDKParameterAttribute>();
        if (attribute->ReadDescription(*child) != 0) return -1;
        fAttributes.push_back(std::move(attribute));
    }
    return 0;
}

const char* SDKParameter::GetAttributeTitle(const char* language, const char* attributeName) {
    for (const auto& attribute : fAttributes)
        if (attributeName && std::strcmp(attribute->GetName(), attributeName) == 0)
            return attribute->GetTitle(language);
    return "Missing Attribute Title";
}

bool SDKParameter::UpdateManually() const {
    for (const auto& attribute : fAttributes)
        if (std::strcmp(attribute->GetName(), "update_manually") == 0) return true;
    return false;
}
