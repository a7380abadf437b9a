#pragma once
// The Contact-ID event table and the event picker of the loop pages.
#include "ContentsLengthBox.h"

#include <QString>
#include <array>
#include <cstdint>

// One Contact-ID event.
struct TCIDTable {
    const char* Name;  // UTF-8, upper case, at most 12 characters; two names end with a blank
    int32_t Code;      // Contact ID event code, 100..654
    uint8_t CIDByte;   // event byte stored per loop: the row number 1..225
    uint8_t Flag;      // 1: offered only in the fire communicator's boxes
};

inline constexpr int CIDTableSize = 225;
// Rows 1..225; row r is CIDTable[r - 1].
extern const std::array<TCIDTable, CIDTableSize> CIDTable;

// Entry text of a row: Name + " - " + Code.
QString CIDEntryText(const TCIDTable& Row);

// Drop-down list of events; the main window keeps the loop number in the dynamic property "Tag".
class TComboboxEvent : public TContentsLengthBox {
    Q_OBJECT
public:
    explicit TComboboxEvent(QWidget* Parent = nullptr);
    // Drops text, selection and items, then lists the rows with Flag 0 (178), or all 225 with All,
    // from one read-only list shared by every box of that kind. Runs no change handler; ends with no
    // item selected.
    void FillItems(bool All);
    // 0 when no item is selected; else the event byte of the first row whose entry text equals Text, or 0.
    uint8_t GetCIDByte(const QString& Text) const;
    // Selects the entry of event byte B (none when the box does not list it); B of 0 or above 225 changes
    // nothing. Runs no change handler.
    void SetCIDByte(uint8_t B);
};
