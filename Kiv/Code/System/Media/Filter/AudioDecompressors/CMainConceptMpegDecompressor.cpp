#include "Media/Filter/AudioDecompressors/CMainConceptMpegDecompressor.h"

#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioDecompressors/AudioFormatLists.h"
#include "RObject.h"
#include "codecs/mcStream.h"

#include <new>

namespace Orvelle::Kiv {

CMainConceptLayer2DecoderApi::CMainConceptLayer2DecoderApi(mcStream* stream)
    : CObject(0), stream(stream), output(new mcAudioOutput) {
    mcAuxInfo(stream, 0, mcAuxInitialise, nullptr, 0);
}

CMainConceptLayer2DecoderApi* CMainConceptLayer2DecoderApi::Create() {
    mcStream* stream = mcOpenMpegAudioStream();
    if (stream == nullptr) return nullptr;
    auto* binding = NewFilterObject<CMainConceptLayer2DecoderApi>(stream);
    if (binding == nullptr) {
        mcDone(stream, 0);
        mcFree(stream);
    }
    return binding;
}

CMainConceptLayer2DecoderApi::~CMainConceptLayer2DecoderApi() {
    mcDone(stream, 0);
    mcFree(stream);
    delete output;
}

int CMainConceptLayer2DecoderApi::InitParser(const unsigned char* bytes, size_t length) {
    mcAuxInfo(stream, 0, mcAuxParseHeader, nullptr, 0);
    if (mcCopyBytes(stream, bytes, length) == 0) return RESULT_FORMAT_ERROR;
    void* info = nullptr;
    if (mcAuxInfo(stream, 0, mcAuxCheckSettings, nullptr, 0) != 0 ||
        mcAuxInfo(stream, 0, mcAuxFrameInfo, &info, sizeof info) != 0)
        return RESULT_FORMAT_ERROR;
    frameInfo = info;
    return int(mcAuxInfo(stream, 0, mcAuxStart, output, sizeof(mcAudioOutput)));
}

int CMainConceptLayer2DecoderApi::InitializeOutputFrameBuffer(unsigned char* buffer) {
    output->buffer = buffer;
    return RESULT_OK;
}

size_t CMainConceptLayer2DecoderApi::CopyBytes(const unsigned char* bytes, size_t count, size_t& size) {
    output->size = size;
    const size_t consumed = mcCopyBytes(stream, bytes, count);
    size = size_t(output->size);
    return consumed;
}

int CMainConceptLayer2DecoderApi::GetSamplesInFrame() const {
    return frameInfo != nullptr ? static_cast<const mcAudioFrameInfo*>(frameInfo)->samplesPerFrame : 0;
}

int CMainConceptLayer2DecoderApi::GetChannels() const {
    return frameInfo != nullptr ? static_cast<const mcAudioFrameInfo*>(frameInfo)->channels : 0;
}

unsigned CMainConceptLayer2DecoderApi::AuxInfo(unsigned offset, unsigned id, void* data, size_t size) {
    return mcAuxInfo(stream, offset, id, data, size);
}

CMainConceptMpegDecompressor::~CMainConceptMpegDecompressor() {
    CoreEnd();
}

CValueList<unsigned int>* CMainConceptMpegDecompressor::GetInputFormats() const {
    return ListOf({FourCharCode("mpga")});
}

CValueList<unsigned int>* CMainConceptMpegDecompressor::GetOutputFormats() const {
    return ListOf({FourCharCode("sowt")});
}

int CMainConceptMpegDecompressor::CreateOutputProperties(unsigned int format, CAudioProperties*& out) const {
    int result = CAudioDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    result = out->SetProperty("net.orvelle.audio.priming", int32_t(240));
    if (result < 0) return result;
    out->RemoveProperty("mpga.layer");
    return RESULT_OK;
}

int CMainConceptMpegDecompressor::CoreBegin() {
    CoreEnd();
    binding = CMainConceptLayer2DecoderApi::Create();
    return binding != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

int CMainConceptMpegDecompressor::CoreEnd() {
    ReleaseReference(binding);
    binding = nullptr;
    ReleaseReference(workingSample);
    workingSample = nullptr;
    ReleaseReference(workingArray);
    workingArray = nullptr;
    return RESULT_OK;
}

int CMainConceptMpegDecompressor::MakeWorkingSample() {
    ReleaseReference(workingSample);
    workingSample = nullptr;
    ReleaseReference(workingArray);
    workingArray = nullptr;
    const int frames = binding->GetSamplesInFrame();
    if (frames <= 0 || binding->GetChannels() <= 0) return RESULT_FORMAT_ERROR;
    int result = GetOutputSample(frames, 1, workingSample);
    if (result < 0) return result;
    const int64_t length = int64_t(frames) * binding->GetChannels() * 2;
    if (length > 0x7FFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    workingArray = NewFilterObject<CByteArray>(int(length));
    if (workingArray == nullptr || workingArray->GetData() == nullptr) return RESULT_OUT_OF_MEMORY;
    return binding->InitializeOutputFrameBuffer(workingArray->GetData());
}

int CMainConceptMpegDecompressor::TakeWorkingSample(CAudioSample*& out) {
    out = nullptr;
    if (workingSample == nullptr || workingArray == nullptr) return RESULT_UNEXPECTED;
    RObject<CBufferDataReference> reference(NewFilterObject<CBufferDataReference>(workingArray));
    if (reference == nullptr) return RESULT_OUT_OF_MEMORY;
    const int result = workingSample->SetDataReference(reference.ObjectPointer());
    if (result < 0) return result;
    out = workingSample;
    workingSample = nullptr;
    return MakeWorkingSample();
}

int CMainConceptMpegDecompressor::Decompress(CAudioSample* input, CAudioSample*& output, int& state) {
    ReleaseReference(output);
    output = nullptr;
    state = 0;
    if (input == nullptr) return RESULT_OK;
    if (binding == nullptr) return RESULT_UNEXPECTED;
    if (!input->HasDataReference()) {
        if (input->GetDuration() > 0) return GetSilentOutputSample(input->GetDuration(), output);
        return RESULT_OK;
    }
    RObject<CLockedDataReference> locked(input->GetLockedDataReference());
    const unsigned char* bytes = locked->GetData();
    const size_t length = locked->GetLength() > 0 ? size_t(locked->GetLength()) : 0;
    if (bytes == nullptr || length == 0) return RESULT_OK;
    int64_t time = input->GetTime();
    const int hint = input->GetHint();
    int result = RESULT_OK;
    if (workingArray == nullptr) {
        binding->InitParser(bytes, length); // a refusal shows as no frame below
        result = MakeWorkingSample();
        if (result < 0) return result;
    }
    size_t at = 0;
    while (at < length) {
        size_t size = size_t(workingArray->GetLength());
        const size_t consumed = binding->CopyBytes(bytes + at, length - at, size);
        at += consumed > 0 ? consumed : length - at;
        if (output == nullptr && (binding->AuxInfo(0, mcAuxParseState, nullptr, 0) & mcStateFrameReady)) {
            result = TakeWorkingSample(output);
            if (output != nullptr) {
                output->SetTime(time);
                output->SetHint(hint);
                time += output->GetDuration();
            }
            if (result < 0) return result;
        }
    }
    if (output == nullptr) {
        result = TakeWorkingSample(output);
        if (output != nullptr) {
            output->SetTime(time);
            output->SetHint(hint);
        }
    }
    return result < 0 ? result : RESULT_OK;
}

namespace {
const bool mainConceptMpegAdded =
    ComponentCatalogue::AddClass<CAudioDecompressor, CMainConceptMpegDecompressor>(
        ComponentKind::AudioDecompressor);
}

} // namespace Orvelle::Kiv
