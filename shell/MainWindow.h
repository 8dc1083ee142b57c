#pragma once

#include "colour/CopperPicks.h"
#include "colour/PickedColour.h"
#include "colour/TraceColour.h"
#include "picture/PictureResolution.h"

#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <optional>

class ColourListModel;
class ColourSwatch;
class ConversionRun;
class DigitEdit;
class PictureScrollArea;
class PictureView;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListView;
class QProgressBar;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolBar;
class QToolButton;
class TwoSidedRun;
struct TwoSidedInputs;
class TwoSidedViews;

// The program's one window: picture, colour list, output settings, and the runs it starts.
// Its controls are made and placed in MainWindowLayout.cpp; what they do is here.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // settingsPath: the settings file to load now and save when the window goes.
    explicit MainWindow(const QString &settingsPath, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Dialogs and message boxes, replaceable so the window can be driven without a person.
    // An empty file name means the dialog was cancelled.
    std::function<QString(const QString &filter)> openFileName;
    // The save dialog: the filters to offer, each with its default suffix, the first selected;
    // gives the file name and which filter was chosen.
    std::function<QString(const QStringList &filters, const QStringList &suffixes,
                          qsizetype *chosen)>
        saveFileName;
    std::function<void(QMessageBox::Icon icon, const QString &caption, const QString &text)>
        showMessage;

    // Loads a picture as the open button does after its dialog, for a file dropped on the window
    // or named on the command line; an error shows in the usual box and changes nothing.
    void openPictureFile(const QString &fileName);

    // Loads the bottom side's picture, as scanned, and shows it; its colours are a list of their
    // own. With a bottom picture, convert writes one two-layer board of both sides.
    void openBottomPictureFile(const QString &fileName);

    // Which side the view shows: one of them, or both seen through the board.
    enum class SideView
    {
        Top,
        Bottom, // laid onto the top once the sides align, else as scanned
        Both,
    };

    const QImage &picture() const { return m_picture; } // the side shown, as loaded
    // What the view shows: the picture, or the bottom laid onto the top, or both sides.
    const QImage &shownPicture() const { return m_viewDerived ? m_viewPicture : m_picture; }
    bool bottomShown() const { return m_bottomShown; }
    SideView sideView() const { return m_sideView; }
    const TwoSidedViews &sidesViews() const { return *m_sidesViews; }
    std::int32_t litNet() const { return m_litNet; } // 0 when no net is lit
    TraceColour swatchColour() const;
    bool runInProgress() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The layout (MainWindowLayout.cpp).
    void createControls();
    void createToolBar(QWidget *parent);
    void createSettingsPanel(QWidget *parent);
    void createToleranceControl();
    void createViewActions();
    void arrangeTabOrder();
    void connectControls();

    // What the controls do.
    void loadSettings();
    void saveSettings();
    void openPicture();
    void convert();
    void showAbout();
    void mirrorHorizontally();
    void mirrorVertically();
    void pointerMovedTo(QPoint pixel);
    void pictureClicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void colourListClicked(QListView *list, Qt::MouseButton button,
                           Qt::KeyboardModifiers modifiers);
    void colourListHovered(QPoint position);
    void colourListLeft();
    void colourSelectionChanged();
    void toleranceChanged(double tolerance);
    void showCopperCount(qint64 pixels);
    void showObjectCount();
    void conversionCompleted(const QString &error);
    void showTolerance(double tolerance);
    int selectedColourRow() const; // -1 when none is selected
    void coloursChanged();
    void backgroundChanged(); // or the despeckling
    void showError(const QString &message);
    void showProgressRange(qint64 maximum);
    void showProgress(qint64 position);
    void showFileResolution();
    void objectResolutionChanged();
    void openBottomPicture();
    // Shows the bottom side's picture and colour list, or the top's.
    void openSidePicture(const QString &fileName, bool bottom);
    void showSide(SideView view);
    bool hasBottom() const;
    void convertTwoSides();
    void twoSidedCompleted(const QString &error, const QString &report);
    // The resolution a side's objects are found at: the bottom file's own, else the typed one.
    std::int32_t sideDotsPerInch(bool bottom) const; // throws OstrelError
    // The background colours of a side.
    QList<TraceColour> sideBackground(bool bottom) const;
    // Both pictures with their colours, a bottom without colours taking the top's; no resolution.
    TwoSidedInputs twoSidedInputs() const;
    void sidesInputsChanged();
    void sidesViewsChanged();
    // Shows the picture of the side, or the views of both once they are made.
    void updateShownPicture();
    void lightNetAt(QPoint pixel);
    void putOutNet();

    QFrame *m_toolBand = nullptr;
    QToolBar *m_toolBar = nullptr;
    QToolButton *m_openButton = nullptr;
    QToolButton *m_openBottomButton = nullptr;
    QToolButton *m_topSideButton = nullptr;
    QToolButton *m_bottomSideButton = nullptr;
    QToolButton *m_bothSidesButton = nullptr;
    QLabel *m_sidesLabel = nullptr;
    QToolButton *m_convertButton = nullptr;
    QToolButton *m_aboutButton = nullptr;
    QToolButton *m_fitButton = nullptr;
    QToolButton *m_actualSizeButton = nullptr;
    QToolButton *m_zoomInButton = nullptr;
    QToolButton *m_zoomOutButton = nullptr;
    QToolButton *m_copperButton = nullptr;
    QToolButton *m_dimButton = nullptr;
    QToolButton *m_objectsButton = nullptr;
    QWidget *m_settingsPanel = nullptr;
    QGroupBox *m_conversionGroup = nullptr;
    QRadioButton *m_pcbButton = nullptr;
    QRadioButton *m_ascButton = nullptr;
    QToolButton *m_mirrorHorizontallyButton = nullptr;
    QToolButton *m_mirrorVerticallyButton = nullptr;
    QGroupBox *m_resolutionGroup = nullptr;
    DigitEdit *m_xResolutionEdit = nullptr;
    DigitEdit *m_yResolutionEdit = nullptr;
    QLabel *m_fileResolutionLabel = nullptr;
    QGroupBox *m_colourGroup = nullptr;
    ColourSwatch *m_swatch = nullptr;
    QListView *m_colourList = nullptr;
    ColourListModel *m_colours = nullptr;
    QLabel *m_backgroundLabel = nullptr;
    QListView *m_backgroundList = nullptr;
    ColourListModel *m_background = nullptr; // colours that are not copper, each of tolerance 0
    QLabel *m_toleranceLabel = nullptr;
    QDoubleSpinBox *m_toleranceBox = nullptr;
    QSlider *m_toleranceSlider = nullptr;
    QLabel *m_copperCountLabel = nullptr;
    QLabel *m_objectCountLabel = nullptr;
    QGroupBox *m_outputGroup = nullptr;
    QComboBox *m_layerBox = nullptr;
    DigitEdit *m_trackWidthEdit = nullptr;
    QSpinBox *m_despeckleBox = nullptr;
    PictureScrollArea *m_scrollArea = nullptr;
    PictureView *m_pictureView = nullptr;
    QProgressBar *m_progressBar = nullptr;

    QString m_settingsPath;
    QString m_picturePath; // where the picture came from: a run must never write over it
    QImage m_picture;      // Format_BGR888; a run works on its own shared copy
    std::optional<PictureResolution> m_fileResolution; // as the picture's file states it
    int m_hoveredRow = -1;             // list item under the pointer, whose copper alone is shown
    ConversionRun *m_run = nullptr;    // lives as long as the window, so ASC numbering continues
    qint64 m_progressDivisor = 1;      // keeps a maximum beyond int's range on the bar
    double m_tolerance = 0;            // the last one set: a new pick gets it; kept in the settings
    bool m_settingsMayBeSaved = false; // false while a run goes: its settings are not kept

    // The side not shown: its picture, where it came from, and its colours.
    struct HiddenSide
    {
        QImage picture;
        QString path;
        std::optional<PictureResolution> fileResolution;
        QList<PickedColour> colours;
        QList<PickedColour> background;
    };
    HiddenSide m_hiddenSide;
    bool m_bottomShown = false; // the bottom's picture and colours are m_picture, m_colours
    SideView m_sideView = SideView::Top;
    bool m_listsSwapping = false; // the background list takes the other side's: shown after
    TwoSidedRun *m_twoSidedRun = nullptr;
    TwoSidedViews *m_sidesViews = nullptr;
    QImage m_viewPicture;       // one of the views of both sides, while shown
    bool m_viewDerived = false; // the view shows m_viewPicture, in the top's frame
    std::int32_t m_litNet = 0;
    bool m_sidesConverted = false; // a two-sided conversion of the latest inputs was written
};
