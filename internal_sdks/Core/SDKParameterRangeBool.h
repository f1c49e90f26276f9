#pragma once

#include "SDKParameter.h"

// An int or float range with its bounds, or a bool.
class SDKParameterRangeBool : public SDKParameter {
public:
    SDKParameterRangeBool();
    SDKParameterRangeBool(const SDKParameterRangeBool& other) = default;

    // "value": "true"/"false" in any case for a bool; a float within the bounds for a range.
    int Read(const zRecord& record, unsigned int index) override;
    int Write(zRecord& record, bool asChild) override;
    // A bool whatever its bounds; otherwise an int or float type with both "min" and "max"
    // (-1 counts as absent).
    int ReadDescription(const zRecord& record, bool fromPlugin) override;
    const char* GetTitle(const char* language) override;
    int Count() const override { return 1; }
    SDKParameter* Clone() const override { return new SDKParameterRangeBool(*this); }

    float GetFloatValue() const { return fValue; }
    int GetIntValue() const { return static_cast<int>(fValue); }
    bool GetBoolValue() const { return fBoolValue; }
    void SetFloatValue(float value) { fValue = value; }
    void SetIntValue(int value) { fValue = static_cast<float>(value); }
    void SetBoolValue(bool value) { fBoolValue = value; }
    float GetMinimum() const { return fMinimum; }
    float GetMaximum() const { return fMaximum; }

private:
    float fMinimum = 0;
    float fMaximum = 0;
    float fValue = 0;
    bool fBoolValue = false;
    SDKTitleMap fTitles;
};
