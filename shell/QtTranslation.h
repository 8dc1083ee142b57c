#pragma once

#include <QLibraryInfo>
#include <QString>
#include <QStringList>

// Qt's own texts - file dialogs, standard buttons, context menus - in the first of the user's
// languages (BCP 47, best first, as QLocale::uiLanguages gives them) other than English that Qt
// has a translation for, else in Chinese like the window's captions. Replaces the translation an
// earlier call installed. Returns the file loaded, or nothing when not even Chinese is there.
QString
installQtTranslation(const QStringList &languages,
                     const QString &directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
