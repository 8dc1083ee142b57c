#pragma once

#include "colour/PickedColour.h"
#include "colour/TraceColour.h"
#include "picture/PictureResolution.h"

#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <optional>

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
class QListWidget;
class QProgressBar;
class QRadioButton;
class QSlider;
class QToolBar;
class QToolButton;

// The program's one window: picture, colour list, output settings, and the runs it starts.
class TOslFrmMain : public QMainWindow
{
    Q_OBJECT

public:
    // settingsPath: the settings file to load now and save when the window goes.
    explicit TOslFrmMain(const QString &settingsPath, QWidget *parent = nullptr);
    ~TOslFrmMain() override;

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

    const QImage &picture() const { return m_picture; }
    TraceColour swatchColour() const { return m_swatchColour; }
    bool runInProgress() const;

    // Event handlers, named after the control and the event they serve.
    void FormCreate();
    void FormDestroy();
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton4Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void Image1MouseMove(int x, int y);
    void lstClMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void lstClMouseMove(int x, int y);
    void lstClMouseLeave();
    void lstClSelChange();
    void spnTolChange(double tolerance);
    void btnCopperClick(bool shown);
    void Image1CopperCounted(qint64 pixels);
    void btnObjectsClick(bool shown);
    void Image1ObjectsChanged();
    void WorkerDone(const QString &error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createToolBar(QWidget *parent);
    void createLeftPanel(QWidget *parent);
    void createToleranceControl();
    void createViewActions();
    void arrangeTabOrder();
    bool edtxKeyPress(const QKeyEvent *event) const;
    void setSwatchColour(TraceColour colour);
    void showTolerance(double tolerance);
    QList<PickedColour> pickedColours() const;
    void coloursChanged();
    void showError(const QString &message);
    void showProgressRange(qint64 maximum);
    void showProgress(qint64 position);
    void showFileResolution();
    void objectResolutionChanged();

    QFrame *CoolBar1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QToolButton *btnFit = nullptr;
    QToolButton *btnActual = nullptr;
    QToolButton *btnZoomIn = nullptr;
    QToolButton *btnZoomOut = nullptr;
    QToolButton *btnCopper = nullptr;
    QToolButton *btnDim = nullptr;
    QToolButton *btnObjects = nullptr;
    QWidget *Panel2 = nullptr;
    QGroupBox *grp1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    DigitEdit *edtx = nullptr;
    DigitEdit *edty = nullptr;
    QLabel *lblres = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    ColourSwatch *pColor = nullptr;
    QListWidget *lstCl = nullptr;
    QLabel *lblTol = nullptr;
    QDoubleSpinBox *spnTol = nullptr;
    QSlider *sldTol = nullptr;
    QLabel *lblCopper = nullptr;
    QLabel *lblObjects = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cmbbox = nullptr;
    QLabel *Label2 = nullptr;
    DigitEdit *edtmil = nullptr;
    PictureScrollArea *ScrollBox1 = nullptr;
    PictureView *Image1 = nullptr;
    QProgressBar *prgbr = nullptr;

    QString m_settingsPath;
    QString m_picturePath; // where the picture came from: a run must never write over it
    QImage m_picture;      // Format_BGR888; a run works on its own shared copy
    std::optional<PictureResolution> m_fileResolution; // as the picture's file states it
    TraceColour m_swatchColour = 0xFFFFFF;
    int m_hoveredItem = -1;         // list item under the pointer, whose copper alone is shown
    ConversionRun *m_run = nullptr; // lives as long as the window, so ASC numbering continues
    qint64 m_progressDivisor = 1;   // keeps a maximum beyond int's range on the bar
    double m_tolerance = 0;         // the last one set: a new pick gets it; kept in the settings
    bool bclose = false;            // true when the settings may be saved at exit
};
