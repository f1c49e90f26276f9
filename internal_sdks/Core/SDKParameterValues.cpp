#include "SDKParameterValues.h"

#include "SDKILibrary.h"
#include "SDKParameterDiscrete.h"
#include "SDKParameterRangeBool.h"
#include "SDKParameterString.h"

SDKParameterValues::SDKParameterValues(SDKILibrary* library, const char* id)
    : fId(id ? id : ""), fLibrary(library) {
    if (library && library->GetTemplate()) SDKParameterTemplate::Copy(*library->GetTemplate());
}

void SDKParameterValues::Copy(const SDKParameterValues& other) {
    SDKParameterTemplate::Copy(other);
    fId = other.fId;
    fLibrary = other.fLibrary;
}

int SDKParameterValues::GetInt(const char* name, int& value) {
    SDKParameter* parameter = GetParameter(name);
    if (!parameter || parameter->GetValueType() != SDKCore::kValueInt) return -1;
    if (auto* range = dynamic_cast<SDKParameterRangeBool*>(parameter))
        value = range->GetKind() == SDKCore::kKindRange ? range->GetIntValue() : -1;
    else if (auto* discrete = dynamic_cast<SDKParameterDiscrete*>(parameter))
        value = discrete->GetCurrentIndex();
    else
        value = -1;
    return 0;
}

int SDKParameterValues::GetFloat(const char* name, float& value) {
    auto* range = dynamic_cast<SDKParameterRangeBool*>(GetParameter(name));
    if (!range || range->GetValueType() != SDKCore::kValueFloat) return -1;
    value = range->GetFloatValue();
    return 0;
}

int SDKParameterValues::GetBool(const char* name, bool& value) {
    auto* range = dynamic_cast<SDKParameterRangeBool*>(GetParameter(name));
    if (!range || range->GetValueType() != SDKCore::kValueBool) return -1;
    value = range->GetBoolValue();
    return 0;
}

int SDKParameterValues::GetString(const char* name, zString& value) {
    auto* text = dynamic_cast<SDKParameterString*>(GetParameter(name));
    if (!text || text->GetValueType() != SDKCore::kValueString) return -1;
    value = text->GetValue();
    return 0;
}

bool SDKParameterValues::UpdateManually(const char* name) {
    SDKParameter* parameter = GetParameter(name);
    return parameter && parameter->UpdateManually();
}

int SDKParameterValues::SetInt(const char* name, int value) {
    SDKParameter* parameter = GetParameter(name);
    if (!parameter || parameter->GetValueType() != SDKCore::kValueInt) return -1;
    if (auto* range = dynamic_cast<SDKParameterRangeBool*>(parameter))
        range->SetIntValue(value);
    else if (auto* discrete = dynamic_cast<SDKParameterDiscrete*>(parameter))
        discrete->SetCurrentIndex(value);
    return 0;
}

int SDKParameterValues::SetFloat(const char* name, float value) {
    auto* range = dynamic_cast<SDKParameterRangeBool*>(GetParameter(name));
    if (!range || range->GetValueType() != SDKCore::kValueFloat) return -1;
    if (value >= range->GetMinimum() && value <= range->GetMaximum()) range->SetFloatValue(value);
    return 0;
}

int SDKParameterValues::SetBool(const char* name, bool value) {
    auto* range = dynamic_cast<SDKParameterRangeBool*>(GetParameter(name));
    if (!range || range->GetValueType() != SDKCore::kValueBool) return -1;
    range->SetBoolValue(value);
    return 0;
}

int SDKParameterValues::SetString(const char* name, const char* value) {
    auto* text = dynamic_cast<SDKParameterString*>(GetParameter(name));
    if (!text || text->GetValueType() != SDKCore::kValueString) return -1;
    text->SetValue(value);
    return 0;
}

int SDKParameterValues::OpenExternalGuiDialog(int dialogIndex) {
    if (!fLibrary) return -1;
    return fLibrary->ShowCustomConfigDialog(fId.Str(), dialogIndex, nullptr, nullptr, this);
}

int SDKParameterValues::UpdateSource() {
    if (!fLibrary) return -1;
    zRecord settings;
    const int result = Write(settings, false);
    if (result != 0) return result;
    return fLibrary->SetSettings(fId.Str(), settings);
}

int SDKParameterValues::UpdateParameter(const char* name) {
    if (!fLibrary) return -1;
    zRecord settings;
    const int result = WriteSingleParameter(settings, name);
    if (result != 0) return result;
    return fLibrary->SetSetting(fId.Str(), settings);
}

int SDKParameterValues::UpdateValues() {
    if (!fLibrary) return -1;
    QueryDynamicParameters();
    zRecord settings;
    const int result = fLibrary->GetSettings(fId.Str(), settings);
    if (result != 0) {
        SDKCore::PrintRecord(settings);
        return result;
    }
    return Read(settings, 0);
}

int SDKParameterValues::QueryDynamicParameters() {
    if (!fLibrary) return -1;
    for (auto& [name, parameter] : fParameters) {
        auto* discrete = dynamic_cast<SDKParameterDiscrete*>(parameter.get());
        if (!discrete || !discrete->IsDynamic()) continue;
        zRecord options;
        if (fLibrary->GetParameterOptionsXml(fId.Str(), name.Str(), options) == 0)
            discrete->ReadDescription(options, true);
    }
    return 0;
}

int SDKParameterValues::GetValidParameterValues(zRecord& reply) {
    if (!fLibrary) return -1;
    return fLibrary->GetValidParameterValues(fId.Str(), reply);
}

int SDKParameterValues::GetErrorMessage(const char* language, int code, zString& text) {
    if (!fLibrary) return -1;
    return fLibrary->GetErrorMessage(fId.Str(), language, code, text);
}
