#include "AzureDestinationGlass.h"

#include "ePatois.h"

AzureDestinationGlass::AzureDestinationGlass(ePurse& purse) : RTMPDestinationGlass(purse, false) {
    initialize();
}

const char* AzureDestinationGlass::DestinationName() {
    return ePatois::Lookup("p_output_azure_name");
}

bool AzureDestinationGlass::SupportsSettings(const moOutputAccessor& output, int) {
    return RTMPDestinationGlass::SupportsSettings(output, kModeBranded);
}
