#include "Media/CPropertyBag.h"

#include "CEncoding.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

IProperties::IProperties(const IProperties* other) {
    if (other == nullptr || other->properties == nullptr) return;
    const int count = other->properties->GetCount();
    for (int i = 0; i < count; ++i) {
        CString* key = nullptr;
        CByteArray* value = nullptr;
        if (other->properties->GetKeyAndValue(i, &key, &value) < 0) continue;
        RObject<CString> keyHolder(key);
        RObject<CByteArray> valueHolder(value);
        if (value != nullptr) Dictionary()->AddItem(key, value);
    }
}

IProperties::~IProperties() {
    ReleaseReference(properties);
}

CDictionary<CString, CByteArray>* IProperties::Dictionary() {
    if (properties == nullptr) properties = new CDictionary<CString, CByteArray>();
    return properties;
}

int IProperties::GetProperty(const char* key, int length, unsigned char* buffer) const {
    RObject<CByteArray> value(GetProperty(key));
    if (value == nullptr) return 0;
    const int stored = value->length;
    if (buffer == nullptr) return stored;
    if (length < stored) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (stored > 0) std::memcpy(buffer, value->GetData(), static_cast<size_t>(stored));
    return stored;
}

int IProperties::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (key == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (bytes == nullptr && length > 0) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> value(new CByteArray(bytes, length));
    return SetProperty(key, value);
}

const PropertyAccessor* IProperties::GetPropertyAccessors() const {
    return nullptr;
}

CDictionary<CString, CByteArray>* IProperties::GetProperties() const {
    return AddReference(properties);
}

int IProperties::GetPropertyCount() const {
    return properties != nullptr ? properties->GetCount() : 0;
}

CString* IProperties::GetPropertyName(int index) const {
    if (properties == nullptr) return nullptr;
    CString* key = nullptr;
    CByteArray* value = nullptr;
    if (properties->GetKeyAndValue(index, &key, &value) < 0) return nullptr;
    ReleaseReference(value);
    return key;
}

CByteArray* IProperties::GetProperty(const char* key) const {
    if (properties == nullptr || key == nullptr) return nullptr;
    RObject<CString> name(new CString(key));
    return properties->GetItem(name);
}

CByteArray* IProperties::GetProperty(CString* key) const {
    if (properties == nullptr || key == nullptr) return nullptr;
    return properties->GetItem(key);
}

int IProperties::SetProperty(const char* key, CByteArray* value) {
    if (key == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CString> name(new CString(key));
    return Dictionary()->SetItem(name, value);
}

int IProperties::SetProperty(CString* key, CByteArray* value) {
    if (key == nullptr) return RESULT_ARGUMENT_NULL;
    return Dictionary()->SetItem(key, value);
}

int IProperties::RemoveProperty(const char* key) {
    if (properties == nullptr || key == nullptr) return RESULT_OK;
    RObject<CString> name(new CString(key));
    properties->RemoveItem(name);
    return RESULT_OK;
}

int IProperties::SetProperties(const IProperties* other) {
    if (other == nullptr || other->properties == nullptr) return RESULT_OK;
    int result = RESULT_OK;
    // The count is taken first: setting a bag from itself replaces in place.
    const int count = other->properties->GetCount();
    for (int i = 0; i < count; ++i) {
        CString* key = nullptr;
        CByteArray* value = nullptr;
        if (other->properties->GetKeyAndValue(i, &key, &value) < 0) break;
        RObject<CString> keyHolder(key);
        RObject<CByteArray> valueHolder(value);
        result = SetProperty(key, value);
        if (result < 0) return result;
    }
    return result;
}

void IProperties::ClearProperties() {
    if (properties == nullptr) return;
    while (properties->GetCount() > 0) {
        CString* key = nullptr;
        CByteArray* value = nullptr;
        if (properties->GetKeyAndValue(0, &key, &value) < 0) break;
        RObject<CString> keyHolder(key);
        ReleaseReference(value);
        // The first key equal to the first key is the first key.
        properties->RemoveItem(key);
    }
}

int IProperties::ReadFixed(const char* key, unsigned char* bytes, int size) const {
    const int result = GetProperty(key, size, bytes);
    if (result > 0 && result < size) std::memset(bytes + result, 0, static_cast<size_t>(size - result));
    return result;
}

int IProperties::GetFourProperty(const char* key, unsigned int& code) const {
    unsigned char bytes[4] = {static_cast<unsigned char>(code >> 24), static_cast<unsigned char>(code >> 16),
                              static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    const int result = ReadFixed(key, bytes, 4);
    if (result < 0) return result;
    code = (static_cast<unsigned int>(bytes[0]) << 24) | (static_cast<unsigned int>(bytes[1]) << 16) |
           (static_cast<unsigned int>(bytes[2]) << 8) | static_cast<unsigned int>(bytes[3]);
    return result;
}

int IProperties::SetFourProperty(const char* key, unsigned int code) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(code >> 24),
                                    static_cast<unsigned char>(code >> 16),
                                    static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    return SetProperty(key, 4, bytes);
}

int IProperties::GetMemberFourProperty(unsigned int member, int length, unsigned char* buffer) {
    if (buffer == nullptr) return 4;
    if (length != 4) return RESULT_ERROR;
    buffer[0] = static_cast<unsigned char>(member >> 24);
    buffer[1] = static_cast<unsigned char>(member >> 16);
    buffer[2] = static_cast<unsigned char>(member >> 8);
    buffer[3] = static_cast<unsigned char>(member);
    return RESULT_OK;
}

int IProperties::SetMemberFourProperty(unsigned int& member, int length, const unsigned char* bytes) {
    if (length != 4) return RESULT_ERROR;
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    member = (static_cast<unsigned int>(bytes[0]) << 24) | (static_cast<unsigned int>(bytes[1]) << 16) |
             (static_cast<unsigned int>(bytes[2]) << 8) | static_cast<unsigned int>(bytes[3]);
    return RESULT_OK;
}

int IProperties::GetText(const char* key, CString*& text) const {
    RObject<CByteArray> value(GetProperty(key));
    text = value != nullptr ? CEncoding::UTF8->GetString(value) : nullptr;
    return RESULT_OK;
}

int IProperties::SetText(const char* key, CString* text) {
    RObject<CByteArray> value(CEncoding::UTF8->GetBytes(text));
    return SetProperty(key, value);
}

const PropertyAccessor* IProperties::GetPropertyAccessor(const char* key) const {
    if (key == nullptr) return nullptr;
    const PropertyAccessor* row = GetPropertyAccessors();
    if (row == nullptr) return nullptr;
    for (; row->key != nullptr; ++row)
        if (std::strcmp(row->key, key) == 0) return row;
    return nullptr;
}

const char* IProperties::GetPropertyDescription(const char* key) const {
    const PropertyAccessor* row = GetPropertyAccessor(key);
    return row != nullptr ? row->description : key;
}

int IProperties::GetPropertyType(const char* key) const {
    const PropertyAccessor* row = GetPropertyAccessor(key);
    return row != nullptr ? row->type : 0;
}

CString* IProperties::GetPropertyValue(const char* key) const {
    const PropertyAccessor* row = GetPropertyAccessor(key);
    if (row == nullptr) return new CString("(null)");
    if (row->getter == nullptr) return nullptr;
    CString* text = nullptr;
    if (row->getter(this, key, text) < 0) {
        ReleaseReference(text);
        return new CString("(error)");
    }
    return text;
}

int IProperties::GetString(const IProperties* properties, const char* key, CString*& text) {
    text = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    properties->GetProperty(key, text);
    return RESULT_OK;
}

int IProperties::GetBool(const IProperties* properties, const char* key, CString*& text) {
    text = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    bool value = false;
    const int result = properties->GetProperty(key, value);
    if (result < 0) return result;
    text = new CString(value ? "true" : "false");
    return RESULT_OK;
}

int IProperties::GetByte(const IProperties* properties, const char* key, CString*& text) {
    text = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char value = 0;
    const int result = properties->GetProperty(key, value);
    if (result < 0) return result;
    text = CString::WithFormat("%d", value);
    return RESULT_OK;
}

int IProperties::GetUInt16(const IProperties* properties, const char* key, CString*& text) {
    text = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned short value = 0;
    const int result = properties->GetProperty(key, value);
    if (result < 0) return result;
    text = CString::WithFormat("%d", value);
    return RESULT_OK;
}

int IProperties::GetUInt32(const IProperties* properties, const char* key, CString*& text) {
    text = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned int value = 0;
    const int result = properties->GetProperty(key, value);
    if (result < 0) return result;
    // Unsigned: a value past 2^31 is shown as the number it is.
    text = CString::WithFormat("%u", value);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
