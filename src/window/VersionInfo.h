#pragma once
// Version block of the program, generated at build time, and the three look-ups that read it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

// Builds a version block: a translation entry (Language, CodePage; none when HasTranslation is false)
// and string values under "StringFileInfo\<key>\<name>", key being the 8 hex digits of the translation.
QByteArray MakeVersionBlock(bool HasTranslation, uint16_t Language, uint16_t CodePage,
                            const std::vector<std::pair<QString, QString>>& Strings);
// The program's own block: Russian (0x0419), code page 1251, ProductName, FileVersion, CompanyName, ProductVersion.
QByteArray OwnVersionBlock();

// Size of the version block of FileName: the program's own executable has one, every other file 0.
uint32_t GetFileVersionInfoSize(const QString& FileName);
// Copies the block of FileName into Data (Size bytes at most); false when the file has no block.
bool GetFileVersionInfo(const QString& FileName, uint32_t Size, void* Data);
// Finds SubBlock ("\VarFileInfo\Translation" or "StringFileInfo\<key>\<name>", case-insensitive) in the
// block Data of Size bytes. Value points into Data: the translation table (language word, code-page word per
// entry; Len its bytes) or a zero-ended UTF-8 text (Len its characters counting the closing zero).
// False (Len 0) when the value is missing.
bool VerQueryValue(const void* Data, uint32_t Size, const QString& SubBlock, const void*& Value, uint32_t& Len);
