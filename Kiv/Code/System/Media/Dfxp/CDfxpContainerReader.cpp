#include "Media/Dfxp/CDfxpContainerReader.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Dfxp/CDfxpData.h"
#include "Media/Dfxp/CDfxpReader.h"
#include "Media/PropertyKeys.h"
#include "Media/Ttml/TtmlDocument.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool dfxpReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CDfxpContainerReader>(ComponentKind::ContainerReader);

} // namespace

CDfxpContainerReader::CDfxpContainerReader() : CContainerReader(ComponentID) {}

CDfxpContainerReader::~CDfxpContainerReader() {
    ReleaseReference(properties);
    ReleaseReference(reader);
}

int CDfxpContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CDfxpContainerReader>(name);
}

int ContainerReaderInventory::AddDfxpContainerReader(const char* name) {
    return CDfxpContainerReader::Register(name);
}

int CDfxpContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return 0;
    unsigned char buffer[4097] = {};
    const int read = probed->Read(buffer, 4096);
    if (read < 0) return read;
    // A lower claim than the timed-text reader's, whose samples a converter draws: this
    // reader is chosen only where that one is not registered.
    return CTtmlDocument::StartsWithRoot(buffer, static_cast<size_t>(read)) ? 64 : 0;
}

int CDfxpContainerReader::GetSubtitleMediaCount() {
    return 1;
}

CSubtitleProperties* CDfxpContainerReader::GetSubtitleProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CDfxpContainerReader::IsSubtitleReady(int) {
    return true;
}

bool CDfxpContainerReader::WaitForMedia(int) {
    return true;
}

int CDfxpContainerReader::BeginIndex() {
    fragmentDuration = DefaultFragmentDuration;
    samplesHandedOut = 0;
    nextStart = 0;
    ReleaseReference(reader);
    reader = nullptr;

    RObject<CDfxpData> data(new CDfxpData());
    int32_t frameDuration = 1000;
    int32_t timeScale = 30000;
    unsigned char dropFrame = 0;
    GetProperty(ContainerReaderProperty::DfxpFrameDuration, 4,
                reinterpret_cast<unsigned char*>(&frameDuration));
    GetProperty(ContainerReaderProperty::DfxpDropFrame, 1, &dropFrame);
    GetProperty(ContainerReaderProperty::DfxpTimeScale, 4, reinterpret_cast<unsigned char*>(&timeScale));
    if (timeScale <= 0 || frameDuration <= 0) {
        Console::SystemLog(1, "CDfxpContainerReader::BeginIndex: frame rate %d/%d is not usable\n", timeScale,
                           frameDuration);
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    data->frameDuration = frameDuration;
    data->dropFrame = dropFrame != 0;
    data->timeScale = timeScale;

    RObject<CDfxpReader> made(new CDfxpReader(data));
    RObject<CContainerContext> context(GetContext());
    if (context == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CString> path;
    {
        // The file under the context's cursor; a context nobody has walked yet gives its first file.
        CAutoLock lock(context);
        path = context->GetCurrentFilePath();
        if (path == nullptr) {
            context->ResetFiles();
            if (context->MoveNextFile()) path = context->GetCurrentFilePath();
        }
    }
    int result = made->BeginIndex(path);
    if (result < 0) return result;
    reader = made.SafeAcquire();

    int32_t configured = 0;
    GetProperty(ContainerReaderProperty::DfxpFragmentDuration, 4,
                reinterpret_cast<unsigned char*>(&configured));
    // A stretch of no time, or a negative one, would never reach the end.
    if (configured > 0)
        fragmentDuration = configured;
    else if (configured < 0)
        Console::SystemLog(4, "CDfxpContainerReader::BeginIndex: fragment duration %d ignored, kept %d s\n",
                           configured, fragmentDuration);

    ReleaseReference(properties);
    properties = new CSubtitleProperties();
    if ((result = properties->SetTimeScale(data->timeScale)) < 0) return result;
    if ((result = properties->SetFormat(FourCharCode("dfxp"))) < 0) return result;
    if ((result = properties->SetProperty(ContainerReaderProperty::DfxpFragmentDuration, 4,
                                          reinterpret_cast<const unsigned char*>(&fragmentDuration))) < 0)
        return result;
    return properties->SetDuration(data->GetDuration());
}

int CDfxpContainerReader::EndIndex() {
    if (reader != nullptr) reader->EndIndex();
    ReleaseReference(reader);
    reader = nullptr;
    return 0;
}

int CDfxpContainerReader::ReadSubtitleSample(int, CSubtitleSample*& sample) {
    sample = nullptr;
    if (reader == nullptr) return 0;
    RObject<CDfxpData> data(reader->GetDfxpData());
    const double scale = data->timeScale;
    const double frameDuration = data->frameDuration;
    const double rate = scale / frameDuration;
    const int64_t total = static_cast<int64_t>(static_cast<double>(data->GetDuration()) * rate / scale);
    if (nextStart >= total) return 0;

    int64_t sliceEnd = static_cast<int64_t>(fragmentDuration * (rate * (samplesHandedOut + 1)));
    if (sliceEnd > total) sliceEnd = total;

    RObject<CByteArray> bytes;
    reader->GetSample(*&bytes, nextStart, sliceEnd);
    if (bytes == nullptr) return RESULT_FORMAT_ERROR;

    RObject<CSubtitleSample> made(new CSubtitleSample(0));
    int result = made->SetDuration(static_cast<int>((sliceEnd - nextStart) * data->frameDuration));
    if (result < 0) return result;
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes, bytes->GetLength()));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    sample = made.SafeAcquire();
    nextStart = sliceEnd;
    samplesHandedOut++;
    return 0;
}

} // namespace Orvelle::Kiv
