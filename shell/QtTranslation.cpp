#include "QtTranslation.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

bool loadFor(QTranslator &translator, const QString &language, const QString &directory)
{
    return translator.load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"), directory);
}

} // namespace

QString installQtTranslation(const QStringList &languages, const QString &directory)
{
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    bool loaded = false;
    for (const QString &language : languages) {
        // Qt's texts are English untranslated; beside the window's Chinese they should not be.
        if (QLocale(language).language() == QLocale::English)
            continue;
        if ((loaded = loadFor(*translator, language, directory)))
            break;
    }
    if (!loaded && !loadFor(*translator, QStringLiteral("zh-CN"), directory))
        return QString();
    // A right-to-left language's translation would mirror the whole window, whose layout is
    // fixed; only the texts change.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return installed->filePath();
}
