#pragma once
// Reading and writing the texts of a string grid's cells; a cell never written reads empty.
#include <QString>
#include <QTableWidget>

inline QString Cell(const QTableWidget* Grid, int Row, int Col)
{
    const QTableWidgetItem* it = Grid->item(Row, Col);
    return it ? it->text() : QString();
}

inline void SetCell(QTableWidget* Grid, int Row, int Col, const QString& Text)
{
    QTableWidgetItem* it = Grid->item(Row, Col);
    if (!it) {
        it = new QTableWidgetItem;
        Grid->setItem(Row, Col, it);
    }
    it->setText(Text);
}
