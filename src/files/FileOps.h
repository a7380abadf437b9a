#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "XmlReader.h"
#include "XmlWriter.h"

// Configuration files ("*.cf8") and GSM-destination files.

inline constexpr uint8_t cfgLoadFailed = 255; // LoadDeviceFile: the file was not loaded
inline constexpr int cfgFileID = 8;          // the root's FileID, the only one accepted

// Saves the configuration of CurrentDevice, with its GSM part while a GSM communicator is in
// use; the GSM blocks must be current. Throws std::system_error when the file cannot be written.
void SaveDeviceFile(const std::filesystem::path& FileName);
// Opens a configuration file: the file's model becomes CurrentDevice, with its defaults and then
// the file's values. The model code 1..6, or cfgLoadFailed with nothing changed. LeftOut, when
// given, receives how many of the file's destinations did not fit block 2 and were left out.
uint8_t LoadDeviceFile(const std::filesystem::path& FileName, int* LeftOut = nullptr);

// The GSM settings as they stand in the GSM blocks and the GPRS texts, as a compact CFG element.
std::unique_ptr<TXmlElement> BuildCfgNode();
// Loads the GSM settings from the first CFG below Node. False, with nothing changed, when there is
// no CFG, or an SMS phone cannot be decoded. LeftOut: as for LoadDeviceFile.
bool ReadCfgNode(const TXmlNode* Node, int* LeftOut = nullptr);
void WriteCidDestinationsNode(TXmlElement& Parent);
void WriteSmsListNode(TXmlElement& Parent);

// 8 bytes as 16 upper-case hexadecimal digits.
std::string BytesToHex(std::span<const uint8_t, 8> Bytes);
// 16 hexadecimal digits (either case; a last single digit counts alone, more are ignored) into
// Dest. False, Dest untouched, when a pair is empty or holds a non-digit.
bool HexToBytes(std::string_view Text, std::span<uint8_t, 8> Dest);

// Saves the five destinations of GsmTxBuffer. Throws std::system_error when the file cannot be written.
void SaveGsmDestinationsFile(const std::filesystem::path& FileName);
// Replaces the five destination records with those of a GSM-destination or configuration file;
// false, with nothing changed, when the file holds none. LeftOut: as for LoadDeviceFile.
bool LoadGsmDestinationsFile(const std::filesystem::path& FileName, int* LeftOut = nullptr);

// The same on documents in memory (what the save functions write, what the load functions read).
std::string DeviceFileText();
uint8_t LoadDeviceText(std::string_view Xml, int* LeftOut = nullptr);
std::string GsmDestinationsFileText();
bool LoadGsmDestinationsText(std::string_view Xml, int* LeftOut = nullptr);
