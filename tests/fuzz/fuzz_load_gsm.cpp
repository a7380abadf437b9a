// Any input: no crash, no overrun; a refused file changes nothing, an accepted one changes
// the destination records only, and saving them gives a file that opens again (the same
// records once control characters, which no file holds, have become "?").
#include <algorithm>
#include <string>
#include <string_view>

#include "FileOps.h"
#include "FuzzState.h"
#include "QTMGSM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string_view xml(reinterpret_cast<const char*>(Data), Size);
    const TFuzzState before;
    if (!LoadGsmDestinationsText(xml)) {
        FuzzCheck(TFuzzState{} == before);
        return 0;
    }
    FuzzCheck(std::equal(GsmTxBuffer, GsmTxBuffer + 8, before.Gsm.begin()));
    FuzzCheck(GsmTxLength == before.GsmLength);
    FuzzCheck(GSM_RecordsFit(GSM_ReadRecords()));
    FuzzCheck(LoadGsmDestinationsText(GsmDestinationsFileText()));
    const TGsmRecords recs = GSM_ReadRecords();
    FuzzCheck(LoadGsmDestinationsText(GsmDestinationsFileText()));
    FuzzCheck(GSM_ReadRecords() == recs);
    return 0;
}
