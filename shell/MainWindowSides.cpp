#include "MainWindow.h"

#include "ColourListModel.h"
#include "ColourSwatch.h"
#include "DigitEdit.h"
#include "ErrorMessage.h"
#include "PictureScrollArea.h"
#include "PictureView.h"
#include "TwoSidedRun.h"
#include "TwoSidedViews.h"
#include "formats/GerberFormat.h"
#include "formats/Ipc356Format.h"
#include "formats/KicadFormat.h"
#include "run/RunInputs.h"
#include "sides/AlignedPictures.h"
#include "sides/NetLookup.h"
#include "sides/TwoSidedBoard.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

// The window's two sides: which one is shown, the views of both, the net under the pointer and
// the two-layer board made from both.

void MainWindow::showSide(SideView view)
{
    m_topSideButton->setChecked(view == SideView::Top);
    m_bottomSideButton->setChecked(view == SideView::Bottom);
    m_bothSidesButton->setChecked(view == SideView::Both);
    const bool bottom = view == SideView::Bottom;
    m_sideView = view;
    if (bottom != m_bottomShown) {
        m_pictureView->pictureAboutToChange();
        std::swap(m_picture, m_hiddenSide.picture);
        std::swap(m_picturePath, m_hiddenSide.path);
        std::swap(m_fileResolution, m_hiddenSide.fileResolution);
        // All else swapped before the lists change: they take the two sides as they are.
        const QList<PickedColour> colours =
            std::exchange(m_hiddenSide.colours, m_colours->colours());
        const QList<PickedColour> background =
            std::exchange(m_hiddenSide.background, m_background->colours());
        m_bottomShown = bottom;
        // Both lists swapped before the colours' change, which takes the two sides as they are.
        m_listsSwapping = true;
        m_background->setColours(background);
        m_listsSwapping = false;
        m_colours->setColours(colours);
        m_pictureView->pictureChanged();
    }
    m_sidesViews->setWantedPicture(view == SideView::Bottom ? TwoSidedViews::Picture::AlignedBottom
                                   : view == SideView::Both ? TwoSidedViews::Picture::SeeThrough
                                                            : TwoSidedViews::Picture::None);
    // Both sides seen through take no picks: the list is the top's, shown but not changed.
    m_colourGroup->setEnabled(view != SideView::Both);
    coloursChanged();
    backgroundChanged();
    showFileResolution();
    objectResolutionChanged();
    putOutNet();
    updateShownPicture();
    m_scrollArea->fitToView();
}

bool MainWindow::hasBottom() const
{
    return !(m_bottomShown ? m_picture : m_hiddenSide.picture).isNull();
}

std::int32_t MainWindow::sideDotsPerInch(bool bottom) const
{
    const std::optional<PictureResolution> &file =
        bottom == m_bottomShown ? m_fileResolution : m_hiddenSide.fileResolution;
    if (bottom && file)
        return objectResolution(file->x, file->y);
    return objectResolution(parseResolution(m_xResolutionEdit->text(), u"X"),
                            parseResolution(m_yResolutionEdit->text(), u"Y"));
}

QList<TraceColour> MainWindow::sideBackground(bool bottom) const
{
    QList<TraceColour> colours;
    for (const PickedColour &picked :
         bottom == m_bottomShown ? m_background->colours() : m_hiddenSide.background)
        colours.append(picked.colour);
    return colours;
}

TwoSidedInputs MainWindow::twoSidedInputs() const
{
    TwoSidedInputs inputs;
    inputs.top = m_bottomShown ? m_hiddenSide.picture : m_picture;
    inputs.bottom = m_bottomShown ? m_picture : m_hiddenSide.picture;
    inputs.topColours = m_bottomShown ? m_hiddenSide.colours : m_colours->colours();
    inputs.bottomColours = m_bottomShown ? m_colours->colours() : m_hiddenSide.colours;
    inputs.topBackground = sideBackground(false);
    inputs.bottomBackground = sideBackground(true);
    // The bottom's copper is the top's colours (and background) unless it has colours of its own.
    if (inputs.bottomColours.isEmpty()) {
        inputs.bottomColours = inputs.topColours;
        if (inputs.bottomBackground.isEmpty())
            inputs.bottomBackground = inputs.topBackground;
    }
    return inputs;
}

void MainWindow::sidesInputsChanged()
{
    TwoSidedInputs inputs = twoSidedInputs();
    for (const bool bottom : {false, true}) {
        std::int32_t dotsPerInch = 0;
        try {
            dotsPerInch = sideDotsPerInch(bottom);
        } catch (...) {
            // No resolution to align at: the label says so.
        }
        (bottom ? inputs.bottomDotsPerInch : inputs.topDotsPerInch) = dotsPerInch;
    }
    if (m_sidesViews->setInputs(inputs))
        m_sidesConverted = false;
}

void MainWindow::sidesViewsChanged()
{
    putOutNet();
    updateShownPicture();
    const auto views = m_sidesViews->views();
    QString caption, hint;
    switch (m_sidesViews->state()) {
    case TwoSidedViews::State::Incomplete:
        if (hasBottom()) {
            caption = QStringLiteral("未对齐");
            hint = QStringLiteral("两面都有图片、顶层有颜色、分辨率有效（X、Y 相同）时，"
                                  "按两面的孔对齐");
        }
        break;
    case TwoSidedViews::State::Working:
        caption = QStringLiteral("对齐中…");
        hint = QStringLiteral("正在识别两面的对象并按孔对齐");
        break;
    case TwoSidedViews::State::Aligned:
        caption = QStringLiteral("已对齐");
        hint = alignmentText(*views->board);
        break;
    case TwoSidedViews::State::Failed:
        caption = QStringLiteral("未能对齐");
        hint = m_sidesViews->failure();
        break;
    }
    m_sidesLabel->setText(caption);
    m_sidesLabel->setToolTip(hint);
}

void MainWindow::updateShownPicture()
{
    const auto views = m_sidesViews->views();
    // The views' picture is the one this side's view wants, or one made for another.
    QImage wanted;
    if (views && m_sideView != SideView::Top &&
        (views->kind == TwoSidedViews::Picture::AlignedBottom) == (m_sideView == SideView::Bottom))
        wanted = views->picture;
    const bool derived = !wanted.isNull();
    if (derived == m_viewDerived && wanted.cacheKey() == m_viewPicture.cacheKey())
        return;
    const QSize before = m_pictureView->pictureSize();
    m_pictureView->pictureAboutToChange();
    m_viewPicture = wanted;
    m_viewDerived = derived;
    m_pictureView->setPicture(derived ? &m_viewPicture : &m_picture);
    // The aligned views are in the top's frame, the scan in its own.
    objectResolutionChanged();
    const bool asLoaded = !derived && m_sideView != SideView::Both;
    m_mirrorHorizontallyButton->setEnabled(asLoaded);
    m_mirrorVerticallyButton->setEnabled(asLoaded);
    if (m_pictureView->pictureSize() != before)
        m_scrollArea->fitToView();
}

void MainWindow::lightNetAt(QPoint pixel)
{
    const auto views = m_sidesViews->views();
    const bool topFrame = m_sideView == SideView::Top || m_viewDerived;
    const bool shown = m_sidesConverted || m_objectsButton->isChecked();
    std::int32_t net = 0;
    if (views && topFrame && shown) {
        const BoardSide side = m_sideView == SideView::Top      ? BoardSide::Top
                               : m_sideView == SideView::Bottom ? BoardSide::Bottom
                                                                : BoardSide::Both;
        net = netAt(*views->board, QPointF(pixel) + QPointF(0.5, 0.5), side);
    }
    if (net == m_litNet)
        return;
    m_litNet = net;
    m_pictureView->setNetHighlight(
        net ? std::make_shared<const NetCopper>(copperOfNet(*views->board, net)) : nullptr);
}

void MainWindow::putOutNet()
{
    if (m_litNet == 0)
        return;
    m_litNet = 0;
    m_pictureView->setNetHighlight(nullptr);
}

void MainWindow::convertTwoSides()
{
    if (runInProgress())
        return;
    TwoSidedRun::Request request;
    request.sides = twoSidedInputs();
    if (request.sides.top.isNull()) {
        showError(QStringLiteral("请先打开顶层图片。"));
        return;
    }
    if (request.sides.topColours.isEmpty())
        return;
    try {
        request.sides.topDotsPerInch = sideDotsPerInch(false);
        request.sides.bottomDotsPerInch = sideDotsPerInch(true);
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
    if (error.isEmpty()) {
        m_sidesConverted = true; // its nets light under the pointer
        showMessage(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("转换完成！\n") + report);
    } else {
        showError(error);
    }
    m_settingsMayBeSaved = true;
}
