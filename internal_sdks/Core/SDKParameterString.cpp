#include "SDKParameterString.h"

#include "SDKParameterAttribute.h"

SDKParameterString::SDKParameterString() : SDKParameter(SDKCore::kKindString, SDKCore::kValueString, true) {}

SDKParameterString& SDKParameterString::operator=(const SDKParameterString& other) {
    if (this == &other) return *this;
    fName = other.fName;
    fKind = other.fKind;
    fValueType = other.fValueType;
    fGlobal = other.fGlobal;
    fDisplayOnly = other.fDisplayOnly;
    fMessage = other.fMessage;
    fNamed = other.fNamed;
    fAttributes.clear();
    for (const auto& attribute : other.fAttributes)
        fAttributes.push_back(std::make_unique<SDKParameterAttribute>(*attribute));
    fValue = other.fValue;
    fTitles = other.fTitles;
    return *this;
}

int SDKParameterString::Read(const zRecord& record, unsigned int index) {
    const int result = SDKParameter::Read(record, index);
    if (result != 0) return result;
    fValue = record.AsCString("value", "");
    return 0;
}

int SDKParameterString::Write(zRecord& record, bool asChild) {
    if (!asChild) {
        record.SetCString("value", fValue.Str(), 2);
        return 0;
    }
    SDKParameter::Write(record, asChild);
    record.Child(static_cast<unsigned>(record.ChildCount() - 1))->SetCString("value", fValue.Str(), 2);
    return 0;
}

int SDKParameterString::ReadDescription(const zRecord& record, bool fromPlugin) {
    const int result = SDKParameter::ReadDescription(record, fromPlugin);
    if (result != 0) return result;
    SDKCore::ReadTitles(record, fTitles);
    return 0;
}

const char* SDKParameterString::GetTitle(const char* language) {
    if (const char* title = SDKCore::FindTitle(fTitles, language)) return title;
    fMessage = "SDKParameterString::GetTitle> Missing Title";
    return fMessage.Str();
}
