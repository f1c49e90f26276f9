#pragma once

#include "SDKParameterValues.h"

#include <vector>

// Values plus what the plug-in currently allows for a chosen set of parameters (the filter):
// the allowed option indexes of a discrete parameter, the bounds of a range, and whether the
// parameter is enabled at all.
class SDKParameterValidValues : public SDKParameterValues {
public:
    struct Information {
        std::vector<int> allowed;
        bool enabled = true;
        float minimum = 0;
        float maximum = 0;
    };

    SDKParameterValidValues(SDKILibrary* library, const char* id);

    // A discrete parameter's position within the allowed indexes (-1 when not allowed).
    int GetInt(const char* name, int& value) override;
    // A discrete parameter's index becomes the n-th allowed one (the first outside the list).
    int SetInt(const char* name, int value) override;
    // -1 outside the allowed bounds.
    int SetFloat(const char* name, float value) override;
    int SetBool(const char* name, bool value) override;

    virtual void Copy(const SDKParameterValidValues& other);
    // Adds the names to the filter, all enabled, then asks the plug-in for the values.
    virtual int SetFilterNameList(const std::vector<zString>& names);
    virtual bool IsEnabled(const char* name);
    // All options of a discrete parameter; -1 for another kind.
    virtual int GetDiscreteItemCount(const char* name);
    virtual int GetIntValueRange(const char* name, int& minimum, int& maximum);
    virtual int GetFloatValueRange(const char* name, float& minimum, float& maximum);
    // Asks the plug-in what is allowed now; filtered names it does not answer are disabled.
    virtual int UpdateValidParameters();

    // The information of a filtered name, or null.
    const Information* Info(const char* name) const;

private:
    std::map<zString, Information> fInformation;
    std::vector<zString> fFilter;
};

// Walks the allowed options of a discrete parameter, giving their titles in one language.
class SDKDiscreteValueIterator {
public:
    SDKDiscreteValueIterator(SDKParameterValidValues& values, const char* name, const char* language);
    virtual ~SDKDiscreteValueIterator() = default;

    void Init() { fPosition = 0; }
    bool HasNext() const;
    void Next() { ++fPosition; }
    // The title of the option at the current allowed index (the first option beyond the list).
    const char* operator()() const;

private:
    zString fName;
    int fPosition = 0;
    zString fLanguage;
    SDKParameterValidValues& fValues;
};
