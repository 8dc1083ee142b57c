#include "TOslFrmMain.h"

#include "DigitEdit.h"
#include "ErrorMessage.h"
#include "ObjectIndex.h"
#include "OstrelError.h"
#include "PictureScrollArea.h"
#include "PictureView.h"
#include "SaveChoices.h"
#include "SettingsFile.h"
#include "ShellFont.h"
#include "TAboutBox.h"
#include "colour/PickedColour.h"
#include "formats/AscFormat.h"
#include "formats/PcbFormat.h"
#include "picture/PictureLoader.h"
#include "picture/PictureMirror.h"
#include "run/ConversionRun.h"
#include "run/RunInputs.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <new>

// pColor: a rounded rectangle without outline, filled with the swatch colour.
class ColourSwatch : public QWidget
{
public:
    using QWidget::QWidget;

    void setColour(TraceColour colour)
    {
        if (colour == m_colour)
            return;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(redOf(m_colour), greenOf(m_colour), blueOf(m_colour)));
        const qreal radius = std::min(width(), height()) / 8.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    TraceColour m_colour = 0xFFFFFF;
};

namespace {

// The kinds the loader reads, and no others.
const QString openFilter = QStringLiteral(
    "All (*.bmp *.tif *.tiff *.png *.jpg *.jpeg);;Bitmaps (*.bmp);;TIFF Images (*.tif *.tiff);;"
    "Portable Network Graphics (*.png);;JPEG Images (*.jpg *.jpeg)");

const QStringList layerNames = {
    QStringLiteral("Top  Layer"),    QStringLiteral("1  Mid  layer"),
    QStringLiteral("2  Mid  layer"), QStringLiteral("3  Mid  layer"),
    QStringLiteral("4  Mid  layer"), QStringLiteral("Bottom  layer"),
    QStringLiteral("Top  Overlay"),  QStringLiteral("Bottom  Overlay"),
};

template <class Widget>
Widget *placed(Widget *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, int left, int top)
{
    auto *result = new QLabel(caption, parent);
    result->setObjectName(QLatin1String(name));
    result->move(left, top);
    result->adjustSize();
    return result;
}

QToolButton *toolButton(QWidget *parent, const char *name, const QString &image,
                        const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(image));
    button->setIconSize(QSize(48, 48));
    button->setFixedSize(55, 54);
    button->setAutoRaise(true);
    button->setToolTip(hint);
    return button;
}

// Tolerance steps of the slider: two a unit of delta E.
constexpr int toleranceSteps = 2;

QWidget *toolSeparator(QWidget *parent, const char *name)
{
    auto *separator = new QWidget(parent);
    separator->setObjectName(QLatin1String(name));
    separator->setFixedWidth(8);
    return separator;
}

QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption, int left,
                         int top)
{
    auto *button = placed(new QToolButton(parent), name, left, top, 57, 30);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // flat buttons never take the focus
    return button;
}

} // namespace

TOslFrmMain::TOslFrmMain(const QString &settingsPath, QWidget *parent)
    : QMainWindow(parent), m_settingsPath(settingsPath), m_run(new ConversionRun(this))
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
    setFont(shellFont());
    createControls();
    resize(809, 608);

    connect(m_run, &ConversionRun::progressRangeChanged, this, &TOslFrmMain::showProgressRange);
    connect(m_run, &ConversionRun::progressChanged, this, &TOslFrmMain::showProgress);
    connect(m_run, &ConversionRun::completed, this, &TOslFrmMain::WorkerDone);

    FormCreate();
}

TOslFrmMain::~TOslFrmMain()
{
    FormDestroy();
    m_run->abort();
    Image1->pictureAboutToChange(); // its workers read m_picture, which goes before the view
    // The list empties its model as it goes, after this window's part of it has gone.
    lstCl->disconnect(this);
    lstCl->model()->disconnect(this);
}

bool TOslFrmMain::runInProgress() const
{
    return m_run->isRunning();
}

void TOslFrmMain::createControls()
{
    auto *client = new QWidget(this);
    auto *rows = new QVBoxLayout(client);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    createToolBar(client);
    rows->addWidget(CoolBar1);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    createLeftPanel(client);
    middle->addWidget(Panel2);

    ScrollBox1 = new PictureScrollArea(client);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    Image1 = new PictureView;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPicture(&m_picture);
    ScrollBox1->setPictureView(Image1);
    ScrollBox1->setEnabled(false);
    middle->addWidget(ScrollBox1, 1);
    rows->addLayout(middle, 1);

    prgbr = new QProgressBar(client);
    prgbr->setObjectName(QStringLiteral("prgbr"));
    prgbr->setFixedHeight(17);
    prgbr->setTextVisible(false);
    prgbr->setRange(0, 100);
    prgbr->setValue(0);
    rows->addWidget(prgbr);

    setCentralWidget(client);
    createViewActions();
    arrangeTabOrder();

    connect(ToolButton1, &QToolButton::clicked, this, &TOslFrmMain::ToolButton1Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TOslFrmMain::ToolButton2Click);
    connect(ToolButton4, &QToolButton::clicked, this, &TOslFrmMain::ToolButton4Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TOslFrmMain::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TOslFrmMain::SpeedButton2Click);
    connect(Image1, &PictureView::pointerMoved, this,
            [this](QPoint pixel) { Image1MouseMove(pixel.x(), pixel.y()); });
    connect(Image1, &PictureView::pressed, this,
            [this](QPoint pixel, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
                // A press may come without a move before it (touch, a tool); the swatch must
                // hold the pixel under the pointer when the colour is taken.
                Image1MouseMove(pixel.x(), pixel.y());
                Image1MouseDown(button, modifiers);
            });
    connect(Image1, &PictureView::copperCounted, this, &TOslFrmMain::Image1CopperCounted);
    connect(btnFit, &QToolButton::clicked, ScrollBox1, &PictureScrollArea::fitToView);
    connect(btnActual, &QToolButton::clicked, ScrollBox1, &PictureScrollArea::showActualSize);
    connect(btnZoomIn, &QToolButton::clicked, ScrollBox1, &PictureScrollArea::zoomIn);
    connect(btnZoomOut, &QToolButton::clicked, ScrollBox1, &PictureScrollArea::zoomOut);
    connect(btnCopper, &QToolButton::toggled, this, &TOslFrmMain::btnCopperClick);
    connect(btnDim, &QToolButton::toggled, Image1, &PictureView::setRestDimmed);
    connect(btnObjects, &QToolButton::toggled, this, &TOslFrmMain::btnObjectsClick);
    connect(Image1, &PictureView::objectsChanged, this, &TOslFrmMain::Image1ObjectsChanged);
    connect(lstCl, &QListWidget::itemSelectionChanged, this, &TOslFrmMain::lstClSelChange);
    // The overlay follows every change of the list, however it is made.
    const QAbstractItemModel *colours = lstCl->model();
    connect(colours, &QAbstractItemModel::rowsInserted, this, &TOslFrmMain::coloursChanged);
    connect(colours, &QAbstractItemModel::rowsRemoved, this, &TOslFrmMain::coloursChanged);
    connect(colours, &QAbstractItemModel::dataChanged, this, &TOslFrmMain::coloursChanged);
    connect(colours, &QAbstractItemModel::modelReset, this, &TOslFrmMain::coloursChanged);
}

void TOslFrmMain::createViewActions()
{
    // Shortcuts anywhere in the window; a disabled button ignores its click.
    const auto shortcut = [this](const QList<QKeySequence> &keys, QToolButton *button) {
        auto *action = new QAction(this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, button, &QToolButton::click);
        addAction(action);
    };
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
             btnZoomIn);
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, btnZoomOut);
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_0)}, btnFit);
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_1)}, btnActual);
}

void TOslFrmMain::createToolBar(QWidget *parent)
{
    CoolBar1 = new QFrame(parent);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    CoolBar1->setFrameShape(QFrame::StyledPanel);
    CoolBar1->setFrameShadow(QFrame::Raised);
    CoolBar1->setFixedHeight(58);
    auto *band = new QHBoxLayout(CoolBar1);
    band->setContentsMargins(2, 2, 2, 2);
    band->setSpacing(0);

    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(48, 48));
    ToolBar1->setMinimumHeight(54);
    ToolBar1->layout()->setContentsMargins(0, 0, 0, 0);
    ToolBar1->layout()->setSpacing(0);
    ToolButton1 = toolButton(ToolBar1, "ToolButton1", QStringLiteral(":/open.png"),
                             QStringLiteral("打开图片"));
    ToolButton2 = toolButton(ToolBar1, "ToolButton2", QStringLiteral(":/convert.png"),
                             QStringLiteral("转换"));
    btnFit = toolButton(ToolBar1, "btnFit", QStringLiteral(":/fit.png"),
                        QStringLiteral("适合窗口：显示整幅图片 (Ctrl+0)"));
    btnActual = toolButton(ToolBar1, "btnActual", QStringLiteral(":/actual.png"),
                           QStringLiteral("实际大小：一个像素对一个屏幕点 (Ctrl+1)"));
    btnZoomIn = toolButton(ToolBar1, "btnZoomIn", QStringLiteral(":/zoomin.png"),
                           QStringLiteral("放大 (Ctrl++，或 Ctrl+滚轮)"));
    btnZoomOut = toolButton(ToolBar1, "btnZoomOut", QStringLiteral(":/zoomout.png"),
                            QStringLiteral("缩小 (Ctrl+-，或 Ctrl+滚轮)"));
    btnCopper = toolButton(ToolBar1, "btnCopper", QStringLiteral(":/copper.png"),
                           QStringLiteral("显示铜箔：标出将转换为铜箔的像素"));
    btnDim = toolButton(ToolBar1, "btnDim", QStringLiteral(":/dim.png"),
                        QStringLiteral("暗化其余：显示铜箔时，其余像素变暗"));
    ToolButton4 =
        toolButton(ToolBar1, "ToolButton4", QStringLiteral(":/about.png"), QStringLiteral("关于"));
    btnObjects = toolButton(ToolBar1, "btnObjects", QStringLiteral(":/objects.png"),
                            QStringLiteral("显示对象：画出在铜箔中识别的走线、焊盘和过孔，"
                                           "即按对象转换时所得"));
    btnCopper->setCheckable(true);
    btnDim->setCheckable(true);
    btnObjects->setCheckable(true);
    for (QToolButton *button :
         {ToolButton2, btnFit, btnActual, btnZoomIn, btnZoomOut, btnCopper, btnObjects})
        button->setEnabled(false);
    ToolBar1->addWidget(ToolButton1);
    ToolBar1->addWidget(toolSeparator(ToolBar1, "ToolButton6"));
    ToolBar1->addWidget(ToolButton2);
    ToolBar1->addWidget(toolSeparator(ToolBar1, "ToolButton5"));
    for (QToolButton *button : {btnFit, btnActual, btnZoomIn, btnZoomOut})
        ToolBar1->addWidget(button);
    ToolBar1->addWidget(toolSeparator(ToolBar1, "ToolButton7"));
    ToolBar1->addWidget(btnCopper);
    ToolBar1->addWidget(btnDim);
    ToolBar1->addWidget(btnObjects);
    ToolBar1->addWidget(toolSeparator(ToolBar1, "ToolButton8"));
    ToolBar1->addWidget(ToolButton4);
    band->addWidget(ToolBar1);
    band->addStretch(1);
}

void TOslFrmMain::createLeftPanel(QWidget *parent)
{
    Panel2 = new QWidget(parent);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(194);
    Panel2->setEnabled(false);
    // Captions on the frame line, as the layout's coordinates assume, in every style.
    Panel2->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 2px; }"));

    grp1 = placed(new QGroupBox(QStringLiteral("转换操作"), Panel2), "grp1", 13, 4, 169, 85);
    RadioButton1 =
        placed(new QRadioButton(QStringLiteral("PCB格式"), grp1), "RadioButton1", 13, 24, 66, 17);
    RadioButton2 =
        placed(new QRadioButton(QStringLiteral("ASC格式"), grp1), "RadioButton2", 85, 24, 65, 17);
    RadioButton1->setChecked(true);
    SpeedButton1 = speedButton(grp1, "SpeedButton1", QStringLiteral("水平镜像"), 17, 47);
    SpeedButton2 = speedButton(grp1, "SpeedButton2", QStringLiteral("垂直镜像"), 80, 47);

    GroupBox1 = placed(new QGroupBox(QStringLiteral("X,Y方向分辨率"), Panel2), "GroupBox1", 13, 95,
                       169, 65);
    edtx = placed(new DigitEdit(QStringLiteral("600"), GroupBox1), "edtx", 18, 26, 61, 20);
    edty = placed(new DigitEdit(QStringLiteral("600"), GroupBox1), "edty", 90, 26, 61, 20);
    // Below the boxes, inside the frame: shown only while the file states another resolution.
    lblres = placed(new QLabel(GroupBox1), "lblres", 18, 47, 133, 14);
    lblres->setToolTip(
        QStringLiteral("图片文件中记录的分辨率与上面输入的不同；转换使用输入框中的值。"));
    lblres->hide();

    GroupBox2 = placed(new QGroupBox(QStringLiteral("保留区颜色设置"), Panel2), "GroupBox2", 13,
                       166, 169, 241);
    pColor = placed(new ColourSwatch(GroupBox2), "pColor", 8, 24, 153, 41);
    lstCl = placed(new QListWidget(GroupBox2), "lstCl", 8, 72, 153, 82);
    lstCl->setSelectionMode(QAbstractItemView::SingleSelection);
    lstCl->setUniformItemSizes(true);
    lstCl->setToolTip(QStringLiteral("Ctrl+左键点图片加入颜色；Ctrl+右键删除所选颜色；"
                                     "指针停在某项上时，铜箔显示只标出该颜色的像素"));
    lstCl->viewport()->setMouseTracking(true);
    lstCl->viewport()->installEventFilter(this);
    createToleranceControl();

    GroupBox3 =
        placed(new QGroupBox(QStringLiteral("转出设置"), Panel2), "GroupBox3", 13, 413, 169, 108);
    Label1 = label(GroupBox3, "Label1", QStringLiteral("转出层："), 8, 36);
    cmbbox = placed(new QComboBox(GroupBox3), "cmbbox", 56, 32, 105, 20);
    cmbbox->addItems(layerNames);
    cmbbox->setCurrentIndex(0);
    Label2 = label(GroupBox3, "Label2", QStringLiteral("线宽(Mil)："), 8, 76);
    edtmil = placed(new DigitEdit(QStringLiteral("2"), GroupBox3), "edtmil", 80, 72, 65, 20);

    // Typed keys go through the key filter; text that comes any other way, through the box.
    for (DigitEdit *edit : {edtx, edty, edtmil})
        edit->installEventFilter(this);
    for (DigitEdit *edit : {edtx, edty}) {
        connect(edit, &QLineEdit::textChanged, this, &TOslFrmMain::showFileResolution);
        connect(edit, &QLineEdit::textChanged, this, &TOslFrmMain::objectResolutionChanged);
    }
}

void TOslFrmMain::createToleranceControl()
{
    const QString hint = QStringLiteral("所选颜色的容差 (CIE76 色差 ΔE，0 只取该颜色本身)："
                                        "与该颜色相差不超过容差的像素都转换为铜箔；"
                                        "未选颜色时，设定下一次取色的容差");
    lblTol = label(GroupBox2, "lblTol", QStringLiteral("容差"), 8, 163);
    lblTol->setToolTip(hint);
    spnTol = placed(new QDoubleSpinBox(GroupBox2), "spnTol", 40, 160, 70, 20);
    spnTol->setRange(0, PickedColour::maxTolerance);
    spnTol->setSingleStep(1.0 / toleranceSteps);
    spnTol->setDecimals(1);
    spnTol->setAccelerated(true);
    spnTol->setToolTip(hint);
    sldTol = placed(new QSlider(Qt::Horizontal, GroupBox2), "sldTol", 8, 184, 153, 18);
    sldTol->setRange(0, int(PickedColour::maxTolerance) * toleranceSteps);
    sldTol->setPageStep(5 * toleranceSteps);
    sldTol->setToolTip(hint);
    lblCopper = placed(new QLabel(GroupBox2), "lblCopper", 8, 207, 153, 16);
    lblCopper->setToolTip(QStringLiteral("显示铜箔时：将转换为铜箔的像素数，及其占整幅图片的比例"));
    lblObjects = placed(new QLabel(GroupBox2), "lblObjects", 8, 223, 153, 16);
    lblObjects->setToolTip(QStringLiteral("显示对象时：识别出的走线段（线）、焊盘（盘）和过孔（孔）"
                                          "的个数；颜色、容差、分辨率或图片改变后重新识别。"
                                          "识别需要相同的 X、Y 分辨率"));

    connect(spnTol, &QDoubleSpinBox::valueChanged, this, [this](double tolerance) {
        const QSignalBlocker blocker(sldTol);
        sldTol->setValue(qRound(tolerance * toleranceSteps));
        spnTolChange(tolerance);
    });
    connect(sldTol, &QSlider::valueChanged, this, [this](int steps) {
        const QSignalBlocker blocker(spnTol);
        spnTol->setValue(double(steps) / toleranceSteps);
        spnTolChange(spnTol->value());
    });
}

void TOslFrmMain::arrangeTabOrder()
{
    const QList<QWidget *> order = {ToolButton1,  ToolButton2,  btnFit, btnActual,  btnZoomIn,
                                    btnZoomOut,   btnCopper,    btnDim, btnObjects, ToolButton4,
                                    RadioButton1, RadioButton2, edtx,   edty,       lstCl,
                                    spnTol,       sldTol,       cmbbox, edtmil,     ScrollBox1};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TOslFrmMain::FormCreate()
{
    const Settings settings = SettingsFile(m_settingsPath).load();
    // Whatever the file holds is shown: a conversion reports what is not a number.
    edtx->setStoredText(settings.xres);
    edty->setStoredText(settings.yres);
    edtmil->setStoredText(settings.mil);
    const bool known = settings.layer >= 0 && settings.layer < cmbbox->count();
    cmbbox->setCurrentIndex(known ? settings.layer : -1);
    m_tolerance = settings.tolerance;
    showTolerance(m_tolerance);
    objectResolutionChanged();
    bclose = true;
}

void TOslFrmMain::FormDestroy()
{
    if (!bclose)
        return; // a run was going: its settings are not the ones to keep
    Settings settings;
    settings.xres = edtx->text();
    settings.yres = edty->text();
    settings.mil = edtmil->text();
    settings.layer = cmbbox->currentIndex();
    settings.tolerance = m_tolerance;
    try {
        SettingsFile(m_settingsPath).save(settings);
    } catch (...) {
        showError(errorMessage(std::current_exception()));
    }
}

void TOslFrmMain::ToolButton1Click()
{
    const QString fileName = openFileName(openFilter);
    if (fileName.isEmpty())
        return;
    try {
        LoadedPicture loaded = loadPictureFile(fileName);
        Image1->pictureAboutToChange();
        m_picture = std::move(loaded.picture); // a running conversion keeps its own copy
        m_picturePath = fileName;
        m_fileResolution = loaded.resolution;
    } catch (...) {
        showError(errorMessage(std::current_exception()));
        return;
    }
    showFileResolution();
    Image1->pictureChanged();
    for (QWidget *control :
         std::initializer_list<QWidget *>{ToolButton2, btnFit, btnActual, btnZoomIn, btnZoomOut,
                                          btnCopper, btnObjects, Panel2, ScrollBox1})
        control->setEnabled(true);
    ScrollBox1->fitToView();
}

void TOslFrmMain::ToolButton2Click()
{
    if (lstCl->count() == 0 || m_run->isRunning())
        return;
    try {
        // Refuse bad resolutions before the user picks a file, not after it was created.
        const std::int32_t xres = parseResolution(edtx->text(), u"X");
        const std::int32_t yres = parseResolution(edty->text(), u"Y");
        // Every format and kind of shape, the one of the selected format button first.
        const QList<SaveChoice> choices =
            saveChoices(RadioButton1->isChecked() ? pcbFormat() : ascFormat());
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
        request.colours = pickedColours();
        request.xres = xres;
        request.yres = yres;
        request.width = edtmil->text();
        request.layerIndex = cmbbox->currentIndex();
        request.format = choice.format;
        request.shapes = choice.shapes;
        request.outputPath = outputPath;
        request.picturePath = m_picturePath;
        if (m_run->start(request))
            bclose = false;
    } catch (...) {
        showError(errorMessage(std::current_exception()));
    }
}

void TOslFrmMain::ToolButton4Click()
{
    TAboutBox aboutBox(this);
    aboutBox.exec();
}

void TOslFrmMain::SpeedButton1Click()
{
    if (m_picture.isNull())
        return;
    Image1->pictureAboutToChange();
    mirrorHorizontally(m_picture);
    Image1->pictureChanged();
}

void TOslFrmMain::SpeedButton2Click()
{
    if (m_picture.isNull())
        return;
    Image1->pictureAboutToChange();
    mirrorVertically(m_picture);
    Image1->pictureChanged();
}

bool TOslFrmMain::edtxKeyPress(const QKeyEvent *event) const
{
    // Focus moves and Delete produce no character to filter, whatever text the system attaches.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return false;
    default:
        break;
    }
    const QString text = event->text();
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); });
}

void TOslFrmMain::Image1MouseMove(int x, int y)
{
    setSwatchColour(colourAt(m_picture, x, y));
}

void TOslFrmMain::Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    if (button != Qt::LeftButton || !shift.testFlag(Qt::ControlModifier))
        return;
    const QList<PickedColour> listed = pickedColours();
    if (std::any_of(listed.begin(), listed.end(),
                    [this](const PickedColour &picked) { return picked.colour == m_swatchColour; }))
        return;
    lstCl->addItem(PickedColour{m_swatchColour, m_tolerance}.text());
    lstCl->item(lstCl->count() - 1)->setSizeHint(QSize(1, 12));
}

void TOslFrmMain::lstClMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    const QList<QListWidgetItem *> selected = lstCl->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem *item = selected.first();
    if (button == Qt::LeftButton) {
        if (const auto picked = PickedColour::fromText(item->text()))
            setSwatchColour(picked->colour);
    } else if (button == Qt::RightButton && shift.testFlag(Qt::ControlModifier)) {
        delete item;
        lstCl->clearSelection();
    }
}

void TOslFrmMain::lstClMouseMove(int x, int y)
{
    const QListWidgetItem *item = lstCl->itemAt(x, y);
    const int hovered = item ? lstCl->row(item) : -1;
    if (hovered == m_hoveredItem)
        return;
    m_hoveredItem = hovered;
    Image1->setShownItem(hovered);
}

void TOslFrmMain::lstClMouseLeave()
{
    if (m_hoveredItem < 0)
        return;
    m_hoveredItem = -1;
    Image1->setShownItem(-1);
}

void TOslFrmMain::lstClSelChange()
{
    const QList<QListWidgetItem *> selected = lstCl->selectedItems();
    const auto picked =
        selected.isEmpty() ? std::nullopt : PickedColour::fromText(selected.first()->text());
    showTolerance(picked ? picked->tolerance : m_tolerance);
}

void TOslFrmMain::spnTolChange(double tolerance)
{
    m_tolerance = tolerance;
    const QList<QListWidgetItem *> selected = lstCl->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem *item = selected.first();
    const auto picked = PickedColour::fromText(item->text());
    if (!picked || picked->tolerance == tolerance)
        return;
    item->setText(PickedColour{picked->colour, tolerance}.text());
}

void TOslFrmMain::btnCopperClick(bool shown)
{
    Image1->setOverlayShown(shown);
}

void TOslFrmMain::Image1CopperCounted(qint64 pixels)
{
    const qint64 total = qint64(m_picture.width()) * m_picture.height();
    if (!btnCopper->isChecked() || total == 0) {
        lblCopper->clear();
    } else if (pixels < 0) {
        lblCopper->setText(QStringLiteral("统计中…"));
    } else {
        const QLocale locale(QLocale::Chinese, QLocale::China);
        lblCopper->setText(
            QStringLiteral("%1 像素 (%2%)")
                .arg(locale.toString(pixels),
                     QString::number(100.0 * double(pixels) / double(total), 'f', 1)));
    }
}

void TOslFrmMain::btnObjectsClick(bool shown)
{
    Image1->setObjectsShown(shown);
}

void TOslFrmMain::Image1ObjectsChanged()
{
    const ObjectRecognition &recognition = Image1->objectRecognition();
    switch (recognition.state()) {
    case ObjectRecognition::State::Inactive:
        lblObjects->clear();
        break;
    case ObjectRecognition::State::Working:
        lblObjects->setText(QStringLiteral("识别中…"));
        break;
    case ObjectRecognition::State::NoResolution:
        lblObjects->setText(QStringLiteral("分辨率无效"));
        break;
    case ObjectRecognition::State::Failed:
        lblObjects->setText(QStringLiteral("内存不足，未能识别"));
        break;
    case ObjectRecognition::State::Done: {
        const std::shared_ptr<const ObjectIndex> objects = recognition.objects();
        const qsizetype vias = objects ? objects->viaCount() : 0;
        const qsizetype pads = objects ? qsizetype(objects->pads().size()) - vias : 0;
        const qsizetype tracks = objects ? qsizetype(objects->tracks().size()) : 0;
        lblObjects->setText(QStringLiteral("线 %1 盘 %2 孔 %3").arg(tracks).arg(pads).arg(vias));
        break;
    }
    }
}

void TOslFrmMain::WorkerDone(const QString &error)
{
    if (error.isEmpty())
        showMessage(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("转换完成！"));
    else
        showError(error);
    bclose = true;
}

bool TOslFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == edtx || watched == edty || watched == edtmil))
        return edtxKeyPress(static_cast<QKeyEvent *>(event));

    if (watched == lstCl->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
        lstClMouseMove(position.x(), position.y());
    } else if (watched == lstCl->viewport() && event->type() == QEvent::Leave) {
        lstClMouseLeave();
    }

    const bool listPress =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (listPress && watched == lstCl->viewport() && lstCl->isEnabled()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button moves the selection, and it never toggles it off.
        if (mouse->button() == Qt::LeftButton) {
            if (QListWidgetItem *item = lstCl->itemAt(mouse->position().toPoint()))
                lstCl->setCurrentItem(item);
            lstCl->setFocus(Qt::MouseFocusReason);
        }
        lstClMouseDown(mouse->button(), mouse->modifiers());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TOslFrmMain::closeEvent(QCloseEvent *event)
{
    // Stop a run while the event loop still serves its workers; bclose stays false, so the
    // settings are not saved and the unfinished file is discarded.
    m_run->abort();
    QMainWindow::closeEvent(event);
}

void TOslFrmMain::setSwatchColour(TraceColour colour)
{
    m_swatchColour = colour;
    pColor->setColour(colour);
}

void TOslFrmMain::showTolerance(double tolerance)
{
    const QSignalBlocker spinBlocker(spnTol);
    const QSignalBlocker sliderBlocker(sldTol);
    spnTol->setValue(tolerance);
    sldTol->setValue(qRound(tolerance * toleranceSteps));
}

QList<PickedColour> TOslFrmMain::pickedColours() const
{
    QList<PickedColour> colours;
    for (int row = 0; row < lstCl->count(); ++row)
        if (const auto picked = PickedColour::fromText(lstCl->item(row)->text()))
            colours.append(*picked);
    return colours;
}

void TOslFrmMain::coloursChanged()
{
    Image1->setCopperColours(pickedColours());
}

void TOslFrmMain::showError(const QString &message)
{
    // The application title is the caption of every error box.
    showMessage(QMessageBox::Critical, QCoreApplication::applicationName(), message);
}

void TOslFrmMain::showFileResolution()
{
    const bool differs =
        m_fileResolution && (typedResolution(edtx->text()) != m_fileResolution->x ||
                             typedResolution(edty->text()) != m_fileResolution->y);
    if (differs)
        lblres->setText(
            QStringLiteral("文件：%1 x %2 dpi").arg(m_fileResolution->x).arg(m_fileResolution->y));
    lblres->setVisible(differs);
}

void TOslFrmMain::objectResolutionChanged()
{
    // Nothing to recognise at without one resolution: the view says so, as the conversion would.
    const auto x = typedResolution(edtx->text());
    const auto y = typedResolution(edty->text());
    Image1->setObjectDotsPerInch(x && x == y ? *x : 0);
}

void TOslFrmMain::showProgressRange(qint64 maximum)
{
    m_progressDivisor = maximum / INT_MAX + 1;
    prgbr->setRange(0, int(maximum / m_progressDivisor));
}

void TOslFrmMain::showProgress(qint64 position)
{
    // The bar repaints only when its integer value moves.
    const int value = int(position / m_progressDivisor);
    if (value != prgbr->value())
        prgbr->setValue(value);
}
