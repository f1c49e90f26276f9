#pragma once

#include "CList.h"
#include "CObject.h"
#include "Media/CMediaPropertiesExtension.h"
#include "Media/CPropertyBag.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <type_traits>

namespace Orvelle::Kiv {

class CString;

// The format description of one media stream: format code, duration, bit
// rate, language, typed extensions, and a property bag for everything else.
// Video, audio and subtitle properties derive from it. The object takes no
// lock of its own; a caller that shares one between threads uses its monitor.
//
// Setters leave the field unchanged when they refuse a value. The forms with
// an overwrite flag merge several sources: a later source only fills what is
// still missing unless overwrite is asked for.
class CMediaProperties : public CObject, public IProperties {
public:
    // One row of the ISO 639-2 code list. Null columns are absent; a row of
    // nulls ends the list.
    struct Language {
        const char* bibliographic; // three letters, or a range such as "qaa-qtz"
        const char* terminology;   // when it differs from the bibliographic code
        const char* alpha2;        // ISO 639-1
        const char* name;
    };

    static constexpr unsigned short UndeterminedLanguage = 0x55C4; // "und"
    static constexpr int LanguageCount = 486;
    static const Language Languages[LanguageCount + 1];

    // Without a source every field takes its default; with one, the bag, the
    // fields and the extension list are copied (the extensions themselves
    // are shared, not duplicated).
    CMediaProperties(uint32_t typeId, const CMediaProperties* source);
    ~CMediaProperties() override;

    virtual int64_t GetTimeScale() const = 0;
    virtual int64_t GetDuration() const { return duration; }
    virtual int SetDuration(int64_t value);
    virtual unsigned GetFormat() const { return format; }
    // Bits per second; 0 or less means not known.
    virtual int64_t GetBitRate() const { return bitRate; }
    virtual unsigned short GetLanguage() const { return language; }
    virtual int GetLanguage(char& a, char& b, char& c) const;

    int SetFormat(unsigned value);
    // Stores a non-zero value when overwrite is asked or no format is set yet.
    int SetFormat(unsigned value, bool overwrite);
    // A negative rate: RESULT_ARGUMENT_OUT_OF_RANGE.
    int SetBitRate(int64_t value);
    // 0 changes nothing; without overwrite a known rate (above 0) stays.
    int SetBitRate(int64_t value, bool overwrite);
    int SetLanguage(unsigned short packed);
    int SetLanguage(char a, char b, char c);

    int ClearExtensions();
    // One extension per type: RESULT_ARGUMENT_OUT_OF_RANGE when an extension
    // already held answers the new one's type id, RESULT_ARGUMENT_NULL for null.
    int AddExtension(CMediaPropertiesExtension* extension);
    // The first extension answering typeId, with a reference; null when none.
    CMediaPropertiesExtension* GetExtension(uint32_t typeId) const;
    // The first extension answering T's type id that is a T, with a reference.
    template <typename T>
    requires std::is_base_of_v<CMediaPropertiesExtension, T> T* GetExtension() const {
        if (extensions == nullptr) return nullptr;
        const int count = extensions->GetCount();
        for (int i = 0; i < count; ++i) {
            RObject<CMediaPropertiesExtension> item(extensions->Get(i));
            if (item == nullptr || !item->IsType(T::TypeId)) continue;
            if (T* typed = dynamic_cast<T*>(item.ObjectPointer())) return AddReference(typed);
        }
        return nullptr;
    }
    int GetExtensionCount() const { return extensions != nullptr ? extensions->GetCount() : 0; }

    // Packed ISO 639-2 codes: three five-bit letters in bits 14-10, 9-5, 4-0.
    static unsigned short PackIsoLanguageCode(char a, char b, char c);
    // Lower-case letters.
    static void UnpackIsoLanguageCode(unsigned short packed, char& a, char& b, char& c);
    // Between the twenty bibliographic and terminology codes ("ger" and "deu");
    // any other code is returned unchanged.
    static unsigned short ConvertToTerminologyCodeIfBibliographicCode(unsigned short packed);
    static void ConvertToTerminologyCodeIfBibliographicCode(char& a, char& b, char& c);
    static unsigned short ConvertToBibliographicCodeIfTerminologyCode(unsigned short packed);
    static void ConvertToBibliographicCodeIfTerminologyCode(char& a, char& b, char& c);
    // A three-letter text packed as it is; a two-letter ISO 639-1 code as its
    // bibliographic three-letter code; anything else "und".
    static unsigned short ConvertToAlpha3IfAlpha2(const char* text);

    // Accessor-table formatter of "mpeg2.format_identifier": the code's text.
    static int GetMpeg2FormatIdentifier(const IProperties* properties, const char* key, CString*& out);

private:
    int64_t duration = 0;
    unsigned format = 0;
    int64_t bitRate = 0;
    unsigned short language = UndeterminedLanguage;
    CList<CMediaPropertiesExtension>* extensions = nullptr;
};

} // namespace Orvelle::Kiv
