#include "Media/Dfxp/CDfxpReader.h"

#include "CByteArray.h"
#include "CString.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "Console.h"
#include "Media/CTimeCode.h"
#include "Media/CTimeScale.h"
#include "Media/Dfxp/CDfxpBody.h"
#include "Media/Dfxp/CDfxpData.h"
#include "Media/Dfxp/CDfxpTimeExpression.h"
#include "Media/Dfxp/CDfxpTt.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CDfxpReader::CDfxpReader(CDfxpData* data) : CObject(FourCharCode("dfxr")), data(AddReference(data)) {}

CDfxpReader::~CDfxpReader() {
    ReleaseReference(tt);
    ReleaseReference(data);
}

CDfxpData* CDfxpReader::GetDfxpData() const {
    return AddReference(data);
}

int CDfxpReader::BeginIndex(CString* path) {
    if (CString::IsNullOrEmpty(path)) {
        Console::SystemLog(1, "CDfxpReader::BeginIndex: no file to read\n");
        return RESULT_ARGUMENT_NULL;
    }
    RObject<CXmlDocument> document(CXmlDocument::CreateWithFileAtPath(path->GetChars()));
    return Load(document, path->GetChars());
}

int CDfxpReader::BeginIndex(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CXmlDocument> document(CXmlDocument::CreateWithBytes(bytes));
    return Load(document, "(memory)");
}

int CDfxpReader::Load(CXmlDocument* document, const char* source) {
    ReleaseReference(tt);
    tt = nullptr;
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    if (document == nullptr) {
        Console::SystemLog(1, "CDfxpReader::BeginIndex: %s is not readable XML\n", source);
        return RESULT_FORMAT_ERROR;
    }
    RObject<CXmlElement> root(document->GetChildElement("tt"));
    if (root == nullptr) {
        Console::SystemLog(1, "CDfxpReader::BeginIndex: %s has no tt element\n", source);
        return RESULT_FORMAT_ERROR;
    }
    RObject<CDfxpTt> read(new CDfxpTt());
    read->Read(nullptr, root, data);
    RObject<CDfxpBody> body(read->GetBody());
    if (body == nullptr) {
        Console::SystemLog(1, "CDfxpReader::BeginIndex: %s has no body\n", source);
        return RESULT_FORMAT_ERROR;
    }
    tt = read.SafeAcquire();

    // The document runs to the end of the body's span, in time-scale units.
    RObject<CDfxpTimeExpression> end(body->GetExactEndTime());
    const CTimeCode code = end->GetTimeCode();
    const double seconds = CTimeScale(static_cast<int64_t>(data->timeScale)).ToSeconds(code.GetTime());
    data->SetDuration(static_cast<long long>(seconds * data->timeScale));
    return RESULT_OK;
}

void CDfxpReader::EndIndex() {}

void CDfxpReader::GetSample(CByteArray*& bytes, long long start, long long end) {
    bytes = nullptr;
    if (tt == nullptr) return;
    RObject<CXmlDocument> document(CXmlDocument::Create());
    RObject<CXmlElement> sample(document->CreateElement("sample", nullptr));
    if (sample == nullptr) return;
    bool produced = false;
    tt->GetSample(data, sample, &produced, start, end);
    document->AddChildElement(sample);
    bytes = document->GetBytes();
    if (bytes == nullptr)
        Console::SystemLog(
            1, "CDfxpReader::GetSample: the fragment of frames %lld to %lld cannot be written\n", start, end);
}

} // namespace Orvelle::Kiv
