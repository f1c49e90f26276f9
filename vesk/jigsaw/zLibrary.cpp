#include "zLibrary.h"

#include "zLibrary_dlopen.h"

zLibrary::~zLibrary() = default;

zLibrary* zLibrary::Factory() {
    return new zLibrary_dlopen();
}
