#include "Media/Scc/CSccContainerReader.h"

#include "CStream.h"
#include "CStreamReader.h"
#include "CString.h"
#include "CThread.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/SubtitleConverter.h"
#include "CByteArray.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>
#include <string>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool sccReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CSccContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t kFormat = FourCharCode("scc ");
constexpr char kHeader[] = "Scenarist_SCC";
constexpr int64_t kTimeScale = 30000;
constexpr int64_t kFrameDuration = 1001;
constexpr int kFramesPerSecond = 30;
// "und", packed as three five-bit letters.
constexpr unsigned short kUndetermined = 21956;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The two bytes of a word of up to four hexadecimal digits. A word that is
// longer or holds another character gives two zero bytes, which line-21
// decoders drop as padding, so the caption keeps two bytes per word.
void AppendWord(const std::string& word, std::vector<unsigned char>& bytes) {
    unsigned value = 0;
    bool valid = word.size() <= 4;
    for (size_t i = 0; valid && i < word.size(); ++i) {
        const int digit = HexDigit(word[i]);
        if (digit < 0) valid = false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    if (!valid) {
        Console::SystemLog(2, "CSccContainerReader::ReadCaption: word '%.16s' is not hexadecimal\n",
                           word.c_str());
        value = 0;
    }
    bytes.push_back(static_cast<unsigned char>(value >> 8));
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
}

} // namespace

// ---- Medium

CSccMediaReader::CSccMediaReader(CContainerReader* owner) : CContainerMediaReader(owner) {}

CSccMediaReader::~CSccMediaReader() {
    ReleaseReference(properties);
}

CSubtitleProperties* CSccMediaReader::GetProperties() const {
    return AddReference(properties);
}

int CSccMediaReader::BeginIndex() {
    int result = CContainerMediaReader::BeginIndex();
    if (ResultFailed(result)) return result;
    ReleaseReference(properties);
    properties = new CSubtitleProperties();
    pending = SccCaption();
    if (ResultFailed(result = properties->SetFormat(kFormat))) return result;
    if (ResultFailed(result = properties->SetTimeScale(kTimeScale))) return result;
    if (ResultFailed(result = properties->SetBitRate(480))) return result;
    if (ResultFailed(result = properties->SetLanguage(kUndetermined))) return result;
    RObject<CCaptionProperties> caption = new CCaptionProperties(kFrameDuration);
    return properties->AddExtension(caption);
}

int CSccMediaReader::AddCaption(const SccCaption& caption) {
    if (pending.present) {
        int64_t frames = caption.present
                             ? int64_t{caption.timeCode.GetTotalFrames()} - pending.timeCode.GetTotalFrames()
                             : static_cast<int64_t>(pending.bytes.size() / 2);
        // A time code that goes back (or repeats) gives an empty span
        // rather than a negative one; a span beyond 32 bits is cut.
        frames = std::max<int64_t>(frames, 0);
        const int duration = static_cast<int>(std::min<int64_t>(frames * kFrameDuration, INT_MAX));
        RObject<CSubtitleSample> sample = new CSubtitleSample(duration);
        RObject<CByteArray> bytes = new CByteArray(static_cast<int>(pending.bytes.size()));
        if (!pending.bytes.empty()) std::memcpy(bytes->GetData(), pending.bytes.data(), pending.bytes.size());
        RObject<CBufferDataReference> reference = new CBufferDataReference(bytes);
        int result = sample->SetDataReference(reference);
        if (ResultFailed(result)) return result;
        RObject<CTimeCodeMetadata> timeCode = new CTimeCodeMetadata(FourCharCode("ltc "));
        if (ResultFailed(result = timeCode->SetTimeCode(pending.timeCode))) return result;
        RObject<CMetadata> metadata = new CMetadata();
        if (ResultFailed(result = metadata->AddElement(timeCode))) return result;
        if (ResultFailed(result = sample->SetMetadata(metadata))) return result;
        if (ResultFailed(result = AddSample(sample))) return result;
    }
    pending = caption;
    return RESULT_OK;
}

// ---- Container

CSccContainerReader::CSccContainerReader() : CContainerReader(ComponentID) {}

CSccContainerReader::~CSccContainerReader() {
    StopThread();
    ReleaseReference(medium);
    if (text != nullptr) text->Close();
    ReleaseReference(text);
    ReleaseReference(stream);
}

int CSccContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CSccContainerReader>(name);
}

int ContainerReaderInventory::AddSccContainerReader(const char* name) {
    return CSccContainerReader::Register(name);
}

int CSccContainerReader::Validate(CStream* probed) {
    char buffer[sizeof(kHeader)] = {};
    const int length = static_cast<int>(std::strlen(kHeader));
    int read = 0;
    while (read < length) {
        const int got = probed->Read(reinterpret_cast<unsigned char*>(buffer) + read, length - read);
        if (got < 0) return got;
        if (got == 0) return 0;
        read += got;
    }
    return strncasecmp(buffer, kHeader, static_cast<size_t>(length)) == 0 ? 128 : 0;
}

CValueList<uint32_t>* CSccContainerReader::GetSubtitleFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(kFormat);
    return list;
}

int CSccContainerReader::GetSubtitleMediaCount() {
    return medium != nullptr ? 1 : 0;
}

CSubtitleProperties* CSccContainerReader::GetSubtitleProperties(int index) {
    return index == 0 && medium != nullptr ? medium->GetProperties() : nullptr;
}

bool CSccContainerReader::IsSubtitleReady(int index) {
    return index == 0 && medium != nullptr && medium->IsReady();
}

int CSccContainerReader::ReadSubtitleSample(int index, CSubtitleSample*& sample) {
    sample = nullptr;
    if (index != 0 || medium == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = medium->GetSample(next);
    sample = static_cast<CSubtitleSample*>(next);
    return result;
}

int CSccContainerReader::ReadCaption(SccCaption& caption) {
    caption = SccCaption();
    if (text == nullptr) return RESULT_OK;
    RObject<CString> read;
    for (;;) {
        read = text->ReadLine();
        if (read == nullptr) return RESULT_OK;
        if (read->GetLength() > 0) break;
    }
    const std::string line(read->GetChars(), static_cast<size_t>(read->GetLength()));
    const size_t tab = line.find('\t');
    CTimeCode timeCode(kTimeScale, kFrameDuration, kFramesPerSecond);
    // A line without its four time code numbers cannot be placed in time.
    if (tab == std::string::npos || timeCode.FromString(line.substr(0, tab).c_str()) < 0) {
        Console::SystemLog(1, "CSccContainerReader::ReadCaption: error parsing time code\n");
        return RESULT_ERROR;
    }
    caption.timeCode = timeCode;
    size_t start = tab + 1;
    for (;;) {
        const size_t space = line.find(' ', start);
        AppendWord(line.substr(start, space == std::string::npos ? std::string::npos : space - start),
                   caption.bytes);
        if (space == std::string::npos) break;
        start = space + 1;
    }
    caption.present = true;
    return RESULT_OK;
}

int CSccContainerReader::BeginIndex() {
    // A second start first stops the thread that reads the file it replaces.
    StopThread();
    if (text != nullptr) text->Close();
    ReleaseReference(text);
    text = nullptr;
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (ResultFailed(result)) return result;
    text = new CStreamReader(stream);
    RObject<CString> header = text->ReadLine();
    if (header == nullptr) {
        Console::SystemLog(1, "CSccContainerReader::BeginIndex: unexpected end of file\n");
        return RESULT_END_OF_STREAM;
    }
    if (!header->StartsWith(kHeader, false)) {
        Console::SystemLog(1, "CSccContainerReader::BeginIndex: unrecognized header '%.64s'\n",
                           header->GetChars());
        return RESULT_UNEXPECTED;
    }
    SccCaption first;
    if (ResultFailed(result = ReadCaption(first))) return result;
    if (!first.present) {
        Console::SystemLog(1, "CSccContainerReader::BeginIndex: unexpected end of file\n");
        return RESULT_UNEXPECTED;
    }
    ReleaseReference(medium);
    medium = new CSccMediaReader(this);
    if (ResultFailed(result = medium->BeginIndex())) return result;
    RObject<CString> timeCode = first.timeCode.ToString(';');
    if (ResultFailed(result =
                         IProperties::SetProperty(ContainerProperty::TimeCode, timeCode.ObjectPointer())))
        return result;
    indexResult = 0;
    if (ResultFailed(result = SetReady(true))) return result;
    if (ResultFailed(result = medium->AddCaption(first))) return result;
    indexThread = new CThread(&CSccContainerReader::IndexThread);
    result = indexThread->Start(this);
    return result < 0 ? result : 0;
}

void* CSccContainerReader::IndexThread(void* argument) {
    auto* reader = static_cast<CSccContainerReader*>(argument);
    Console::SystemLog(5, "CSccContainerReader::IndexThread: thread started\n");
    const int result = reader->ReadIndex();
    reader->indexResult = result;
    // A failed read ends the medium too, so that its reader is not left
    // waiting, and the caption read before the bad line is not lost.
    if (ResultFailed(result) && ResultSucceeded(reader->medium->AddCaption(SccCaption())))
        reader->medium->AddSample(nullptr);
    reader->SetReady(false);
    Console::SystemLog(5, "CSccContainerReader::IndexThread: thread exiting with result: %d\n", result);
    return CThread::ConvertResultToThreadResult(result);
}

int CSccContainerReader::ReadIndex() {
    while (IsReady()) {
        SccCaption caption;
        int result = ReadCaption(caption);
        if (ResultFailed(result)) return result;
        if (ResultFailed(result = medium->AddCaption(caption))) return result;
        if (!caption.present) return medium->AddSample(nullptr);
    }
    return RESULT_OK;
}

int CSccContainerReader::StopThread() {
    if (indexThread == nullptr) return RESULT_OK;
    SetReady(false);
    const int result = indexThread->Join();
    indexThread->Release();
    indexThread = nullptr;
    return result;
}

int CSccContainerReader::EndIndex() {
    int result = SetReady(false);
    if (ResultFailed(result)) return result;
    result = StopThread();
    return ResultFailed(result) ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
