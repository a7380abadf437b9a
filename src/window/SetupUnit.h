#pragma once
// Per-user settings and the small list functions shared by the main window and the GSM windows.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QComboBox;

// Settings live under QSettings("Korvenal", "Tessvan") as string values.
// Returns the stored text of Name; a missing or empty value is first stored as Default, and Default is returned.
QString ReadSetting(const QString& Name, const QString& Default);
// Stores Value as the string value Name. False when the settings store reports an error.
bool WriteSetting(const QString& Name, const QString& Value);
// When set, told the store's file and the system's text each time a value (also a default that
// ReadSetting stores) could not be stored.
extern std::function<void(const QString& SystemText)> SettingsFailureHook;

// Position (from 0) of the first element equal to S (case-sensitive); -1 when none.
int IndexOfStr(const QStringList& Items, const QString& S);
// Removes all items of Box and adds Items in order; runs no change handler and leaves no item selected.
void FillComboBox(QComboBox* Box, const QStringList& Items);
// Position of the first CR LF-ended line of Text equal to S, else the number of CR LF-ended lines; 0 when S is empty.
int IndexOfLine(const QString& S, const QString& Text);

// Number of loop types (codes 0..8).
inline constexpr int ShlfTypeCount = 9;
// The nine loop-type texts in code order ("Отключен" .. "Пожарн.2-х порог.").
QStringList ShlfTypeList();
// Refills a loop-type box with the types of Variant 0..3 (text and image of each type, no item data);
// runs no change handler and leaves no item selected. Any other variant leaves Box unchanged.
void FillShlfTypes(QComboBox* Box, uint8_t Variant);
// Code of the loop-type text equal to Caption, ignoring letter case; -1 when none matches.
int ShlfTypeOf(const QString& Caption);
// Default event byte (row of CIDTable) of a loop type; 222 for an unknown type.
uint8_t DefShlfCID(uint8_t Type);
