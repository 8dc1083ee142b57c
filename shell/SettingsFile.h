#pragma once

#include "colour/TraceColour.h"
#include "picture/PictureResolution.h"

#include <QList>

#include <QString>

// The output settings kept between starts of the program.
struct Settings
{
    QString xres = QString::number(defaultDotsPerInch);
    QString yres = QString::number(defaultDotsPerInch);
    QString mil = QStringLiteral("2");
    qint32 layer = 0;
    double tolerance = 0;          // the last colour tolerance, 0 to 100
    QList<TraceColour> background; // colours that are not copper
    qint64 despeckle = 0;          // specks and pinholes of at most so many pixels go
};

// "set.ini", section "CONFIG": other sections, keys and comments stay. A file that is not text
// minIni can read (UTF-16, NUL bytes) is never written over.
class SettingsFile
{
public:
    explicit SettingsFile(QString path);
    // pathIn() the executable's folder and the user's configuration folder (~/.config/ostrel).
    static QString defaultPath();
    // <programFolder>/set.ini when that folder, or a set.ini in it, can be written and it is not
    // under /usr: portable use, and where the settings always were. Otherwise
    // <configFolder>/set.ini, as for an installed program; the folder is made when it is missing.
    static QString pathIn(const QString &programFolder, const QString &configFolder);

    const QString &path() const { return m_path; }
    // Never fails: missing or bad items take their defaults, an unreadable file gives all.
    Settings load() const;
    // Throws OstrelError: "Unable to write to <path>", "Unable to write <KEY> to <path>: the
    // value is too long (N characters)", or "Settings not saved: <path> cannot be read as a
    // settings file (<why>); it was left as it is".
    void save(const Settings &settings) const;

private:
    QString m_path;
};
