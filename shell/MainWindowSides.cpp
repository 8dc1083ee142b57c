#include "MainWindow.h"

#include "ColourListModel.h"
#include "DigitEdit.h"
#include "ErrorMessage.h"
#include "PictureScrollArea.h"
#include "PictureView.h"
#include "TwoSidedRun.h"
#include "formats/GerberFormat.h"
#include "formats/Ipc356Format.h"
#include "formats/KicadFormat.h"
#include "run/RunInputs.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

// The window's two sides: which one is shown, and the two-layer board made from both.

void MainWindow::showSide(bool bottom)
{
    m_topSideButton->setChecked(!bottom);
    m_bottomSideButton->setChecked(bottom);
    if (bottom == m_bottomShown)
        return;
    m_pictureView->pictureAboutToChange();
    std::swap(m_picture, m_hiddenSide.picture);
    std::swap(m_picturePath, m_hiddenSide.path);
    std::swap(m_fileResolution, m_hiddenSide.fileResolution);
    const QList<PickedColour> shown = m_colours->colours();
    m_colours->setColours(m_hiddenSide.colours);
    m_hiddenSide.colours = shown;
    const QList<PickedColour> shownBackground = m_background->colours();
    m_background->setColours(m_hiddenSide.background);
    m_hiddenSide.background = shownBackground;
    m_bottomShown = bottom;
    showFileResolution();
    m_pictureView->pictureChanged();
    m_scrollArea->fitToView();
}

bool MainWindow::hasBottom() const
{
    return !(m_bottomShown ? m_picture : m_hiddenSide.picture).isNull();
}

void MainWindow::convertTwoSides()
{
    if (runInProgress())
        return;
    TwoSidedRun::Request request;
    request.top = m_bottomShown ? m_hiddenSide.picture : m_picture;
    request.bottom = m_bottomShown ? m_picture : m_hiddenSide.picture;
    request.topColours = m_bottomShown ? m_hiddenSide.colours : m_colours->colours();
    request.bottomColours = m_bottomShown ? m_colours->colours() : m_hiddenSide.colours;
    const auto coloursOf = [](const QList<PickedColour> &picked) {
        QList<TraceColour> colours;
        for (const PickedColour &one : picked)
            colours.append(one.colour);
        return colours;
    };
    const QList<PickedColour> &shownBackground = m_background->colours();
    request.topBackground = coloursOf(m_bottomShown ? m_hiddenSide.background : shownBackground);
    request.bottomBackground = coloursOf(m_bottomShown ? shownBackground : m_hiddenSide.background);
    if (request.top.isNull()) {
        showError(QStringLiteral("请先打开顶层图片。"));
        return;
    }
    if (request.topColours.isEmpty())
        return;
    // The bottom's copper is the top's colours (and background) unless it has colours of its own.
    if (request.bottomColours.isEmpty()) {
        request.bottomColours = request.topColours;
        if (request.bottomBackground.isEmpty())
            request.bottomBackground = request.topBackground;
    }
    try {
        request.dotsPerInch = objectResolution(parseResolution(m_xResolutionEdit->text(), u"X"),
                                               parseResolution(m_yResolutionEdit->text(), u"Y"));
        const QList<const OutputFormat *> formats{&kicadFormat(), &gerberFormat(), &ipc356Format()};
        QStringList filters, suffixes;
        for (const OutputFormat *format : formats) {
            filters.append(format->dialogFilter());
            suffixes.append(format->defaultExtension);
        }
        qsizetype chosen = 0;
        request.outputPath = saveFileName(filters, suffixes, &chosen);
        if (request.outputPath.isEmpty())
            return;
        request.format = formats.value(chosen, formats.first());
        checkOutputKeepsPicture(request.outputPath, m_picturePath);
        checkOutputKeepsPicture(request.outputPath, m_hiddenSide.path);
    } catch (...) {
        showError(errorMessage(std::current_exception()));
        return;
    }
    m_progressBar->setRange(0, 0); // busy: the steps of two sides have no one measure
    m_settingsMayBeSaved = false;
    m_twoSidedRun->start(std::move(request));
}

void MainWindow::twoSidedCompleted(const QString &error, const QString &report)
{
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(error.isEmpty() ? 1 : 0);
    if (error.isEmpty())
        showMessage(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("转换完成！\n") + report);
    else
        showError(error);
    m_settingsMayBeSaved = true;
}
