#include "ShellFont.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

QFont shellFont()
{
    // Song-style (Ming) faces that carry the simplified Chinese captions, best first.
    static const QStringList songFaces = {
        QStringLiteral("宋体"),
        QStringLiteral("SimSun"),
        QStringLiteral("NSimSun"),
        QStringLiteral("AR PL UMing CN"),
        QStringLiteral("AR PL UMing TW"),
        QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("Source Han Serif SC"),
    };
    const QStringList installed = QFontDatabase::families();
    QFont font;
    const auto found = std::find_if(songFaces.begin(), songFaces.end(), [&](const QString &face) {
        return installed.contains(face, Qt::CaseInsensitive);
    });
    if (found != songFaces.end())
        font.setFamily(*found);
    else
        font.setStyleHint(QFont::Serif);
    font.setPixelSize(12);
    return font;
}
