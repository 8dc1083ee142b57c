#pragma once

#include <QString>

// The four output settings kept between starts of the program.
struct Settings
{
    QString xres = QStringLiteral("600");
    QString yres = QStringLiteral("600");
    QString mil = QStringLiteral("2");
    qint32 layer = 0;
};

// "set.ini" beside the executable, section "CONFIG": other sections, keys and comments stay.
class SettingsFile
{
public:
    explicit SettingsFile(QString path);
    static QString defaultPath(); // <directory of the executable>/set.ini

    const QString &path() const { return m_path; }
    Settings load() const;               // never fails; missing items take their defaults
    void save(const Settings &settings) const; // throws OstrelError("Unable to write to <path>")

private:
    QString m_path;
};
