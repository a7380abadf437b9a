/*
 * Builds a small version block for the running program and looks up values in it, in three steps:
 * ask for the size, fill a buffer of that size, query the buffer by path. The block is generated
 * afresh from compiled-in strings on each request, and files other than the program's own
 * executable have no version information. MakeVersionBlock writes the records and VerQueryValue
 * walks them, so both must agree on the layout. Query results point into the caller's buffer and
 * are valid only as long as it is.
 */
#include "VersionInfo.h"

#include "VersionStrings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace {

// Layout: "QVB1", then records of (path length u16, path UTF-8, value length u32, value bytes), little-endian.
constexpr char Magic[] = {'Q', 'V', 'B', '1'};
constexpr uint16_t LangRussian = 0x0419;
constexpr uint16_t CodePage1251 = 0x04E3;
const QString TranslationPath = QStringLiteral("VarFileInfo\\Translation");

void PutU16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void PutU32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void PutRecord(QByteArray& out, const QString& path, const QByteArray& value)
{
    // Converted before measuring, because the length field counts UTF-8 bytes, not characters. It
    // has 16 bits, so a path may take at most 65535 bytes.
    const QByteArray p = path.toUtf8();
    PutU16(out, uint16_t(p.size()));
    out.append(p);
    PutU32(out, uint32_t(value.size()));
    out.append(value);
}

uint32_t GetU(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

QString Normalised(const QString& path)
{
    QString s = path;
    // Stored paths have no leading backslash, whereas a query may start with one:
    // "\VarFileInfo\Translation" finds the same record.
    while (s.startsWith(QLatin1Char('\\')))
        s.remove(0, 1);
    return s;
}

} // namespace

QByteArray MakeVersionBlock(bool HasTranslation, uint16_t Language, uint16_t CodePage,
                            const std::vector<std::pair<QString, QString>>& Strings)
{
    QByteArray out(Magic, sizeof Magic);
    if (HasTranslation) {
        QByteArray table;
        PutU16(table, Language);
        PutU16(table, CodePage);
        PutRecord(out, TranslationPath, table);
    }
    // Language and code page form eight hex digits: 0x0419 and 0x04E3 give "041904E3". The key is
    // used in the string paths even if no translation record is written.
    const QString key = QStringLiteral("%1").arg((uint32_t(Language) << 16) | CodePage, 8, 16, QLatin1Char('0')).toUpper();
    for (const auto& [name, value] : Strings) {
        QByteArray text = value.toUtf8();
        text.append('\0');
        PutRecord(out, QStringLiteral("StringFileInfo\\") + key + QLatin1Char('\\') + name, text);
    }
    return out;
}

QByteArray OwnVersionBlock()
{
    const QString version = QStringLiteral(QUILLMAR_FILE_VERSION);
    return MakeVersionBlock(true, LangRussian, CodePage1251,
                            {{QStringLiteral("CompanyName"), QStringLiteral(QUILLMAR_COMPANY_NAME)},
                             {QStringLiteral("FileVersion"), version},
                             {QStringLiteral("ProductName"), QStringLiteral(QUILLMAR_PRODUCT_NAME)},
                             {QStringLiteral("ProductVersion"), version}});
}

static bool IsOwnExecutable(const QString& FileName)
{
    if (FileName.isEmpty())
        return false;
    // Canonical paths resolve links and relative parts, so different spellings of the program's
    // path match. A file that does not exist yields an empty path and does not match.
    return QFileInfo(FileName).canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

uint32_t GetFileVersionInfoSize(const QString& FileName)
{
    return IsOwnExecutable(FileName) ? uint32_t(OwnVersionBlock().size()) : 0;
}

bool GetFileVersionInfo(const QString& FileName, uint32_t Size, void* Data)
{
    if (!IsOwnExecutable(FileName) || Data == nullptr)
        return false;
    const QByteArray block = OwnVersionBlock();
    // Copies no more than the caller's buffer holds. A short buffer still gives true but holds a
    // cut-off block.
    std::memcpy(Data, block.constData(), std::min<size_t>(Size, size_t(block.size())));
    return true;
}

bool VerQueryValue(const void* Data, uint32_t Size, const QString& SubBlock, const void*& Value, uint32_t& Len)
{
    Value = nullptr;
    Len = 0;
    const auto* p = static_cast<const unsigned char*>(Data);
    if (p == nullptr || Size < sizeof Magic || std::memcmp(p, Magic, sizeof Magic) != 0)
        return false;
    const QString wanted = Normalised(SubBlock);
    const bool translation = wanted.compare(TranslationPath, Qt::CaseInsensitive) == 0;
    uint32_t pos = sizeof Magic;
    // pos never passes Size, because each step is checked against the bytes left; the unsigned
    // subtraction therefore cannot wrap, and a huge valueLen cannot overflow a sum. A record that
    // is cut off ends the search with false.
    while (Size - pos >= 2) {
        const uint32_t pathLen = GetU(p + pos, 2);
        pos += 2;
        if (Size - pos < pathLen + 4)
            return false;
        const QString path = QString::fromUtf8(reinterpret_cast<const char*>(p + pos), pathLen);
        pos += pathLen;
        const uint32_t valueLen = GetU(p + pos, 4);
        pos += 4;
        if (Size - pos < valueLen)
            return false;
        if (path.compare(wanted, Qt::CaseInsensitive) == 0) {
            const auto* value = p + pos;
            if (translation) {
                Value = value;
                // For the translation Len is in bytes, 4 for one language and code page pair.
                Len = valueLen;
                return true;
            }
            // A string record ends with its zero; without one it is not a text.
            if (valueLen == 0 || value[valueLen - 1] != 0)
                return false;
            Value = value;
            // For a string Len counts UTF-16 units plus the closing zero, not bytes: five Cyrillic
            // letters take 11 bytes here but give 6. The bytes at Value remain UTF-8.
            Len = uint32_t(QString::fromUtf8(reinterpret_cast<const char*>(value), valueLen - 1).size()) + 1;
            return true;
        }
        pos += valueLen;
    }
    return false;
}
