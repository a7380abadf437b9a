#pragma once
// The About box, built for each showing from the program's version block.
#include <QByteArray>
#include <memory>

class QDialog;

// Builds the About box from Block; nullptr when the block is empty or has no translation table.
// The caller shows it; destroying it releases all its controls.
std::unique_ptr<QDialog> CreateAboutBox(const QByteArray& Block);
// Shows the About box of the program's own block modally; returns once it is closed. Nothing when there is no block.
void ShowAbout();
