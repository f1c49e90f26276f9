// The one-class registration functions of the classes that do not define
// theirs beside the class.
#include "Media/Avi/CAviContainerReader.h"
#include "Media/Container/CAiffContainerReader.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Container/CDvContainerReader.h"
#include "Media/Container/CImageContainerReader.h"
#include "Media/Container/CLxfContainerReader.h"
#include "Media/Container/CPetaSiteContainerReader.h"
#include "Media/Container/CWav64ContainerReader.h"
#include "Media/Container/CWavContainerReader.h"
#include "Media/Container/CYuvContainerReader.h"
#include "Media/Flv/FlvContainerReader.h"
#include "Media/Flv/FlvContainerWriter.h"
#include "Media/Mpeg1/CMpeg1SystemContainerReader.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMovContainerWriter.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerWriter.h"
#include "Media/Y4m/CY4mContainerReader.h"
#include "Media/Y4m/CY4mContainerWriter.h"

namespace Orvelle::Kiv {

int ContainerReaderInventory::AddAiffContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CAiffContainerReader>(name);
}

int ContainerReaderInventory::AddAviContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CAviContainerReader>(name);
}

int ContainerReaderInventory::AddDvContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CDvContainerReader>(name);
}

int ContainerReaderInventory::AddFlvContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CFlvContainerReader>(name);
}

int ContainerReaderInventory::AddImageContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CImageContainerReader>(name);
}

int ContainerReaderInventory::AddLxfContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CLxfContainerReader>(name);
}

int ContainerReaderInventory::AddMovContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMovContainerReader>(name);
}

int ContainerReaderInventory::AddMpeg1SystemContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpeg1SystemContainerReader>(name);
}

int ContainerReaderInventory::AddMpeg2ProgramContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpeg2ProgramContainerReader>(name);
}

int ContainerReaderInventory::AddMpeg2TransportContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpeg2TransportContainerReader>(name);
}

int ContainerReaderInventory::AddMpeg4ContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpeg4ContainerReader>(name);
}

int ContainerReaderInventory::AddPetaSiteContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CPetaSiteContainerReader>(name);
}

int ContainerReaderInventory::AddWav64ContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CWav64ContainerReader>(name);
}

int ContainerReaderInventory::AddWavContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CWavContainerReader>(name);
}

int ContainerReaderInventory::AddY4mContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CY4mContainerReader>(name);
}

int ContainerReaderInventory::AddYuvContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CYuvContainerReader>(name);
}

int ContainerWriterInventory::AddFlvContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CFlvContainerWriter>(name);
}

int ContainerWriterInventory::AddMovContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMovContainerWriter>(name);
}

int ContainerWriterInventory::AddMpeg4ContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMpeg4ContainerWriter>(name);
}

int ContainerWriterInventory::AddY4mContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CY4mContainerWriter>(name);
}

} // namespace Orvelle::Kiv
