#pragma once
// A settings store that cannot be written, not even by root: the folder that should hold the
// settings file is a regular file. Put back as an empty folder when the object goes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

class TUnwritableSettings {
public:
    TUnwritableSettings()
    {
        QSettings settings(QStringLiteral("Korvenal"), QStringLiteral("Tessvan"));
        File = settings.fileName();
        Folder = QFileInfo(File).absolutePath();
        QDir(Folder).removeRecursively();
        QFile blocker(Folder);
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly)) << Folder.toStdString();
    }
    ~TUnwritableSettings()
    {
        QFile::remove(Folder);
        QDir().mkpath(Folder);
    }
    TUnwritableSettings(const TUnwritableSettings&) = delete;
    TUnwritableSettings& operator=(const TUnwritableSettings&) = delete;

    QString File;   // where the settings file should be
    QString Folder; // now a regular file
};
