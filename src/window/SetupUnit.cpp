/*
 * Reads and writes the program's text settings through QSettings and fills the combo boxes that
 * list loop types. Reads and writes share one path: Store pushes the value out at once and, when
 * the store refuses it, hands SettingsFailureHook a text that FailureReason works out by probing
 * the file. A read can therefore write too, because a missing or empty value is replaced by its
 * default. The loop-type functions work from fixed tables indexed by type code, so the order of
 * the captions, the variants and the default events must stay in step.
 */
#include "SetupUnit.h"

#include "LoopTypeImages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QSignalBlocker>
#include <array>

namespace {

QSettings ProgramSettings()
{
    return QSettings(QStringLiteral("Korvenal"), QStringLiteral("Tessvan"));
}

// Types listed by each variant of a loop-type box, in order.
struct TShlfVariant {
    // Only the first Count entries of Types are meant; the rest are zero-filled, and 0 is itself a
    // valid type code.
    int Count;
    std::array<uint8_t, ShlfTypeCount> Types;
};
constexpr std::array<TShlfVariant, 4> ShlfVariants = {{
    {8, {0, 1, 2, 3, 4, 5, 6, 7}},
    {7, {0, 1, 2, 3, 4, 5, 7}},
    {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {5, {0, 1, 2, 3, 4}},
}};

// Default event byte per loop type, rows of CIDTable.
constexpr std::array<uint8_t, ShlfTypeCount> DefaultEvents = {1, 16, 15, 4, 37, 20, 21, 23, 4};
constexpr uint8_t ReservedEvent = 222;

} // namespace

std::function<void(const QString& SystemText)> SettingsFailureHook;

namespace {

// QSettings tells only that it failed; the system's reason comes from trying the file the same way.
QString FailureReason(const QSettings& Settings)
{
    const QString name = Settings.fileName();
    QFile file(name);
    // Remembered before the probe, because opening for writing creates a missing file, which must
    // then be removed again. Append mode keeps the contents of an existing one.
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    file.close();
    if (!existed)
        file.remove();
    // QSaveFile writes through a temporary file in the same folder, so this can fail even where
    // the settings file itself opens for writing.
    QSaveFile replacement(name);
    if (!replacement.open(QIODevice::WriteOnly))
        return replacement.errorString();
    replacement.cancelWriting();
    return Settings.status() == QSettings::FormatError ? QStringLiteral("неверный формат файла настроек")
                                                       : QStringLiteral("нет доступа к файлу настроек");
}

QString FailureText(const QSettings& Settings)
{
    return QDir::toNativeSeparators(Settings.fileName()) + QStringLiteral(": ") + FailureReason(Settings);
}

// Writes the value through and reports a store that refused it.
bool Store(QSettings& Settings, const QString& Name, const QString& Value)
{
    Settings.setValue(Name, Value);
    // setValue only changes the value in memory; without sync the status would not yet tell
    // whether the file took it.
    Settings.sync();
    if (Settings.status() == QSettings::NoError)
        return true;
    if (SettingsFailureHook)
        SettingsFailureHook(FailureText(Settings));
    return false;
}

// The INI store reads a value with commas as a list of texts; its text is the list as written.
QString SettingText(const QVariant& Value)
{
    const int type = Value.metaType().id();
    if (type == QMetaType::QStringList || type == QMetaType::QVariantList)
        return Value.toStringList().join(QStringLiteral(", "));
    return Value.toString();
}

} // namespace

QString ReadSetting(const QString& Name, const QString& Default)
{
    QSettings settings = ProgramSettings();
    const QString value = SettingText(settings.value(Name));
    if (!value.isEmpty())
        return value;
    // The result is ignored on purpose of the return value: the caller gets Default even when it
    // could not be stored.
    Store(settings, Name, Default);
    return Default;
}

bool WriteSetting(const QString& Name, const QString& Value)
{
    QSettings settings = ProgramSettings();
    return Store(settings, Name, Value);
}

int IndexOfStr(const QStringList& Items, const QString& S)
{
    return Items.indexOf(S);
}

void FillComboBox(QComboBox* Box, const QStringList& Items)
{
    const QSignalBlocker blocker(Box);
    Box->clear();
    Box->addItems(Items);
    // Adding items to an empty box selects the first one, so the selection is cleared last, while
    // signals are still blocked.
    Box->setCurrentIndex(-1);
}

int IndexOfLine(const QString& S, const QString& Text)
{
    if (S.isEmpty())
        return 0;
    const QString crlf = QStringLiteral("\r\n");
    int count = 0;
    qsizetype from = 0;
    // Only pieces ended by CR LF are compared. With Text "A\r\nB\r\nC", "B" gives 1, while "C"
    // gives 2 because the loop ends with the count of ended lines.
    for (qsizetype end = Text.indexOf(crlf, from); end >= 0; end = Text.indexOf(crlf, from)) {
        if (QStringView(Text).mid(from, end - from) == S)
            return count;
        ++count;
        from = end + crlf.size();
    }
    return count;
}

QStringList ShlfTypeList()
{
    return {
        QStringLiteral("Отключен"),
        QStringLiteral("Тревожный"),
        QStringLiteral("Тихий тревожный"),
        QStringLiteral("Пожарный"),
        QStringLiteral("Технологический"),
        QStringLiteral("Охранный"),
        QStringLiteral("Внутренний"),
        QStringLiteral("Дверной"),
        QStringLiteral("Пожарн.2-х порог."),
    };
}

void FillShlfTypes(QComboBox* Box, uint8_t Variant)
{
    if (Variant >= ShlfVariants.size())
        return;
    const QStringList texts = ShlfTypeList();
    const TShlfVariant& variant = ShlfVariants[Variant];
    const QSignalBlocker blocker(Box);
    Box->clear();
    for (int i = 0; i < variant.Count; ++i) {
        // Position and code can differ: in variant 1 position 6 holds type 7. In variants 0, 2 and
        // 3 they are equal.
        const int type = variant.Types[i];
        Box->addItem(ShlfTypeIcon(type), texts[type]);
    }
    Box->setCurrentIndex(-1);
}

int ShlfTypeOf(const QString& Caption)
{
    const QStringList texts = ShlfTypeList();
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i].compare(Caption, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

uint8_t DefShlfCID(uint8_t Type)
{
    return Type < DefaultEvents.size() ? DefaultEvents[Type] : ReservedEvent;
}
