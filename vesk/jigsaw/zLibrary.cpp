#include "zLibrary.h"

#include "zLibrary_macho.h"

zLibrary::~zLibrary() = default;

zLibrary* zLibrary::Factory() {
    return new zLibrary_macho();
}
