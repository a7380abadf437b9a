#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// Frame form shared by every block in both directions.
inline constexpr uint8_t FrameStart = 0x7E;
inline constexpr uint8_t fkRead = 0x52;  // "R"
inline constexpr uint8_t fkWrite = 0x57; // "W"
inline constexpr uint8_t fkData = 0x44;  // "D"

inline constexpr uint8_t blkConfig = 1;
inline constexpr uint8_t blkGsmDestinations = 2;
inline constexpr uint8_t blkGprs = 3;
inline constexpr uint8_t blkSms = 4;

// Positions inside a frame.
inline constexpr int frmStart = 0;
inline constexpr int frmLength = 1;
inline constexpr int frmKind = 2;
inline constexpr int frmBlock = 3;    // model code in a configuration reply
inline constexpr int frmVersion = 4;  // configuration reply only
inline constexpr int frmHeaderSize = 4;
inline constexpr int ReadRequestSize = 10;

struct TDevices {
    int32_t Code;
    std::string_view Name;
    std::string_view Description;
};

inline constexpr std::array<TDevices, 7> DeviceList = {{
    {0, "Кирн-ЗТ-4М", " Прибор 8 шлейфов"},
    {1, "Кирн-ЗТ-4Б", " ППК 8 шлейфов автономный, версия >= 3"},
    {2, "Кирн-ЗТ-4Н", " ППК 8 шлейфов сетевой"},
    {3, "Кирн-ЗТ-Ц", "  Концентратор сети"},
    {4, "Кирн-ЗТ-4Н", " ППК 8 шлейфов сетевой с двухпороговым шлейфом"},
    {5, "Кирн-ЗТ-3", " ППК 5 шлейфов"},
    {6, "Кирн-ЗК-1", " Коммуникатор пожарный ЗК-1"},
}};

// Transmission kinds of the 8-loop models, index = prmDevTX.
inline constexpr std::array<std::string_view, 4> TxTypeNames = {
    "Отключено", "LX-710(720)VT", "GSM-KELO", "RS-485"};
