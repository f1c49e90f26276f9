#include "Media/Y4m/CY4mWriter.h"

#include "CBinaryWriter.h"
#include "CList.h"
#include "Media/Y4m/CY4mFrame.h"
#include "Media/Y4m/CY4mParameter.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CY4mWriter::CY4mWriter() : parameters(new CList<CY4mParameter>()) {}

CY4mWriter::~CY4mWriter() {
    parameters->Release();
}

int CY4mWriter::AddParameter(CY4mParameter* parameter) {
    parameters->Add(parameter);
    return 0;
}

int CY4mWriter::WriteHeader(CStream* stream) {
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::LittleEndian));
    static constexpr unsigned char kMagic[] = {'Y', 'U', 'V', '4', 'M', 'P', 'E', 'G', '2'};
    int result = writer->WriteBytes(kMagic, sizeof kMagic);
    if (result < 0) return result;
    for (int i = 0; i < parameters->GetCount(); i++) {
        RObject<CY4mParameter> parameter(parameters->Get(i));
        if (parameter == nullptr) continue;
        if ((result = writer->WriteByte(' ')) < 0) return result;
        if ((result = parameter->Write(writer)) < 0) return result;
    }
    result = writer->WriteByte('\n');
    return result < 0 ? result : 0;
}

int CY4mWriter::WriteFrame(CStream* stream, CY4mFrame* frame) {
    if (frame == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::LittleEndian));
    return frame->Write(writer);
}

} // namespace Orvelle::Kiv
