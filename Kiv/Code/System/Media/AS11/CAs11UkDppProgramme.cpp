#include "Media/AS11/CAs11UkDppProgramme.h"

#include "CString.h"
#include "CXmlElement.h"
#include "Media/CTimeCode.h"
#include "Media/Dcp/DcpXml.h"
#include "Result.h"

#include <cstdio>

namespace Orvelle::Kiv {

const char* const CAs11UkDppProgramme::NamespaceUri =
    "http://www.digitalproductionpartnership.co.uk/ns/as11/2012";

namespace {

using DcpXml::AddBoolean;
using DcpXml::AddNumber;
using DcpXml::AddText;

struct CodeText {
    int code;
    const char* text;
};

const CodeText kThreeDTypes[] = {
    {0, "Side by side"}, {1, "Dual"}, {2, "Left eye only"}, {3, "Right eye only"}};
const CodeText kPsePasses[] = {{0, "Yes"}, {1, "No"}, {2, "Not tested"}};
const CodeText kTrackLayouts[] = {{3, "EBU R 48: 2a"},    {28, "EBU R 123: 4b"},  {29, "EBU R 123: 4c"},
                                  {49, "EBU R 123: 16c"}, {50, "EBU R 123: 16d"}, {52, "EBU R 123: 16f"}};
const CodeText kLoudnessStandards[] = {{0, "None"}, {1, "EBU R 128"}};
const CodeText kAudioDescriptionTypes[] = {{0, "Control data / Narration"}, {1, "AD Mix"}};
const CodeText kCaptionsTypes[] = {{0, "Hard of Hearing"}, {1, "Translation"}};
const CodeText kSigningPresent[] = {{0, "Yes"}, {1, "No"}, {2, "Signer only"}};
const CodeText kSignLanguages[] = {{0, "BSL (British Sign Language)"}, {1, "BSL (Makaton)"}};

struct RatioText {
    int numerator, denominator;
    const char* text;
};
const RatioText kPictureRatios[] = {
    {4, 3, "4:3 (1.33:1)"},     {14, 9, "14:9 (1.55:1)"}, {15, 9, "15:9 (1.66:1)"}, {16, 9, "16:9 (1.78:1)"},
    {37, 20, "37:20 (1.85:1)"}, {21, 9, "21:9 (2.33:1)"}, {12, 5, "12:5 (2.40:1)"}};

template <size_t N> const char* TextOf(const CodeText (&table)[N], int code) {
    for (const CodeText& entry : table)
        if (entry.code == code) return entry.text;
    return nullptr;
}

// A code's element; an undefined code leaves it empty and is refused.
template <size_t N> int AddCode(CXmlNode* parent, const char* name, const CodeText (&table)[N], int code) {
    const char* text = TextOf(table, code);
    if (text != nullptr) return AddText(parent, name, text);
    RObject<CXmlElement> element;
    const int result = DcpXml::AddElement(parent, name, element);
    return result < 0 ? result : RESULT_ARGUMENT_OUT_OF_RANGE;
}

int AddIfSet(CXmlNode* parent, const char* name, const CString* text) {
    return text != nullptr ? AddText(parent, name, text) : RESULT_OK;
}

// Runs the steps of a write in order, keeping the first failure.
class Steps {
public:
    Steps& operator<<(int step) {
        if (result >= 0) result = step;
        return *this;
    }
    bool Failed() const { return result < 0; }
    operator int() const { return result < 0 ? result : RESULT_OK; }

private:
    int result = RESULT_OK;
};

// Readers of one child each; a missing child leaves the field as it was.
class Reader {
public:
    explicit Reader(CXmlElement* element) : element(element) {}

    RObject<CXmlElement> Child(const char* name) const { return DcpXml::Child(element, name); }
    bool Has(const char* name) const { return Child(name) != nullptr; }
    void Text(const char* name, RObject<CString>& field) const {
        RObject<CXmlElement> child = Child(name);
        if (child != nullptr) field = DcpXml::Text(child);
    }
    template <typename T> void Number(const char* name, T& field) const {
        RObject<CXmlElement> child = Child(name);
        if (child != nullptr) field = static_cast<T>(child->GetValueAsInt64(0));
    }
    void Boolean(const char* name, bool& field) const {
        RObject<CXmlElement> child = Child(name);
        if (child != nullptr) field = child->GetValueAsBoolean(false);
    }
    template <size_t N>
    void Code(const char* name, const CodeText (&table)[N], bool ignoreCase, uint8_t& field) const {
        RObject<CXmlElement> child = Child(name);
        if (child == nullptr) return;
        RObject<CString> text = DcpXml::Text(child);
        for (const CodeText& entry : table) {
            if (ignoreCase ? text->EqualsIgnoreCase(entry.text) : text->Equals(entry.text)) {
                field = static_cast<uint8_t>(entry.code);
                return;
            }
        }
    }

private:
    CXmlElement* element;
};

// Time-code text at 25 frames per second, non-drop-frame.
CString* TimeCodeText(int64_t frames) {
    CTimeCode code(25);
    code = static_cast<int>(frames);
    char buffer[CTimeCode::TextLength];
    code.ToString(buffer, ':');
    return new CString(buffer);
}

int64_t FramesOf(const CString* text) {
    if (text == nullptr) return 0;
    CTimeCode code(25);
    code.FromString(text);
    return code.GetTotalFrames();
}

int CheckCode(int value, int highest) {
    return value > highest ? RESULT_ARGUMENT_OUT_OF_RANGE : RESULT_OK;
}

} // namespace

// Editorial

int CAs11UkDppEditorial::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    Steps s;
    s << DcpXml::AddElement(parent, "Editorial", e);
    if (s.Failed()) return s;
    s << AddIfSet(e, "SeriesTitle", mSeriesTitle) << AddIfSet(e, "ProgrammeTitle", mProgrammeTitle)
      << AddIfSet(e, "EpisodeTitleNumber", mEpisodeTitleNumber)
      << AddIfSet(e, "ProductionNumber", mProductionNumber) << AddIfSet(e, "Synopsis", mSynopsis)
      << AddIfSet(e, "Originator", mOriginator);
    if (mCopyrightYear != 0) s << AddNumber(e, "CopyrightYear", mCopyrightYear);
    s << AddIfSet(e, "OtherIdentifier", mOtherIdentifier)
      << AddIfSet(e, "OtherIdentifierType", mOtherIdentifierType) << AddIfSet(e, "Genre", mGenre)
      << AddIfSet(e, "Distributor", mDistributor);
    return s;
}

int CAs11UkDppEditorial::Parse(CXmlElement* element) {
    const Reader r(element);
    r.Text("SeriesTitle", mSeriesTitle);
    r.Text("ProgrammeTitle", mProgrammeTitle);
    r.Text("EpisodeTitleNumber", mEpisodeTitleNumber);
    r.Text("ProductionNumber", mProductionNumber);
    r.Text("Synopsis", mSynopsis);
    r.Text("Originator", mOriginator);
    r.Number("CopyrightYear", mCopyrightYear);
    r.Text("OtherIdentifier", mOtherIdentifier);
    r.Text("OtherIdentifierType", mOtherIdentifierType);
    r.Text("Genre", mGenre);
    r.Text("Distributor", mDistributor);
    return RESULT_OK;
}

// Video

int CAs11UkDppVideo::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    Steps s;
    s << DcpXml::AddElement(parent, "Video", e);
    if (s.Failed()) return s;
    s << AddNumber(e, "VideoBitRate", mVideoBitRate) << AddIfSet(e, "VideoCodec", mVideoCodec)
      << AddIfSet(e, "VideoCodecParameters", mVideoCodecParameters)
      << AddIfSet(e, "PictureFormat", mPictureFormat) << AddNumber(e, "AFD", mAFD);
    if (!s.Failed() && mPictureRatio.numerator != 0) {
        RObject<CXmlElement> ratio;
        s << DcpXml::AddElement(e, "PictureRatio", ratio);
        for (const RatioText& entry : kPictureRatios)
            if (!s.Failed() && entry.numerator == mPictureRatio.numerator &&
                entry.denominator == mPictureRatio.denominator)
                s << ratio->SetValue(entry.text);
    }
    s << AddBoolean(e, "ThreeD", mThreeD);
    if (mThreeD) s << AddCode(e, "ThreeDType", kThreeDTypes, mThreeDType);
    s << AddBoolean(e, "ProductPlacement", mProductPlacement) << AddCode(e, "PSEPass", kPsePasses, mPsePass);
    if (mPsePass != 2)
        s << AddIfSet(e, "PSEManufacturer", mPseManufacturer) << AddIfSet(e, "PSEVersion", mPseVersion);
    s << AddIfSet(e, "VideoComments", mVideoComments);
    return s;
}

int CAs11UkDppVideo::Parse(CXmlElement* element) {
    const Reader r(element);
    RObject<CXmlElement> rate = r.Child("VideoBitRate");
    if (rate != nullptr) {
        int64_t value = rate->GetValueAsInt64(0);
        RObject<CString> unit = rate->GetAttribute("unit");
        if (CString::EqualsIgnoreCase(unit, "Kbps")) value *= 1000;
        if (CString::EqualsIgnoreCase(unit, "Mbps")) value *= 1000000;
        mVideoBitRate = static_cast<int32_t>(value);
    }
    r.Text("VideoCodec", mVideoCodec);
    r.Text("VideoCodecParameters", mVideoCodecParameters);
    r.Text("PictureFormat", mPictureFormat);
    r.Number("AFD", mAFD);
    RObject<CXmlElement> ratio = r.Child("PictureRatio");
    if (ratio != nullptr) {
        RObject<CString> text = DcpXml::Text(ratio);
        for (const RatioText& entry : kPictureRatios)
            if (text->Equals(entry.text)) mPictureRatio = MxfRational(entry.numerator, entry.denominator);
    }
    r.Boolean("ThreeD", mThreeD);
    r.Code("ThreeDType", kThreeDTypes, false, mThreeDType);
    r.Boolean("ProductPlacement", mProductPlacement);
    r.Code(r.Has("FPAPass") ? "FPAPass" : "PSEPass", kPsePasses, false, mPsePass);
    r.Text(r.Has("FPAManufacturer") ? "FPAManufacturer" : "PSEManufacturer", mPseManufacturer);
    r.Text(r.Has("FPAVersion") ? "FPAVersion" : "PSEVersion", mPseVersion);
    r.Text("VideoComments", mVideoComments);
    return RESULT_OK;
}

// Audio

int CAs11UkDppAudio::SetAudioLoudnessStandard(uint8_t value) {
    const int result = CheckCode(value, 1);
    if (result == RESULT_OK) mAudioLoudnessStandard = value;
    return result;
}

int CAs11UkDppAudio::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    Steps s;
    s << DcpXml::AddElement(parent, "Audio", e);
    if (s.Failed()) return s;
    s << AddNumber(e, "AudioSamplingFrequency", mAudioSamplingFrequency)
      << AddNumber(e, "AudioBitDepth", mAudioBitDepth)
      << AddIfSet(e, "AudioCodecParameters", mAudioCodecParameters)
      << AddCode(e, "AudioTrackLayout", kTrackLayouts, mAudioTrackLayout)
      << AddIfSet(e, "PrimaryAudioLanguage", mPrimaryAudioLanguage)
      << AddIfSet(e, "SecondaryAudioLanguage", mSecondaryAudioLanguage)
      << AddIfSet(e, "TertiaryAudioLanguage", mTertiaryAudioLanguage)
      << AddCode(e, "AudioLoudnessStandard", kLoudnessStandards, mAudioLoudnessStandard)
      << AddIfSet(e, "AudioComments", mAudioComments);
    return s;
}

int CAs11UkDppAudio::Parse(CXmlElement* element) {
    const Reader r(element);
    RObject<CXmlElement> frequency = r.Child("AudioSamplingFrequency");
    if (frequency != nullptr) {
        int64_t value = frequency->GetValueAsInt64(0);
        RObject<CString> unit = frequency->GetAttribute("unit");
        if (CString::EqualsIgnoreCase(unit, "kHz")) value *= 1000;
        mAudioSamplingFrequency = static_cast<int32_t>(value);
    }
    r.Number("AudioBitDepth", mAudioBitDepth);
    r.Text("AudioCodecParameters", mAudioCodecParameters);
    r.Code("AudioTrackLayout", kTrackLayouts, false, mAudioTrackLayout);
    r.Text("PrimaryAudioLanguage", mPrimaryAudioLanguage);
    r.Text("SecondaryAudioLanguage", mSecondaryAudioLanguage);
    r.Text("TertiaryAudioLanguage", mTertiaryAudioLanguage);
    r.Code("AudioLoudnessStandard", kLoudnessStandards, false, mAudioLoudnessStandard);
    r.Text("AudioComments", mAudioComments);
    return RESULT_OK;
}

// Part

int CAs11UkDppPart::SetPartNumber(uint16_t value) {
    if (value == 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    mPartNumber = value;
    return RESULT_OK;
}

int CAs11UkDppPart::SetPartTotal(uint16_t value) {
    if (value == 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    mPartTotal = value;
    return RESULT_OK;
}

int CAs11UkDppPart::SetPartSOM(int64_t frames, int64_t offset) {
    mPartSOM = TimeCodeText(frames + offset);
    return RESULT_OK;
}

int64_t CAs11UkDppPart::GetPartSOM(int64_t offset) const {
    return FramesOf(mPartSOM) - offset;
}

int CAs11UkDppPart::SetPartDuration(int64_t frames) {
    mPartDuration = TimeCodeText(frames);
    return RESULT_OK;
}

int64_t CAs11UkDppPart::GetPartDuration() const {
    return FramesOf(mPartDuration);
}

int CAs11UkDppPart::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    Steps s;
    s << DcpXml::AddElement(parent, "Part", e);
    if (s.Failed()) return s;
    s << AddNumber(e, "PartNumber", mPartNumber) << AddNumber(e, "PartTotal", mPartTotal)
      << AddIfSet(e, "PartSOM", mPartSOM) << AddIfSet(e, "PartDuration", mPartDuration);
    return s;
}

int CAs11UkDppPart::Parse(CXmlElement* element) {
    const Reader r(element);
    r.Number("PartNumber", mPartNumber);
    r.Number("PartTotal", mPartTotal);
    r.Text("PartSOM", mPartSOM);
    r.Text("PartDuration", mPartDuration);
    return RESULT_OK;
}

// Timecodes

CAs11UkDppTimecodes::CAs11UkDppTimecodes() : parts(new CList<CAs11UkDppPart>()) {}

CAs11UkDppTimecodes::~CAs11UkDppTimecodes() {
    parts->Release();
}

int CAs11UkDppTimecodes::SetLineUpStart(int64_t frames, int64_t offset) {
    mLineUpStart = TimeCodeText(frames + offset);
    return RESULT_OK;
}

int64_t CAs11UkDppTimecodes::GetLineUpStart(int64_t offset) const {
    return FramesOf(mLineUpStart) - offset;
}

int CAs11UkDppTimecodes::SetIdentClockStart(int64_t frames, int64_t offset) {
    mIdentClockStart = TimeCodeText(frames + offset);
    return RESULT_OK;
}

int64_t CAs11UkDppTimecodes::GetIdentClockStart(int64_t offset) const {
    return FramesOf(mIdentClockStart) - offset;
}

int CAs11UkDppTimecodes::SetTotalProgramDuration(int64_t frames) {
    mTotalProgrammeDuration = TimeCodeText(frames);
    return RESULT_OK;
}

int64_t CAs11UkDppTimecodes::GetTotalProgramDuration() const {
    return FramesOf(mTotalProgrammeDuration);
}

int CAs11UkDppTimecodes::AddPart(CAs11UkDppPart* part) {
    if (part == nullptr) return RESULT_ARGUMENT_NULL;
    return parts->Add(part);
}

void CAs11UkDppTimecodes::ResetParts() {
    current = -1;
}

bool CAs11UkDppTimecodes::MoveNextPart() {
    if (current < parts->GetCount()) ++current;
    return current < parts->GetCount();
}

int CAs11UkDppTimecodes::GetCurrentPart(RObject<CAs11UkDppPart>& part) {
    if (current < 0 || current >= parts->GetCount()) return RESULT_INDEX_OUT_OF_RANGE;
    part = parts->Get(current);
    return RESULT_OK;
}

int CAs11UkDppTimecodes::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    Steps s;
    s << DcpXml::AddElement(parent, "Timecodes", e);
    if (s.Failed()) return s;
    // The line-up, ident clock and duration are required by the schema.
    s << (mLineUpStart != nullptr ? AddText(e, "LineUpStart", mLineUpStart) : RESULT_ARGUMENT_NULL);
    s << (mIdentClockStart != nullptr ? AddText(e, "IdentClockStart", mIdentClockStart)
                                      : RESULT_ARGUMENT_NULL);
    RObject<CXmlElement> list;
    s << DcpXml::AddElement(e, "Parts", list);
    for (int i = 0; !s.Failed() && i < parts->GetCount(); ++i) {
        RObject<CAs11UkDppPart> part(parts->Get(i));
        s << part->Write(static_cast<CXmlNode*>(list.ObjectPointer()));
    }
    s << AddNumber(e, "TotalNumberOfParts", mTotalNumberOfParts);
    s << (mTotalProgrammeDuration != nullptr ? AddText(e, "TotalProgrammeDuration", mTotalProgrammeDuration)
                                             : RESULT_ARGUMENT_NULL);
    return s;
}

int CAs11UkDppTimecodes::Parse(CXmlElement* element) {
    const Reader r(element);
    r.Text("LineUpStart", mLineUpStart);
    r.Text("IdentClockStart", mIdentClockStart);
    r.Number("TotalNumberOfParts", mTotalNumberOfParts);
    r.Text("TotalProgrammeDuration", mTotalProgrammeDuration);
    parts->Clear();
    current = -1;
    RObject<CXmlElement> list = r.Child("Parts");
    if (list == nullptr) return RESULT_OK;
    RObject<CList<CXmlElement>> items = list->GetChildElements("Part");
    if (items == nullptr) return RESULT_NULL_POINTER;
    for (int i = 0; i < items->GetCount(); ++i) {
        RObject<CXmlElement> item(items->Get(i));
        RObject<CAs11UkDppPart> part(new CAs11UkDppPart());
        part->Parse(item.ObjectPointer());
        const int result = parts->Add(part);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

// Access services

int CAs11UkDppAccessServices::SetAudioDescriptionType(uint8_t value) {
    const int result = CheckCode(value, 1);
    if (result == RESULT_OK) mAudioDescriptionType = value;
    return result;
}

int CAs11UkDppAccessServices::SetClosedCaptionsType(uint8_t value) {
    const int result = CheckCode(value, 1);
    if (result == RESULT_OK) mClosedCaptionsType = value;
    return result;
}

int CAs11UkDppAccessServices::SetOpenCaptionsType(uint8_t value) {
    const int result = CheckCode(value, 1);
    if (result == RESULT_OK) mOpenCaptionsType = value;
    return result;
}

int CAs11UkDppAccessServices::SetSigningPresent(uint8_t value) {
    const int result = CheckCode(value, 2);
    if (result == RESULT_OK) mSigningPresent = value;
    return result;
}

int CAs11UkDppAccessServices::SetSignLanguage(uint8_t value) {
    const int result = CheckCode(value, 1);
    if (result == RESULT_OK) mSignLanguage = value;
    return result;
}

int CAs11UkDppAccessServices::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    Steps s;
    s << DcpXml::AddElement(parent, "AccessServices", e);
    if (s.Failed()) return s;
    s << AddBoolean(e, "AudioDescriptionPresent", mAudioDescriptionPresent);
    if (mAudioDescriptionPresent)
        s << AddCode(e, "AudioDescriptionType", kAudioDescriptionTypes, mAudioDescriptionType);
    s << AddBoolean(e, "ClosedCaptionsPresent", mClosedCaptionsPresent);
    if (mClosedCaptionsPresent)
        s << AddCode(e, "ClosedCaptionsType", kCaptionsTypes, mClosedCaptionsType)
          << AddIfSet(e, "CaptionLanguage", mCaptionLanguage);
    s << AddBoolean(e, "OpenCaptionsPresent", mOpenCaptionsPresent);
    if (mOpenCaptionsPresent)
        s << AddCode(e, "OpenCaptionsType", kCaptionsTypes, mOpenCaptionsType)
          << AddIfSet(e, "OpenCaptionsLanguage", mOpenCaptionsLanguage);
    s << AddCode(e, "SigningPresent", kSigningPresent, mSigningPresent);
    if (mSigningPresent != 1) s << AddCode(e, "SignLanguage", kSignLanguages, mSignLanguage);
    return s;
}

int CAs11UkDppAccessServices::Parse(CXmlElement* element) {
    const Reader r(element);
    r.Boolean("AudioDescriptionPresent", mAudioDescriptionPresent);
    r.Code("AudioDescriptionType", kAudioDescriptionTypes, true, mAudioDescriptionType);
    r.Boolean("ClosedCaptionsPresent", mClosedCaptionsPresent);
    r.Code("ClosedCaptionsType", kCaptionsTypes, true, mClosedCaptionsType);
    r.Text("CaptionLanguage", mCaptionLanguage);
    r.Boolean("OpenCaptionsPresent", mOpenCaptionsPresent);
    r.Code("OpenCaptionsType", kCaptionsTypes, true, mOpenCaptionsType);
    r.Text("OpenCaptionsLanguage", mOpenCaptionsLanguage);
    r.Code("SigningPresent", kSigningPresent, true, mSigningPresent);
    r.Code("SignLanguage", kSignLanguages, true, mSignLanguage);
    return RESULT_OK;
}

// Additional

MxfTimestamp CAs11UkDppAdditional::GetCompletionDate() const {
    MxfTimestamp date(1960, 9, 25, 0, 0, 0);
    if (mCompletionDate == nullptr) return date;
    short year = date.year;
    signed char month = static_cast<signed char>(date.month), day = static_cast<signed char>(date.day);
    std::sscanf(mCompletionDate->GetChars(), "%hd-%hhd-%hhd", &year, &month, &day);
    date.year = year;
    date.month = static_cast<uint8_t>(month);
    date.day = static_cast<uint8_t>(day);
    return date;
}

int CAs11UkDppAdditional::SetCompletionDate(MxfTimestamp date) {
    mCompletionDate = CString::WithFormat("%04d-%02d-%02d", date.year, date.month, date.day);
    return RESULT_OK;
}

int CAs11UkDppAdditional::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    Steps s;
    s << DcpXml::AddElement(parent, "Additional", e);
    if (s.Failed()) return s;
    s << AddIfSet(e, "CompletionDate", mCompletionDate)
      << AddBoolean(e, "TextlessElementsExist", mTextlessElementsExist)
      << AddBoolean(e, "ProgrammeHasText", mProgrammeHasText);
    if (mProgrammeHasText) s << AddIfSet(e, "ProgrammeTextLanguage", mProgrammeTextLanguage);
    s << AddIfSet(e, "AssociatedMediaFilename", mAssociatedMediaFilename)
      << AddIfSet(e, "MediaChecksumType", mMediaChecksumType)
      << AddIfSet(e, "MediaChecksumValue", mMediaChecksumValue);
    return s;
}

int CAs11UkDppAdditional::Parse(CXmlElement* element) {
    const Reader r(element);
    r.Text("CompletionDate", mCompletionDate);
    // Both spellings are met in delivered files; the plural wins.
    r.Boolean("TextlessElementExist", mTextlessElementsExist);
    r.Boolean("TextlessElementsExist", mTextlessElementsExist);
    r.Boolean("ProgrammeHasText", mProgrammeHasText);
    r.Text("ProgrammeTextLanguage", mProgrammeTextLanguage);
    r.Text("AssociatedMediaFilename", mAssociatedMediaFilename);
    r.Text("MediaChecksumType", mMediaChecksumType);
    r.Text("MediaChecksumValue", mMediaChecksumValue);
    return RESULT_OK;
}

// Contact information

int CAs11UkDppContactInformation::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    Steps s;
    s << DcpXml::AddElement(parent, "ContactInformation", e);
    if (s.Failed()) return s;
    s << AddIfSet(e, "ContactEmail", mContactEmail)
      << AddIfSet(e, "ContactTelephoneNumber", mContactTelephoneNumber);
    return s;
}

int CAs11UkDppContactInformation::Parse(CXmlElement* element) {
    const Reader r(element);
    r.Text("ContactEmail", mContactEmail);
    r.Text("ContactTelephoneNumber", mContactTelephoneNumber);
    return RESULT_OK;
}

// Technical

CAs11UkDppTechnical::CAs11UkDppTechnical()
    : video(new CAs11UkDppVideo()), audio(new CAs11UkDppAudio()), timecodes(new CAs11UkDppTimecodes()),
      accessServices(new CAs11UkDppAccessServices()), additional(new CAs11UkDppAdditional()),
      contactInformation(new CAs11UkDppContactInformation()) {}

uint16_t CAs11UkDppTechnical::GetShimVersion() const {
    if (mShimVersion == nullptr || mShimVersion->Equals("1.0")) return 0x0100;
    if (mShimVersion->Equals("1.1")) return 0x0101;
    if (mShimVersion->Equals("1.2")) return 0x0102;
    return 0;
}

int CAs11UkDppTechnical::SetShimVersion(uint16_t version) {
    mShimVersion = CString::WithFormat("%d.%d", version >> 8, version & 0xFF);
    return RESULT_OK;
}

namespace {

template <typename T> T* Held(RObject<T>& child) {
    if (child == nullptr) child = new T();
    return child.SafeAcquire();
}

template <typename T> int WriteChild(const RObject<T>& child, CXmlElement* parent) {
    return child != nullptr ? child->Write(static_cast<CXmlNode*>(parent)) : RESULT_OK;
}

// A present child element replaces the held object with a newly parsed one.
template <typename T> int ParseChild(CXmlElement* element, const char* name, RObject<T>& child) {
    RObject<CXmlElement> found = DcpXml::Child(element, name);
    if (found == nullptr) return RESULT_OK;
    child = new T();
    return child->Parse(found.ObjectPointer());
}

} // namespace

CAs11UkDppVideo* CAs11UkDppTechnical::GetVideo() {
    return Held(video);
}
CAs11UkDppAudio* CAs11UkDppTechnical::GetAudio() {
    return Held(audio);
}
CAs11UkDppTimecodes* CAs11UkDppTechnical::GetTimecodes() {
    return Held(timecodes);
}
CAs11UkDppAccessServices* CAs11UkDppTechnical::GetAccessServices() {
    return Held(accessServices);
}
CAs11UkDppAdditional* CAs11UkDppTechnical::GetAdditional() {
    return Held(additional);
}
CAs11UkDppContactInformation* CAs11UkDppTechnical::GetContactInformation() {
    return Held(contactInformation);
}

int CAs11UkDppTechnical::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    Steps s;
    s << DcpXml::AddElement(parent, "Technical", e);
    if (s.Failed()) return s;
    s << AddIfSet(e, "ShimName", mShimName) << AddIfSet(e, "ShimVersion", mShimVersion)
      << WriteChild(video, e) << WriteChild(audio, e) << WriteChild(timecodes, e)
      << WriteChild(accessServices, e) << WriteChild(additional, e) << WriteChild(contactInformation, e);
    return s;
}

int CAs11UkDppTechnical::Parse(CXmlElement* element) {
    const Reader r(element);
    r.Text("ShimName", mShimName);
    r.Text("ShimVersion", mShimVersion);
    Steps s;
    s << ParseChild(element, "Video", video);
    if (!s.Failed()) s << ParseChild(element, "Audio", audio);
    if (!s.Failed()) s << ParseChild(element, "Timecodes", timecodes);
    if (!s.Failed()) s << ParseChild(element, "AccessServices", accessServices);
    if (!s.Failed()) s << ParseChild(element, "Additional", additional);
    if (!s.Failed()) s << ParseChild(element, "ContactInformation", contactInformation);
    return s;
}

// Programme

CAs11UkDppEditorial* CAs11UkDppProgramme::GetEditorial() {
    return Held(editorial);
}

CAs11UkDppTechnical* CAs11UkDppProgramme::GetTechnical() {
    return Held(technical);
}

int CAs11UkDppProgramme::Write(CXmlNode* document) {
    Steps s;
    s << DcpXml::AddDeclaration(document);
    RObject<CXmlElement> root;
    if (!s.Failed()) s << DcpXml::AddRoot(document, "Programme", NamespaceUri, root);
    if (!s.Failed()) s << WriteChild(editorial, root);
    if (!s.Failed()) s << WriteChild(technical, root);
    return s;
}

int CAs11UkDppProgramme::Parse(CXmlNode* document) {
    RObject<CXmlElement> root = DcpXml::Child(document, "Programme");
    if (root == nullptr) return RESULT_ERROR;
    editorial = nullptr;
    const int result = ParseChild(root, "Editorial", editorial);
    if (result < 0) return result;
    technical = nullptr;
    return ParseChild(root, "Technical", technical);
}

} // namespace Orvelle::Kiv
