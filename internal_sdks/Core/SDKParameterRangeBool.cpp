#include "SDKParameterRangeBool.h"

SDKParameterRangeBool::SDKParameterRangeBool() : SDKParameter(SDKCore::kKindUnknown, -1, true) {}

int SDKParameterRangeBool::Read(const zRecord& record, unsigned int index) {
    const int result = SDKParameter::Read(record, index);
    if (result != 0) return result;
    if (fKind == SDKCore::kKindBool) {
        zString value(record.AsCString("value", ""));
        value.ToUpper();
        if (value == "TRUE") {
            fBoolValue = true;
        } else if (value == "FALSE") {
            fBoolValue = false;
        } else {
            SDKCore::LogErr("SDKParameterRangeBool", "Read", "Invalid parameter value=%s\n",
                            record.AsCString("value", ""));
            return -1;
        }
        return 0;
    }
    if (fKind == SDKCore::kKindRange) {
        const float value = record.AsFloat("value", -1);
        if (value == -1 || value < fMinimum || value > fMaximum) return -1;
        fValue = value;
        return 0;
    }
    Fail("SDKParameterRangeBool", "Read", "SDKParameterRangeBool> Parameter Type Unknown");
    return -1;
}

int SDKParameterRangeBool::Write(zRecord& record, bool asChild) {
    SDKParameter::Write(record, asChild);
    zRecord* child = record.Child(static_cast<unsigned>(record.ChildCount() - 1));
    if (fKind == SDKCore::kKindBool)
        child->SetCString("value", fBoolValue ? "true" : "false", 2);
    else
        child->SetFloat("value", fValue, 2);
    return 0;
}

int SDKParameterRangeBool::ReadDescription(const zRecord& record, bool fromPlugin) {
    const int result = SDKParameter::ReadDescription(record, fromPlugin);
    if (result != 0) return result;
    const float minimum = record.AsFloat("min", -1);
    const float maximum = record.AsFloat("max", -1);
    if (fValueType == SDKCore::kValueBool) {
        fKind = SDKCore::kKindBool;
    } else {
        if (minimum == -1 || maximum == -1) return -1;
        if (fValueType != SDKCore::kValueFloat && fValueType != SDKCore::kValueInt) {
            fKind = SDKCore::kKindUnknown;
            Fail("SDKParameterRangeBool", "ReadDescription", "SDKParameterRangeBool> Parameter Type Unknown");
            SDKCore::PrintRecord(record);
            return -1;
        }
        fMinimum = minimum;
        fMaximum = maximum;
        fKind = SDKCore::kKindRange;
    }
    SDKCore::ReadTitles(record, fTitles);
    return 0;
}

const char* SDKParameterRangeBool::GetTitle(const char* language) {
    if (const char* title = SDKCore::FindTitle(fTitles, language)) return title;
    fMessage = "SDKParameterRangeBool::GetTitle> Missing Title";
    return fMessage.Str();
}
