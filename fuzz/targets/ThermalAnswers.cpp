// Fuzz target: the Thermal driver reading whatever a device answers.

#include "DriverAnswers.h"
#include "FuzzSetup.h"
#include "fiscal/drivers/thermal/ThermalPrinter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    FeedAnswers<TmtThermalPrinter>(Data, Size);
    return 0;
}
