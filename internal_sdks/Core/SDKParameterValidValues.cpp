#include "SDKParameterValidValues.h"

#include "SDKParameterDiscrete.h"
#include "SDKParameterRangeBool.h"

#include <algorithm>

SDKParameterValidValues::SDKParameterValidValues(SDKILibrary* library, const char* id)
    : SDKParameterValues(library, id) {}

void SDKParameterValidValues::Copy(const SDKParameterValidValues& other) {
    SDKParameterValues::Copy(other);
    fInformation = other.fInformation;
    fFilter = other.fFilter;
}

const SDKParameterValidValues::Information* SDKParameterValidValues::Info(const char* name) const {
    auto it = fInformation.find(zString(name ? name : ""));
    return it == fInformation.end() ? nullptr : &it->second;
}

int SDKParameterValidValues::SetFilterNameList(const std::vector<zString>& names) {
    for (const zString& name : names) {
        fFilter.push_back(name);
        fInformation[name] = Information();
    }
    return UpdateValues();
}

int SDKParameterValidValues::UpdateValidParameters() {
    zRecord reply;
    const int result = GetValidParameterValues(reply);
    if (result != 0) return result;
    std::vector<zString> seen;
    for (int i = 0; i < reply.ChildCount(); ++i) {
        const zRecord* child = reply.Child(static_cast<unsigned>(i));
        if (!SDKCore::HasTag(*child, "parameter")) continue;
        zString name(child->AsCString("name", ""));
        if (std::find(fFilter.begin(), fFilter.end(), name) == fFilter.end()) continue;
        seen.push_back(name);
        Information& info = fInformation[name];
        SDKParameter* parameter = GetParameter(name.Str());
        if (dynamic_cast<SDKParameterDiscrete*>(parameter)) {
            info.allowed.clear();
            for (int k = 0; k < child->ChildCount(); ++k) {
                const zRecord* value = child->Child(static_cast<unsigned>(k));
                if (SDKCore::HasTag(*value, "_xml_text")) continue;
                info.allowed.push_back(value->AsInt32("value", 0));
            }
        } else if (parameter && parameter->GetKind() == SDKCore::kKindRange) {
            info.minimum = child->AsFloat("min", 0);
            info.maximum = child->AsFloat("max", 0);
        }
    }
    for (const zString& name : fFilter)
        fInformation[name].enabled = std::find(seen.begin(), seen.end(), name) != seen.end();
    return 0;
}

bool SDKParameterValidValues::IsEnabled(const char* name) {
    const Information* info = Info(name);
    return info && info->enabled;
}

int SDKParameterValidValues::GetInt(const char* name, int& value) {
    auto* discrete = dynamic_cast<SDKParameterDiscrete*>(GetParameter(name));
    if (!discrete) return SDKParameterValues::GetInt(name, value);
    // A parameter outside the filter has no allowed indexes.
    static const std::vector<int> kNone;
    const Information* info = Info(name);
    const std::vector<int>& allowed = info ? info->allowed : kNone;
    const auto it = std::find(allowed.begin(), allowed.end(), discrete->GetCurrentIndex());
    value = it == allowed.end() ? -1 : static_cast<int>(it - allowed.begin());
    return 0;
}

int SDKParameterValidValues::SetInt(const char* name, int value) {
    SDKParameter* parameter = GetParameter(name);
    if (!IsEnabled(name) || !parameter || parameter->GetValueType() != SDKCore::kValueInt) return -1;
    auto* discrete = dynamic_cast<SDKParameterDiscrete*>(parameter);
    if (!discrete) return SDKParameterValues::SetInt(name, value);
    const Information* info = Info(name);
    const bool inside = value >= 0 && static_cast<size_t>(value) < info->allowed.size();
    discrete->SetCurrentIndex(inside ? info->allowed[static_cast<size_t>(value)] : 0);
    return 0;
}

int SDKParameterValidValues::SetFloat(const char* name, float value) {
    if (!IsEnabled(name) || GetValueType(name) != SDKCore::kValueFloat) return -1;
    const Information* info = Info(name);
    if (value < info->minimum || value > info->maximum) return -1;
    return SDKParameterValues::SetFloat(name, value);
}

int SDKParameterValidValues::SetBool(const char* name, bool value) {
    if (!IsEnabled(name)) return -1;
    return SDKParameterValues::SetBool(name, value);
}

int SDKParameterValidValues::GetDiscreteItemCount(const char* name) {
    auto* discrete = dynamic_cast<SDKParameterDiscrete*>(GetParameter(name));
    return discrete ? discrete->Count() : -1;
}

int SDKParameterValidValues::GetIntValueRange(const char* name, int& minimum, int& maximum) {
    if (GetValueType(name) != SDKCore::kValueInt && GetParameterType(name) != SDKCore::kKindRange) return -1;
    if (const Information* info = Info(name)) {
        minimum = static_cast<int>(info->minimum);
        maximum = static_cast<int>(info->maximum);
    }
    return 0;
}

int SDKParameterValidValues::GetFloatValueRange(const char* name, float& minimum, float& maximum) {
    if (GetValueType(name) != SDKCore::kValueFloat && GetParameterType(name) != SDKCore::kKindRange)
        return -1;
    if (const Information* info = Info(name)) {
        minimum = info->minimum;
        maximum = info->maximum;
    }
    return 0;
}

SDKDiscreteValueIterator::SDKDiscreteValueIterator(SDKParameterValidValues& values, const char* name,
                                                   const char* language)
    : fName(name ? name : ""), fLanguage(language ? language : ""), fValues(values) {}

bool SDKDiscreteValueIterator::HasNext() const {
    const SDKParameterValidValues::Information* info = fValues.Info(fName.Str());
    return info && fPosition < static_cast<int>(info->allowed.size());
}

const char* SDKDiscreteValueIterator::operator()() const {
    auto* discrete = fValues.GetDiscreteParameter(fName.Str());
    if (!discrete) return nullptr;
    const SDKParameterValidValues::Information* info = fValues.Info(fName.Str());
    int index = 0;
    if (info && fPosition >= 0 && fPosition < static_cast<int>(info->allowed.size()))
        index = info->allowed[static_cast<size_t>(fPosition)];
    return discrete->GetTitle(index, fLanguage.Str());
}
