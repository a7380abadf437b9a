// Any input: no crash, no overrun, a failed load changes nothing, and a loaded file saved
// again opens again. Saving drops what a file cannot hold (control characters, an SMS switch
// without entries), so the saved file is a fixed point from the second save on.
#include <string>
#include <string_view>

#include "FileOps.h"
#include "FuzzState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (!CurrentDevice)
        CurrentDevice = CreateDevice(devCNC1);
    const std::string_view xml(reinterpret_cast<const char*>(Data), Size);
    const TFuzzState before;
    const uint8_t code = LoadDeviceText(xml);
    if (code == cfgLoadFailed) {
        FuzzCheck(TFuzzState{} == before);
        return 0;
    }
    FuzzCheck(code >= 1 && code <= 6 && CurrentDevice->DevType == code);
    FuzzCheck(LoadDeviceText(DeviceFileText()) == code);
    const std::string saved = DeviceFileText();
    FuzzCheck(LoadDeviceText(saved) == code);
    FuzzCheck(DeviceFileText() == saved);
    return 0;
}
