#include "Media/Scc/CSccContainerWriter.h"

#include "CStream.h"
#include "CStreamWriter.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CTimeCode.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool sccWriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CSccContainerWriter>(ComponentKind::ContainerWriter);

} // namespace

CSccContainerWriter::CSccContainerWriter() : CContainerWriter(ComponentID) {}

CSccContainerWriter::~CSccContainerWriter() {
    Release();
    ReleaseReference(properties);
}

int CSccContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CSccContainerWriter>(name);
}

int ContainerWriterInventory::AddSccContainerWriter(const char* name) {
    return CSccContainerWriter::Register(name);
}

int CSccContainerWriter::AddSubtitleMedia(CSubtitleProperties* added) {
    if (properties != nullptr) return RESULT_ARRAY_FULL;
    if (added == nullptr) return RESULT_ARGUMENT_NULL;
    properties = AddReference(added);
    return RESULT_OK;
}

int CSccContainerWriter::GetSubtitleMediaCount() {
    return properties != nullptr ? 1 : 0;
}

CSubtitleProperties* CSccContainerWriter::GetSubtitleProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CSccContainerWriter::IsSubtitleReady(int) {
    return true;
}

bool CSccContainerWriter::WaitForMedia(int) {
    return true;
}

int CSccContainerWriter::BeginIndex() {
    Release();
    int result = OpenStream(stream);
    if (ResultFailed(result)) return result;
    text = new CStreamWriter(stream);
    if (ResultFailed(result = text->WriteLine("Scenarist_SCC V1.0"))) return result;
    result = text->WriteLine("");
    return result < 0 ? result : RESULT_OK;
}

int CSccContainerWriter::WriteSubtitleSample(int index, CSubtitleSample* sample) {
    if (index < 0 || index > GetSubtitleMediaCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (sample == nullptr || !sample->HasDataReference()) return RESULT_OK;
    return WriteCaption(sample);
}

int CSccContainerWriter::WriteCaption(CSubtitleSample* sample) {
    // Samples before BeginIndex have nowhere to go.
    if (text == nullptr) return RESULT_UNEXPECTED;
    RObject<CMetadata> metadata = sample->GetMetadata();
    if (metadata == nullptr) {
        Console::SystemLog(1, "CSccContainerWriter::WriteCaption: sample missing metadata\n");
        return RESULT_ERROR;
    }
    RObject<CMetadataElement> element = metadata->GetElement(FourCharCode("ltc "));
    auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer());
    if (timeCode == nullptr) {
        Console::SystemLog(1, "CSccContainerWriter::WriteCaption: sample missing 'ltc ' metadata\n");
        return RESULT_ERROR;
    }
    RObject<CLockedDataReference> data = sample->GetLockedDataReference();
    const unsigned char* bytes = data->GetData();
    const int length = data->GetLength();
    // Line-21 data comes in byte pairs: an odd last byte has no word to go
    // in, and the line is not begun so that the file stays whole.
    if (length % 2 != 0) {
        Console::SystemLog(1, "CSccContainerWriter::WriteCaption: caption data ends inside a word\n");
        return RESULT_END_OF_STREAM;
    }
    CTimeCode code = timeCode->GetTimeCode(30000, 1001, 30);
    char buffer[CTimeCode::TextLength];
    int result = text->WriteWithFormat("%s\t", code.ToString(buffer, ';'));
    if (ResultFailed(result)) return result;
    for (int i = 0; i + 1 < length; i += 2) {
        const unsigned word = (unsigned{bytes[i]} << 8) | bytes[i + 1];
        if (ResultFailed(result = text->WriteWithFormat(i == 0 ? "%04x" : " %04x", word))) return result;
    }
    if (ResultFailed(result = text->WriteLine(""))) return result;
    result = text->WriteLine("");
    return result < 0 ? result : RESULT_OK;
}

int CSccContainerWriter::EndIndex() {
    int result = RESULT_OK;
    if (text != nullptr) result = text->Flush();
    Release();
    return result < 0 ? result : RESULT_OK;
}

void CSccContainerWriter::Release() {
    if (text != nullptr) text->Close();
    ReleaseReference(text);
    text = nullptr;
    ReleaseReference(stream);
    stream = nullptr;
}

} // namespace Orvelle::Kiv
