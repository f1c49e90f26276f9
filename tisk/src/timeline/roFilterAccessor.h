#pragma once

class zRecord;
class zString;

// A filter record ('xTag' "filter", "name", 'type') and its parameters:
// children tagged "parameter" with "name", a 'type' code ('flot' float,
// 'imag' image id, 'vect' four floats) and the value ("value", or
// "vector_xy" and "vector_zw").
class roFilterAccessor {
public:
    explicit roFilterAccessor(zRecord& filter) : m_record(&filter) {}
    explicit roFilterAccessor(zRecord* filter) : m_record(filter) {}

    void SetFilterInfo(const char* name, const char* type);
    void GetFilterInfo(zString& name, zString& type);
    int Param_Count();
    unsigned Param_Type(int index);
    void Param_AddFloat(const char* name, float value);
    void Param_AddImageID(const char* name, int id);
    void Param_AddVector4(const char* name, const float value[4]);
    // -22 without a record, -2031 no child at the index, -2032 not a float.
    int Param_GetFloat(int index, zString& name, float& value);
    // -22, -2033, -2034.
    int Param_GetImageID(int index, zString& name, int& id);
    // -22, -2035, -2036; absent halves read as zeros.
    int Param_GetVector4(int index, zString& name, float value[4]);
    // -22 without record, name or index; 0 with the index, or -1 when none.
    int LocateParameterByName(const char* name, int* index);
    // The first direct child of the list of that 'type': 0, or -2037.
    static int FindFilter(zRecord& list, const char* type, zRecord** out);

private:
    zRecord* parameter(const char* name);
    zRecord* m_record;
};
