#include "SDKParameterTemplate.h"

#include "SDKParameterDiscrete.h"
#include "SDKParameterRangeBool.h"
#include "SDKParameterString.h"

SDKParameterTemplate::SDKParameterTemplate() : fDescription(std::make_unique<zRecord>()) {}

SDKParameterTemplate::~SDKParameterTemplate() = default;

int SDKParameterTemplate::Read(const zRecord& record, unsigned int) {
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(static_cast<unsigned>(i));
        if (SDKCore::HasTag(*child, "settings") || !SDKCore::HasTag(*child, "parameter")) continue;
        SDKParameter* parameter = GetParameter(child->AsCString("name", ""));
        if (!parameter) return -1;
        const int result = parameter->Read(*child, 0);
        if (result != 0) {
            SDKCore::PrintRecord(*child);
            return result;
        }
    }
    return 0;
}

int SDKParameterTemplate::Write(zRecord& record, bool) {
    SDKCore::SetTag(record, "settings");
    for (auto& [name, parameter] : fParameters) {
        if (parameter->UpdateManually() || parameter->IsDisplayOnly()) continue;
        const int result = parameter->Write(record, true);
        if (result != 0) return result;
    }
    return 0;
}

int SDKParameterTemplate::WriteAll(zRecord& record) {
    for (auto& [name, parameter] : fParameters) {
        const int result = parameter->Write(record, true);
        if (result != 0) return result;
    }
    return 0;
}

int SDKParameterTemplate::WriteSingleParameter(zRecord& record, const char* name) {
    SDKParameter* parameter = GetParameter(name);
    if (!parameter) return -1;
    SDKCore::SetTag(record, "settings");
    return parameter->Write(record, true);
}

void SDKParameterTemplate::Copy(const SDKParameterTemplate& other) {
    fParameters.clear();
    for (const auto& [name, parameter] : other.fParameters)
        if (SDKParameter* copy = CreateParameterCopy(*parameter)) fParameters[name].reset(copy);
    fVendorName = other.fVendorName;
    fPluginName = other.fPluginName;
    fPluginVersion = other.fPluginVersion;
    fSdkVersion = other.fSdkVersion;
    fMaximumHostVersion = other.fMaximumHostVersion;
    fMinimumHostVersion = other.fMinimumHostVersion;
    fLibraryName = other.fLibraryName;
    fDescription = std::make_unique<zRecord>(*other.fDescription);
}

SDKParameter* SDKParameterTemplate::CreateParameterCopy(const SDKParameter& parameter) {
    if (auto* discrete = dynamic_cast<const SDKParameterDiscrete*>(&parameter))
        return new SDKParameterDiscrete(*discrete);
    if (auto* range = dynamic_cast<const SDKParameterRangeBool*>(&parameter))
        return new SDKParameterRangeBool(*range);
    if (auto* text = dynamic_cast<const SDKParameterString*>(&parameter))
        return new SDKParameterString(*text);
    return nullptr;
}

int SDKParameterTemplate::TagNameToParamName(const zRecord& record, zString& name) {
    if (!SDKCore::HasTag(record, "parameter")) return SDKCore::kKindUnknown;
    name = record.AsCString("name", "");
    return 0;
}

int SDKParameterTemplate::read_parameter(const zRecord& element) {
    zString type(element.AsCString("type", ""));
    type.ToUpper();
    std::unique_ptr<SDKParameter> parameter;
    if (type == "STRING") {
        parameter = std::make_unique<SDKParameterString>();
        if (parameter->ReadDescription(element, false) != 0) return -1;
    } else {
        parameter = std::make_unique<SDKParameterRangeBool>();
        if (parameter->ReadDescription(element, false) != 0) {
            parameter = std::make_unique<SDKParameterDiscrete>();
            if (parameter->ReadDescription(element, false) != 0) return 1;
        }
    }
    zString name(parameter->GetName());
    fParameters[name] = std::move(parameter);
    return 0;
}

int SDKParameterTemplate::ReadDescription(const zRecord& record) {
    if (!record.HasChildren()) {
        SDKCore::LogErr("SDKParameterTemplate", "ReadDescription", "Empty Document\n");
        return -1;
    }
    fPluginName = record.AsCString("name", "");
    fVendorName = record.AsCString("vendor", "");
    bool skipped = false;
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(static_cast<unsigned>(i));
        if (SDKCore::HasTag(*child, "library")) {
            fLibraryName = child->AsCString("name", "");
            fLibraryName += ".bundle";
            fPluginVersion = child->AsCString("version", "Unknown");
            fSdkVersion = child->AsFloat("supports_sdk", 0);
            fMaximumHostVersion = child->AsCString("max_hv_version", "");
            fMinimumHostVersion = child->AsCString("min_hv_version", "");
        } else if (SDKCore::HasTag(*child, "gui")) {
            // Read by the generated settings view from the description record.
        } else if (SDKCore::HasTag(*child, "parameter")) {
            if (read_parameter(*child) < 0) return -1;
        } else {
            skipped = true;
        }
    }
    fDescription = std::make_unique<zRecord>(record);
    return skipped ? SDKCore::kSkippedChildren : 0;
}

SDKParameter* SDKParameterTemplate::GetParameter(const char* name) const {
    auto it = fParameters.find(zString(name ? name : ""));
    return it == fParameters.end() ? nullptr : it->second.get();
}

bool SDKParameterTemplate::HaveParameter(const char* name) const {
    return GetParameter(name) != nullptr;
}

SDKParameterRangeBool* SDKParameterTemplate::GetRangeBoolParameter(const char* name) const {
    SDKParameter* parameter = GetParameter(name);
    if (!parameter)
        SDKCore::LogErr("SDKParameterTemplate", "GetFormat", "Missing Parameter name=%s\n", name ? name : "");
    return dynamic_cast<SDKParameterRangeBool*>(parameter);
}

SDKParameterDiscrete* SDKParameterTemplate::GetDiscreteParameter(const char* name) const {
    SDKParameter* parameter = GetParameter(name);
    if (!parameter)
        SDKCore::LogErr("SDKParameterTemplate", "GetFormat", "Missing Parameter name=%s\n", name ? name : "");
    return dynamic_cast<SDKParameterDiscrete*>(parameter);
}

SDKParameterString* SDKParameterTemplate::GetStringParameter(const char* name) const {
    SDKParameter* parameter = GetParameter(name);
    if (!parameter)
        SDKCore::LogErr("SDKParameterTemplate", "GetStringParameter", "Missing Parameter name=%s\n",
                        name ? name : "");
    return dynamic_cast<SDKParameterString*>(parameter);
}

int SDKParameterTemplate::GetParameterType(const char* name) const {
    SDKParameter* parameter = GetParameter(name);
    return parameter ? parameter->GetKind() : SDKCore::kKindUnknown;
}

int SDKParameterTemplate::GetValueType(const char* name) const {
    SDKParameter* parameter = GetParameter(name);
    return parameter ? parameter->GetValueType() : -1;
}

bool SDKParameterTemplate::ParameterIsDynamic(const char* name) const {
    SDKParameter* parameter = GetParameter(name);
    if (!parameter) {
        SDKCore::LogErr("roSourceSDKParameterTemplates", "ParameterIsDynamic", "Missing Parameter name=%s\n",
                        name ? name : "");
        return false;
    }
    auto* discrete = dynamic_cast<SDKParameterDiscrete*>(parameter);
    return discrete && discrete->IsDynamic();
}

bool SDKParameterTemplate::ParameterIsGlobal(const char* name) const {
    SDKParameter* parameter = GetParameter(name);
    return parameter && parameter->IsGlobal();
}

bool SDKParameterTemplate::ParameterDisplayOnly(const char* name) const {
    SDKParameter* parameter = GetParameter(name);
    return parameter && parameter->IsDisplayOnly();
}
