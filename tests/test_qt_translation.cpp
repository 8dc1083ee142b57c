#include "QtTranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString lookIn()
{
    return QCoreApplication::translate("QFileDialog", "Look in:");
}

} // namespace

// Qt's own texts follow the user's language, and Chinese where Qt has none or it is English.
class TestQtTranslation : public QObject
{
    Q_OBJECT

private slots:
    void picksTheLanguage_data();
    void picksTheLanguage();
    void rightToLeftKeepsTheLayout();
    void withoutTranslationsQtStaysEnglish();
    void fileDialogSpeaksChinese();
};

void TestQtTranslation::picksTheLanguage_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("lookIn");
    const QString chinese = QStringLiteral("查找范围：");
    QTest::addRow("German") << QStringList{"de-DE", "de"} << "qt_de.qm"
                            << "Suchen in:";
    QTest::addRow("Chinese") << QStringList{"zh-CN"} << "qt_zh_CN.qm" << chinese;
    QTest::addRow("traditional Chinese") << QStringList{"zh-TW"} << "qt_zh_TW.qm"
                                         << "尋找於：";
    QTest::addRow("English: Chinese") << QStringList{"en-US", "en"} << "qt_zh_CN.qm" << chinese;
    QTest::addRow("the C locale: Chinese") << QStringList{"C"} << "qt_zh_CN.qm" << chinese;
    QTest::addRow("none: Chinese") << QStringList{} << "qt_zh_CN.qm" << chinese;
    QTest::addRow("untranslated: Chinese") << QStringList{"yo-NG"} << "qt_zh_CN.qm" << chinese;
    QTest::addRow("English first, then Japanese") << QStringList{"en-GB", "ja-JP"} << "qt_ja.qm"
                                                  << "アドレス:";
    QTest::addRow("untranslated first, then French") << QStringList{"yo-NG", "fr-FR"} << "qt_fr.qm"
                                                     << "Voir dans :";
}

void TestQtTranslation::picksTheLanguage()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, file);
    QFETCH(QString, lookIn);
    // A translation installed before must not keep answering.
    installQtTranslation({QStringLiteral("de")});
    QCOMPARE(QFileInfo(installQtTranslation(languages)).fileName(), file);
    QCOMPARE(::lookIn(), lookIn);
}

void TestQtTranslation::rightToLeftKeepsTheLayout()
{
    QCOMPARE(QFileInfo(installQtTranslation({QStringLiteral("ar-EG")})).fileName(),
             QStringLiteral("qt_ar.qm"));
    QCoreApplication::processEvents(); // the language change reaches the application
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(QCoreApplication::translate("QGuiApplication", "QT_LAYOUT_DIRECTION"),
             QStringLiteral("RTL"));
}

void TestQtTranslation::withoutTranslationsQtStaysEnglish()
{
    installQtTranslation({QStringLiteral("zh-CN")});
    const QTemporaryDir empty;
    QVERIFY(installQtTranslation({QStringLiteral("zh-CN")}, empty.path()).isEmpty());
    QCOMPARE(lookIn(), QStringLiteral("Look in:"));
}

void TestQtTranslation::fileDialogSpeaksChinese()
{
    installQtTranslation({QStringLiteral("en-US")});
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels.append(label->text());
    QVERIFY2(labels.contains(QStringLiteral("查找范围：")), qPrintable(labels.join(", ")));
    QVERIFY2(labels.contains(QStringLiteral("文件类型：")), qPrintable(labels.join(", ")));
    const auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

QTEST_MAIN(TestQtTranslation)
#include "test_qt_translation.moc"
