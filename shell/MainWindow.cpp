#include "MainWindow.h"

#include "AboutBox.h"
#include "ColourListModel.h"
#include "ColourSwatch.h"
#include "DigitEdit.h"
#include "ErrorMessage.h"
#include "ObjectIndex.h"
#include "PictureDrop.h"
#include "PictureScrollArea.h"
#include "PictureView.h"
#include "SaveChoices.h"
#include "SettingsFile.h"
#include "ShellFont.h"
#include "TwoSidedRun.h"
#include "TwoSidedViews.h"
#include "formats/AscFormat.h"
#include "formats/PcbFormat.h"
#include "picture/PictureLoader.h"
#include "picture/PictureMirror.h"
#include "run/ConversionRun.h"
#include "run/RunInputs.h"
#include "sides/AlignedPictures.h"
#include "sides/TwoSidedBoard.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <vector>

namespace {

// The kinds the loader reads, and no others.
const QString openFilter = QStringLiteral(
    "All (*.bmp *.tif *.tiff *.png *.jpg *.jpeg);;Bitmaps (*.bmp);;TIFF Images (*.tif *.tiff);;"
    "Portable Network Graphics (*.png);;JPEG Images (*.jpg *.jpeg)");

// Whether the digit boxes refuse this key: it would type a character that is not a digit.
bool refusesKey(const QKeyEvent *event)
{
    // Focus moves and Delete produce no character to filter, whatever text the system attaches.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return false;
    default:
        return !isDigits(event->text());
    }
}

} // namespace

MainWindow::MainWindow(const QString &settingsPath, QWidget *parent)
    : QMainWindow(parent), m_settingsPath(settingsPath), m_run(new ConversionRun(this)),
      m_twoSidedRun(new TwoSidedRun(this)), m_sidesViews(new TwoSidedViews(this))
{
    openFileName = [this](const QString &filter) {
        return QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    };
    saveFileName = [this](const QStringList &filters, const QStringList &suffixes,
                          qsizetype *chosen) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(0));
        dialog.setDefaultSuffix(suffixes.value(0));
        // A name typed without an extension gets the chosen format's.
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
            dialog.setDefaultSuffix(suffixes.value(filters.indexOf(filter)));
        });
        dialog.setOption(QFileDialog::DontConfirmOverwrite); // an existing file is replaced
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        *chosen = filters.indexOf(dialog.selectedNameFilter());
        return dialog.selectedFiles().value(0);
    };
    showMessage = [this](QMessageBox::Icon icon, const QString &caption, const QString &text) {
        QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
        box.exec();
    };

    setWindowTitle(QStringLiteral("Ostrel For Win"));
    setWindowIcon(QIcon(QStringLiteral(":/ostrel.png")));
    new PictureDrop(this, [this](const QString &fileName) { openPictureFile(fileName); });
    setFont(shellFont());
    createControls();
    // Wide enough for every tool button: the toolbar would hide the last ones behind a menu.
    resize(std::max(809, m_toolBand->sizeHint().width()), 664);
    loadSettings();
}

MainWindow::~MainWindow()
{
    saveSettings();
    m_run->abort();
    m_twoSidedRun->cancel();
    m_pictureView->pictureAboutToChange(); // its workers read m_picture, which goes before the view
    // The list and its model go after this window's part of it has gone.
    m_colourList->disconnect(this);
    m_colourList->selectionModel()->disconnect(this);
    m_colours->disconnect(this);
    m_background->disconnect(this);
}

TraceColour MainWindow::swatchColour() const
{
    return m_swatch->colour();
}

bool MainWindow::runInProgress() const
{
    return m_run->isRunning() || m_twoSidedRun->isRunning();
}

void MainWindow::loadSettings()
{
    const Settings settings = SettingsFile(m_settingsPath).load();
    // Whatever the file holds is shown: a conversion reports what is not a number.
    m_xResolutionEdit->setStoredText(settings.xres);
    m_yResolutionEdit->setStoredText(settings.yres);
    m_trackWidthEdit->setStoredText(settings.mil);
    const bool known = settings.layer >= 0 && settings.layer < m_layerBox->count();
    m_layerBox->setCurrentIndex(known ? settings.layer : -1);
    m_tolerance = settings.tolerance;
    showTolerance(m_tolerance);
    QList<PickedColour> background;
    for (const TraceColour colour : settings.background)
        background.append(PickedColour{colour, 0});
    m_background->setColours(background);
    m_despeckleBox->setValue(int(std::min<qint64>(settings.despeckle, m_despeckleBox->maximum())));
    objectResolutionChanged();
    m_settingsMayBeSaved = true;
}

void MainWindow::saveSettings()
{
    if (!m_settingsMayBeSaved)
        return; // a run was going: its settings are not the ones to keep
    Settings settings;
    settings.xres = m_xResolutionEdit->text();
    settings.yres = m_yResolutionEdit->text();
    settings.mil = m_trackWidthEdit->text();
    settings.layer = m_layerBox->currentIndex();
    settings.tolerance = m_tolerance;
    // The top side's: the list a single picture has.
    for (const PickedColour &picked :
         m_bottomShown ? m_hiddenSide.background : m_background->colours())
        settings.background.append(picked.colour);
    settings.despeckle = m_despeckleBox->value();
    try {
        SettingsFile(m_settingsPath).save(settings);
    } catch (...) {
        showError(errorMessage(std::current_exception()));
    }
}

void MainWindow::openPicture()
{
    const QString fileName = openFileName(openFilter);
    if (!fileName.isEmpty())
        openPictureFile(fileName);
}

void MainWindow::openPictureFile(const QString &fileName)
{
    openSidePicture(fileName, false);
}

void MainWindow::openBottomPictureFile(const QString &fileName)
{
    openSidePicture(fileName, true);
}

// The picture is shown on its side; a running conversion keeps its own copy of the old one.
void MainWindow::openSidePicture(const QString &fileName, bool bottom)
{
    LoadedPicture loaded;
    try {
        loaded = loadPictureFile(fileName);
    } catch (...) {
        showError(errorMessage(std::current_exception()));
        return;
    }
    showSide(bottom ? SideView::Bottom : SideView::Top);
    m_pictureView->pictureAboutToChange();
    m_picture = std::move(loaded.picture);
    m_picturePath = fileName;
    m_fileResolution = loaded.resolution;
    showFileResolution();
    m_pictureView->pictureChanged();
    sidesInputsChanged();
    updateShownPicture();
    std::vector<QWidget *> controls{m_convertButton, m_fitButton,     m_actualSizeButton,
                                    m_zoomInButton,  m_zoomOutButton, m_copperButton,
                                    m_objectsButton, m_settingsPanel, m_scrollArea};
    if (bottom)
        controls.insert(controls.end(), {m_topSideButton, m_bottomSideButton, m_bothSidesButton});
    for (QWidget *control : controls)
        control->setEnabled(true);
    m_scrollArea->fitToView();
}

void MainWindow::convert()
{
    if (hasBottom()) {
        convertTwoSides();
        return;
    }
    if (m_colours->rowCount() == 0 || m_run->isRunning())
        return;
    try {
        // Refuse bad resolutions before the user picks a file, not after it was created.
        const std::int32_t xres = parseResolution(m_xResolutionEdit->text(), u"X");
        const std::int32_t yres = parseResolution(m_yResolutionEdit->text(), u"Y");
        // Every format and kind of shape, the one of the selected format button first.
        const QList<SaveChoice> choices =
            saveChoices(m_pcbButton->isChecked() ? pcbFormat() : ascFormat());
        QStringList filters, suffixes;
        for (const SaveChoice &choice : choices) {
            filters.append(choice.filter);
            suffixes.append(choice.format->defaultExtension);
        }
        qsizetype chosen = 0;
        const QString outputPath = saveFileName(filters, suffixes, &chosen);
        if (outputPath.isEmpty())
            return;
        const SaveChoice &choice = choices.value(chosen, choices.first());

        RunRequest request;
        request.picture = m_picture; // shared until the window changes its own
        request.colours = m_colours->colours();
        request.background = sideBackground(m_bottomShown);
        request.despecklePixels = m_despeckleBox->value();
        request.xres = xres;
        request.yres = yres;
        request.width = m_trackWidthEdit->text();
        request.layerIndex = m_layerBox->currentIndex();
        request.format = choice.format;
        request.shapes = choice.shapes;
        request.smoothOutlines = choice.smoothOutlines;
        request.outputPath = outputPath;
        request.picturePath = m_picturePath;
        if (m_run->start(request))
            m_settingsMayBeSaved = false;
    } catch (...) {
        showError(errorMessage(std::current_exception()));
    }
}

void MainWindow::openBottomPicture()
{
    const QString fileName = openFileName(openFilter);
    if (!fileName.isEmpty())
        openBottomPictureFile(fileName);
}

void MainWindow::showAbout()
{
    AboutBox aboutBox(this);
    aboutBox.exec();
}

void MainWindow::mirrorHorizontally()
{
    if (m_picture.isNull())
        return;
    m_pictureView->pictureAboutToChange();
    ::mirrorHorizontally(m_picture);
    m_pictureView->pictureChanged();
    sidesInputsChanged();
}

void MainWindow::mirrorVertically()
{
    if (m_picture.isNull())
        return;
    m_pictureView->pictureAboutToChange();
    ::mirrorVertically(m_picture);
    m_pictureView->pictureChanged();
    sidesInputsChanged();
}

void MainWindow::pointerMovedTo(QPoint pixel)
{
    const QImage &shown = shownPicture();
    QPoint source = pixel;
    const QImage *picture = &shown;
    // On the bottom laid onto the top, the colour is the scan's own pixel under the pointer.
    if (m_viewDerived && m_sideView == SideView::Bottom)
        if (const auto views = m_sidesViews->views()) {
            const QPoint scanned = scannedBottomPixel(QPointF(pixel) + QPointF(0.5, 0.5),
                                                      views->board->transform, m_picture.width());
            if (m_picture.rect().contains(scanned)) {
                source = scanned;
                picture = &m_picture;
            }
        }
    m_swatch->setColour(colourAt(*picture, source.x(), source.y()));
    lightNetAt(pixel);
}

void MainWindow::pictureClicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton || !modifiers.testFlag(Qt::ControlModifier) ||
        m_sideView == SideView::Both)
        return;
    const TraceColour colour = m_swatch->colour();
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        if (!m_background->contains(colour))
            m_background->append(PickedColour{colour, 0});
    } else if (!m_colours->contains(colour)) {
        m_colours->append(PickedColour{colour, m_tolerance});
    }
}

int MainWindow::selectedColourRow() const
{
    const QModelIndexList selected = m_colourList->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void MainWindow::colourListClicked(QListView *list, Qt::MouseButton button,
                                   Qt::KeyboardModifiers modifiers)
{
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    auto *model = static_cast<ColourListModel *>(list->model());
    if (button == Qt::LeftButton) {
        m_swatch->setColour(model->colours()[row].colour);
    } else if (button == Qt::RightButton && modifiers.testFlag(Qt::ControlModifier)) {
        model->removeRows(row, 1);
        list->clearSelection();
    }
}

void MainWindow::colourListHovered(QPoint position)
{
    const int hovered = m_colourList->indexAt(position).row(); // -1 off the items
    if (hovered == m_hoveredRow)
        return;
    m_hoveredRow = hovered;
    m_pictureView->setShownItem(hovered);
}

void MainWindow::colourListLeft()
{
    if (m_hoveredRow < 0)
        return;
    m_hoveredRow = -1;
    m_pictureView->setShownItem(-1);
}

void MainWindow::colourSelectionChanged()
{
    const auto picked = m_colours->colourAt(selectedColourRow());
    showTolerance(picked ? picked->tolerance : m_tolerance);
}

void MainWindow::toleranceChanged(double tolerance)
{
    m_tolerance = tolerance;
    if (const int row = selectedColourRow(); row >= 0)
        m_colours->setTolerance(row, tolerance);
}

void MainWindow::showCopperCount(qint64 pixels)
{
    const qint64 total = qint64(shownPicture().width()) * shownPicture().height();
    if (!m_copperButton->isChecked() || total == 0) {
        m_copperCountLabel->clear();
    } else if (pixels < 0) {
        m_copperCountLabel->setText(QStringLiteral("统计中…"));
    } else {
        const QLocale locale(QLocale::Chinese, QLocale::China);
        m_copperCountLabel->setText(
            QStringLiteral("%1 像素 (%2%)")
                .arg(locale.toString(pixels),
                     QString::number(100.0 * double(pixels) / double(total), 'f', 1)));
    }
}

void MainWindow::showObjectCount()
{
    const ObjectRecognition &recognition = m_pictureView->objectRecognition();
    switch (recognition.state()) {
    case ObjectRecognition::State::Inactive:
        m_objectCountLabel->clear();
        break;
    case ObjectRecognition::State::Working:
        m_objectCountLabel->setText(QStringLiteral("识别中…"));
        break;
    case ObjectRecognition::State::NoResolution:
        m_objectCountLabel->setText(QStringLiteral("分辨率无效"));
        break;
    case ObjectRecognition::State::Failed:
        m_objectCountLabel->setText(QStringLiteral("内存不足，未能识别"));
        break;
    case ObjectRecognition::State::Done: {
        const std::shared_ptr<const ObjectIndex> objects = recognition.objects();
        const qsizetype vias = objects ? objects->viaCount() : 0;
        const qsizetype pads = objects ? qsizetype(objects->pads().size()) - vias : 0;
        const qsizetype tracks = objects ? qsizetype(objects->tracks().size()) : 0;
        m_objectCountLabel->setText(
            QStringLiteral("线 %1 盘 %2 孔 %3").arg(tracks).arg(pads).arg(vias));
        break;
    }
    }
}

void MainWindow::conversionCompleted(const QString &error)
{
    if (error.isEmpty())
        showMessage(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("转换完成！"));
    else
        showError(error);
    m_settingsMayBeSaved = true;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == m_xResolutionEdit || watched == m_yResolutionEdit ||
         watched == m_trackWidthEdit))
        return refusesKey(static_cast<QKeyEvent *>(event));

    QListView *list = watched == m_colourList->viewport()       ? m_colourList
                      : watched == m_backgroundList->viewport() ? m_backgroundList
                                                                : nullptr;
    if (!list)
        return QMainWindow::eventFilter(watched, event);
    if (list == m_colourList && event->type() == QEvent::MouseMove) {
        colourListHovered(static_cast<QMouseEvent *>(event)->position().toPoint());
    } else if (list == m_colourList && event->type() == QEvent::Leave) {
        colourListLeft();
    }
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press && list->isEnabled()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button moves the selection, and it never toggles it off.
        if (mouse->button() == Qt::LeftButton) {
            if (const QModelIndex index = list->indexAt(mouse->position().toPoint());
                index.isValid())
                list->setCurrentIndex(index);
            list->setFocus(Qt::MouseFocusReason);
        }
        colourListClicked(list, mouse->button(), mouse->modifiers());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Stop a run while the event loop still serves its workers; the settings are then not
    // saved, and the unfinished file is discarded.
    m_run->abort();
    m_twoSidedRun->cancel();
    QMainWindow::closeEvent(event);
}

void MainWindow::coloursChanged()
{
    // Both sides seen through are tinted by sides, not by one list; a bottom without colours of
    // its own shows the copper of the top's, which its conversion takes.
    QList<PickedColour> shown = m_colours->colours();
    if (m_sideView == SideView::Both)
        shown.clear();
    else if (m_bottomShown && shown.isEmpty())
        shown = m_hiddenSide.colours;
    m_pictureView->setCopperColours(shown);
    sidesInputsChanged();
}

void MainWindow::showError(const QString &message)
{
    // The application title is the caption of every error box.
    showMessage(QMessageBox::Critical, QCoreApplication::applicationName(), message);
}

void MainWindow::showFileResolution()
{
    const bool differs =
        m_fileResolution && (typedResolution(m_xResolutionEdit->text()) != m_fileResolution->x ||
                             typedResolution(m_yResolutionEdit->text()) != m_fileResolution->y);
    if (differs)
        m_fileResolutionLabel->setText(
            QStringLiteral("文件：%1 x %2 dpi").arg(m_fileResolution->x).arg(m_fileResolution->y));
    m_fileResolutionLabel->setVisible(differs);
}

void MainWindow::objectResolutionChanged()
{
    // Nothing to recognise at without one resolution: the view says so, as the conversion would.
    // The bottom as scanned has its own; the views of both sides are in the top's frame.
    const bool bottomScan = m_bottomShown && !m_viewDerived;
    int dotsPerInch = 0;
    try {
        dotsPerInch = sideDotsPerInch(bottomScan);
    } catch (...) {
    }
    m_pictureView->setObjectDotsPerInch(dotsPerInch);
    sidesInputsChanged();
}

void MainWindow::showProgressRange(qint64 maximum)
{
    m_progressDivisor = maximum / INT_MAX + 1;
    m_progressBar->setRange(0, int(maximum / m_progressDivisor));
}

void MainWindow::showProgress(qint64 position)
{
    // The bar repaints only when its integer value moves.
    const int value = int(position / m_progressDivisor);
    if (value != m_progressBar->value())
        m_progressBar->setValue(value);
}

void MainWindow::backgroundChanged()
{
    if (m_listsSwapping)
        return;
    // As the colours: none for both sides seen through; a bottom without colours of its own
    // takes the top's background with the top's colours.
    const bool topsColours = m_bottomShown && m_colours->rowCount() == 0;
    m_pictureView->setBackgroundPicks(m_sideView == SideView::Both
                                          ? QList<TraceColour>()
                                          : sideBackground(m_bottomShown && !topsColours),
                                      m_despeckleBox->value());
    sidesInputsChanged();
}
