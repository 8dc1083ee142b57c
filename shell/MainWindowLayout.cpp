// The window's controls: made, named, placed and connected. The captions, object names and
// coordinates are the window's published face; tests find the controls by their names.
#include "MainWindow.h"

#include "ColourListModel.h"
#include "ColourSwatch.h"
#include "DigitEdit.h"
#include "PictureScrollArea.h"
#include "PictureView.h"
#include "TwoSidedRun.h"
#include "TwoSidedViews.h"
#include "run/ConversionRun.h"
#include "run/RunInputs.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

namespace {

const QStringList layerNames = {
    QStringLiteral("Top  Layer"),    QStringLiteral("1  Mid  layer"),
    QStringLiteral("2  Mid  layer"), QStringLiteral("3  Mid  layer"),
    QStringLiteral("4  Mid  layer"), QStringLiteral("Bottom  layer"),
    QStringLiteral("Top  Overlay"),  QStringLiteral("Bottom  Overlay"),
};

// Tolerance steps of the slider: two a unit of delta E.
constexpr int toleranceSteps = 2;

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

// A tool bar button with a caption instead of a picture, that stays down while its side shows.
QToolButton *sideButton(QWidget *parent, const char *name, const QString &caption,
                        const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(40, 54);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setToolTip(hint);
    return button;
}

QWidget *toolSeparator(QWidget *parent, const char *name)
{
    auto *separator = new QWidget(parent);
    separator->setObjectName(QLatin1String(name));
    separator->setFixedWidth(8);
    return separator;
}

// A list of picked colours, one a row, selected one at a time.
QListView *colourList(QWidget *parent, const char *name, ColourListModel *model, int top)
{
    auto *list = placed(new QListView(parent), name, 8, top, 153, 70);
    list->setModel(model);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    return list;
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

void MainWindow::createControls()
{
    auto *client = new QWidget(this);
    auto *rows = new QVBoxLayout(client);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    createToolBar(client);
    rows->addWidget(m_toolBand);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    createSettingsPanel(client);
    middle->addWidget(m_settingsPanel);

    m_scrollArea = new PictureScrollArea(client);
    m_scrollArea->setObjectName(QStringLiteral("ScrollBox1"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_pictureView = new PictureView;
    m_pictureView->setObjectName(QStringLiteral("Image1"));
    m_pictureView->setPicture(&m_picture);
    m_scrollArea->setPictureView(m_pictureView);
    m_scrollArea->setEnabled(false);
    middle->addWidget(m_scrollArea, 1);
    rows->addLayout(middle, 1);

    m_progressBar = new QProgressBar(client);
    m_progressBar->setObjectName(QStringLiteral("prgbr"));
    m_progressBar->setFixedHeight(17);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    rows->addWidget(m_progressBar);

    setCentralWidget(client);
    createViewActions();
    arrangeTabOrder();
    connectControls();
}

void MainWindow::connectControls()
{
    connect(m_openButton, &QToolButton::clicked, this, &MainWindow::openPicture);
    connect(m_openBottomButton, &QToolButton::clicked, this, &MainWindow::openBottomPicture);
    connect(m_topSideButton, &QToolButton::clicked, this, [this] { showSide(SideView::Top); });
    connect(m_bottomSideButton, &QToolButton::clicked, this,
            [this] { showSide(SideView::Bottom); });
    connect(m_bothSidesButton, &QToolButton::clicked, this, [this] { showSide(SideView::Both); });
    connect(m_sidesViews, &TwoSidedViews::changed, this, &MainWindow::sidesViewsChanged);
    connect(m_twoSidedRun, &TwoSidedRun::completed, this, &MainWindow::twoSidedCompleted);
    connect(m_convertButton, &QToolButton::clicked, this, &MainWindow::convert);
    connect(m_aboutButton, &QToolButton::clicked, this, &MainWindow::showAbout);
    connect(m_mirrorHorizontallyButton, &QToolButton::clicked, this,
            &MainWindow::mirrorHorizontally);
    connect(m_mirrorVerticallyButton, &QToolButton::clicked, this, &MainWindow::mirrorVertically);
    connect(m_pictureView, &PictureView::pointerMoved, this, &MainWindow::pointerMovedTo);
    connect(m_pictureView, &PictureView::pressed, this,
            [this](QPoint pixel, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
                // A press may come without a move before it (touch, a tool); the swatch must
                // hold the pixel under the pointer when the colour is taken.
                pointerMovedTo(pixel);
                pictureClicked(button, modifiers);
            });
    connect(m_pictureView, &PictureView::copperCounted, this, &MainWindow::showCopperCount);
    connect(m_fitButton, &QToolButton::clicked, m_scrollArea, &PictureScrollArea::fitToView);
    connect(m_actualSizeButton, &QToolButton::clicked, m_scrollArea,
            &PictureScrollArea::showActualSize);
    connect(m_zoomInButton, &QToolButton::clicked, m_scrollArea, &PictureScrollArea::zoomIn);
    connect(m_zoomOutButton, &QToolButton::clicked, m_scrollArea, &PictureScrollArea::zoomOut);
    connect(m_copperButton, &QToolButton::toggled, m_pictureView, &PictureView::setOverlayShown);
    connect(m_dimButton, &QToolButton::toggled, m_pictureView, &PictureView::setRestDimmed);
    connect(m_objectsButton, &QToolButton::toggled, m_pictureView, &PictureView::setObjectsShown);
    connect(m_objectsButton, &QToolButton::toggled, this, &MainWindow::putOutNet);
    connect(m_pictureView, &PictureView::objectsChanged, this, &MainWindow::showObjectCount);
    connect(m_colourList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::colourSelectionChanged);
    // The overlay follows every change of the list, however it is made.
    connect(m_colours, &QAbstractItemModel::rowsInserted, this, &MainWindow::coloursChanged);
    connect(m_colours, &QAbstractItemModel::rowsRemoved, this, &MainWindow::coloursChanged);
    connect(m_colours, &QAbstractItemModel::dataChanged, this, &MainWindow::coloursChanged);
    connect(m_colours, &QAbstractItemModel::modelReset, this, &MainWindow::coloursChanged);
    // The background and the despeckling too; a bottom's empty list takes the top's background.
    for (ColourListModel *list : {m_background, m_colours}) {
        connect(list, &QAbstractItemModel::rowsInserted, this, &MainWindow::backgroundChanged);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &MainWindow::backgroundChanged);
        connect(list, &QAbstractItemModel::modelReset, this, &MainWindow::backgroundChanged);
    }
    connect(m_despeckleBox, &QSpinBox::valueChanged, this, &MainWindow::backgroundChanged);
    for (DigitEdit *edit : {m_xResolutionEdit, m_yResolutionEdit}) {
        connect(edit, &QLineEdit::textChanged, this, &MainWindow::showFileResolution);
        connect(edit, &QLineEdit::textChanged, this, &MainWindow::objectResolutionChanged);
    }
    connect(m_run, &ConversionRun::progressRangeChanged, this, &MainWindow::showProgressRange);
    connect(m_run, &ConversionRun::progressChanged, this, &MainWindow::showProgress);
    connect(m_run, &ConversionRun::completed, this, &MainWindow::conversionCompleted);
}

void MainWindow::createViewActions()
{
    // Shortcuts anywhere in the window; a disabled button ignores its click.
    const auto shortcut = [this](const QList<QKeySequence> &keys, QToolButton *button) {
        auto *action = new QAction(this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, button, &QToolButton::click);
        addAction(action);
    };
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
             m_zoomInButton);
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, m_zoomOutButton);
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_0)}, m_fitButton);
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_1)}, m_actualSizeButton);
}

void MainWindow::createToolBar(QWidget *parent)
{
    m_toolBand = new QFrame(parent);
    m_toolBand->setObjectName(QStringLiteral("CoolBar1"));
    m_toolBand->setFrameShape(QFrame::StyledPanel);
    m_toolBand->setFrameShadow(QFrame::Raised);
    m_toolBand->setFixedHeight(58);
    auto *band = new QHBoxLayout(m_toolBand);
    band->setContentsMargins(2, 2, 2, 2);
    band->setSpacing(0);

    m_toolBar = new QToolBar(m_toolBand);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(48, 48));
    m_toolBar->setMinimumHeight(54);
    m_toolBar->layout()->setContentsMargins(0, 0, 0, 0);
    m_toolBar->layout()->setSpacing(0);
    m_openButton = toolButton(m_toolBar, "ToolButton1", QStringLiteral(":/open.png"),
                              QStringLiteral("打开图片"));
    m_openBottomButton =
        toolButton(m_toolBar, "btnOpenBottom", QStringLiteral(":/open.png"),
                   QStringLiteral("打开底层图片：电路板底面的扫描图，照扫描时的样子"
                                  "（从下面看）；转换时按两面的孔对齐，"
                                  "写出带网络的双面板"));
    m_topSideButton = sideButton(m_toolBar, "btnTopSide", QStringLiteral("顶层"),
                                 QStringLiteral("显示顶层图片及其颜色"));
    m_bottomSideButton =
        sideButton(m_toolBar, "btnBottomSide", QStringLiteral("底层"),
                   QStringLiteral("显示底层图片及其颜色：两面对齐后去掉镜像、转到顶层的位置，"
                                  "否则照扫描时的样子"));
    m_bothSidesButton =
        sideButton(m_toolBar, "btnBothSides", QStringLiteral("双面"),
                   QStringLiteral("两面对齐后透视显示：顶层铜箔红色，底层铜箔蓝色，重叠处紫色"));
    m_topSideButton->setChecked(true);
    m_convertButton = toolButton(m_toolBar, "ToolButton2", QStringLiteral(":/convert.png"),
                                 QStringLiteral("转换"));
    m_fitButton = toolButton(m_toolBar, "btnFit", QStringLiteral(":/fit.png"),
                             QStringLiteral("适合窗口：显示整幅图片 (Ctrl+0)"));
    m_actualSizeButton = toolButton(m_toolBar, "btnActual", QStringLiteral(":/actual.png"),
                                    QStringLiteral("实际大小：一个像素对一个屏幕点 (Ctrl+1)"));
    m_zoomInButton = toolButton(m_toolBar, "btnZoomIn", QStringLiteral(":/zoomin.png"),
                                QStringLiteral("放大 (Ctrl++，或 Ctrl+滚轮)"));
    m_zoomOutButton = toolButton(m_toolBar, "btnZoomOut", QStringLiteral(":/zoomout.png"),
                                 QStringLiteral("缩小 (Ctrl+-，或 Ctrl+滚轮)"));
    m_copperButton = toolButton(m_toolBar, "btnCopper", QStringLiteral(":/copper.png"),
                                QStringLiteral("显示铜箔：标出将转换为铜箔的像素"));
    m_dimButton = toolButton(m_toolBar, "btnDim", QStringLiteral(":/dim.png"),
                             QStringLiteral("暗化其余：显示铜箔时，其余像素变暗"));
    m_aboutButton =
        toolButton(m_toolBar, "ToolButton4", QStringLiteral(":/about.png"), QStringLiteral("关于"));
    m_objectsButton = toolButton(m_toolBar, "btnObjects", QStringLiteral(":/objects.png"),
                                 QStringLiteral("显示对象：画出在铜箔中识别的走线、焊盘和过孔，"
                                                "即按对象转换时所得"));
    m_copperButton->setCheckable(true);
    m_dimButton->setCheckable(true);
    m_objectsButton->setCheckable(true);
    for (QToolButton *button :
         {m_convertButton, m_fitButton, m_actualSizeButton, m_zoomInButton, m_zoomOutButton,
          m_copperButton, m_objectsButton, m_topSideButton, m_bottomSideButton, m_bothSidesButton})
        button->setEnabled(false);
    m_toolBar->addWidget(m_openButton);
    m_toolBar->addWidget(m_openBottomButton);
    m_toolBar->addWidget(m_topSideButton);
    m_toolBar->addWidget(m_bottomSideButton);
    m_toolBar->addWidget(m_bothSidesButton);
    m_toolBar->addWidget(toolSeparator(m_toolBar, "ToolButton6"));
    m_toolBar->addWidget(m_convertButton);
    m_toolBar->addWidget(toolSeparator(m_toolBar, "ToolButton5"));
    for (QToolButton *button : {m_fitButton, m_actualSizeButton, m_zoomInButton, m_zoomOutButton})
        m_toolBar->addWidget(button);
    m_toolBar->addWidget(toolSeparator(m_toolBar, "ToolButton7"));
    m_toolBar->addWidget(m_copperButton);
    m_toolBar->addWidget(m_dimButton);
    m_toolBar->addWidget(m_objectsButton);
    m_toolBar->addWidget(toolSeparator(m_toolBar, "ToolButton8"));
    m_toolBar->addWidget(m_aboutButton);
    band->addWidget(m_toolBar);
    // How the sides align, in a word; the tooltip says more.
    m_sidesLabel = new QLabel(m_toolBand);
    m_sidesLabel->setObjectName(QStringLiteral("lblSides"));
    m_sidesLabel->setMinimumWidth(60);
    band->addWidget(m_sidesLabel);
    band->addStretch(1);
}

void MainWindow::createSettingsPanel(QWidget *parent)
{
    m_settingsPanel = new QWidget(parent);
    m_settingsPanel->setObjectName(QStringLiteral("Panel2"));
    m_settingsPanel->setFixedWidth(194);
    m_settingsPanel->setEnabled(false);
    // Captions on the frame line, as the layout's coordinates assume, in every style.
    m_settingsPanel->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 2px; }"));

    m_conversionGroup =
        placed(new QGroupBox(QStringLiteral("转换操作"), m_settingsPanel), "grp1", 13, 4, 169, 85);
    m_pcbButton = placed(new QRadioButton(QStringLiteral("PCB格式"), m_conversionGroup),
                         "RadioButton1", 13, 24, 66, 17);
    m_ascButton = placed(new QRadioButton(QStringLiteral("ASC格式"), m_conversionGroup),
                         "RadioButton2", 85, 24, 65, 17);
    m_pcbButton->setChecked(true);
    m_mirrorHorizontallyButton =
        speedButton(m_conversionGroup, "SpeedButton1", QStringLiteral("水平镜像"), 17, 47);
    m_mirrorVerticallyButton =
        speedButton(m_conversionGroup, "SpeedButton2", QStringLiteral("垂直镜像"), 80, 47);

    m_resolutionGroup = placed(new QGroupBox(QStringLiteral("X,Y方向分辨率"), m_settingsPanel),
                               "GroupBox1", 13, 95, 169, 65);
    const QString defaultResolution = QString::number(defaultDotsPerInch);
    m_xResolutionEdit =
        placed(new DigitEdit(defaultResolution, m_resolutionGroup), "edtx", 18, 26, 61, 20);
    m_yResolutionEdit =
        placed(new DigitEdit(defaultResolution, m_resolutionGroup), "edty", 90, 26, 61, 20);
    // Below the boxes, inside the frame: shown only while the file states another resolution.
    m_fileResolutionLabel = placed(new QLabel(m_resolutionGroup), "lblres", 18, 47, 133, 14);
    m_fileResolutionLabel->setToolTip(
        QStringLiteral("图片文件中记录的分辨率与上面输入的不同；转换使用输入框中的值"
                       "（底层图片用文件中记录的值）。"));
    m_fileResolutionLabel->hide();

    m_colourGroup = placed(new QGroupBox(QStringLiteral("保留区颜色设置"), m_settingsPanel),
                           "GroupBox2", 13, 166, 169, 291);
    m_swatch = placed(new ColourSwatch(m_colourGroup), "pColor", 8, 24, 153, 41);
    m_colours = new ColourListModel(this);
    m_colourList = colourList(m_colourGroup, "lstCl", m_colours, 72);
    m_colourList->setToolTip(
        QStringLiteral("Ctrl+左键点图片加入铜箔颜色（Ctrl+Shift+左键加入背景色）；"
                       "Ctrl+右键删除所选颜色；"
                       "指针停在某项上时，铜箔显示只标出该颜色的像素"));
    m_colourList->viewport()->setMouseTracking(true);
    m_colourList->viewport()->installEventFilter(this);
    createToleranceControl();
    const QString backgroundHint =
        QStringLiteral("背景色：不是铜箔的颜色，如阻焊、基板、丝印。Ctrl+Shift+左键点图片加入；"
                       "Ctrl+右键删除所选颜色。有背景色时，每个像素看它离铜箔颜色近"
                       "还是离背景色近（连同周围像素和附近的背景），不必猜容差；"
                       "容差不为 0 时仍限制与铜箔颜色相差多远");
    m_backgroundLabel =
        label(m_colourGroup, "lblBackground", QStringLiteral("背景色 (Ctrl+Shift)"), 8, 195);
    m_backgroundLabel->setToolTip(backgroundHint);
    m_background = new ColourListModel(this);
    m_backgroundList = colourList(m_colourGroup, "lstBackground", m_background, 211);
    m_backgroundList->resize(153, 40);
    m_backgroundList->setToolTip(backgroundHint);
    m_backgroundList->viewport()->installEventFilter(this);

    m_outputGroup = placed(new QGroupBox(QStringLiteral("转出设置"), m_settingsPanel), "GroupBox3",
                           13, 463, 169, 106);
    label(m_outputGroup, "Label1", QStringLiteral("转出层："), 8, 28);
    m_layerBox = placed(new QComboBox(m_outputGroup), "cmbbox", 56, 24, 105, 20);
    m_layerBox->addItems(layerNames);
    m_layerBox->setCurrentIndex(0);
    label(m_outputGroup, "Label2", QStringLiteral("线宽(Mil)："), 8, 56);
    m_trackWidthEdit =
        placed(new DigitEdit(QStringLiteral("2"), m_outputGroup), "edtmil", 80, 52, 65, 20);
    const QString despeckleHint =
        QStringLiteral("去斑：不超过这么多像素的铜箔斑点去掉，铜箔中不超过这么多像素的小孔填上；"
                       "显示铜箔、显示对象和转换都一样（0：每个像素照原样）");
    label(m_outputGroup, "lblDespeckle", QStringLiteral("去斑(像素)："), 8, 84)
        ->setToolTip(despeckleHint);
    m_despeckleBox = placed(new QSpinBox(m_outputGroup), "spnDespeckle", 80, 80, 65, 20);
    m_despeckleBox->setRange(0, 1000);
    m_despeckleBox->setToolTip(despeckleHint);

    // Typed keys go through the key filter; text that comes any other way, through the box.
    for (DigitEdit *edit : {m_xResolutionEdit, m_yResolutionEdit, m_trackWidthEdit})
        edit->installEventFilter(this);
}

void MainWindow::createToleranceControl()
{
    const QString hint = QStringLiteral("所选颜色的容差 (CIE76 色差 ΔE，0 只取该颜色本身)："
                                        "与该颜色相差不超过容差的像素都转换为铜箔；"
                                        "未选颜色时，设定下一次取色的容差");
    m_toleranceLabel = label(m_colourGroup, "lblTol", QStringLiteral("容差"), 8, 151);
    m_toleranceLabel->setToolTip(hint);
    m_toleranceBox = placed(new QDoubleSpinBox(m_colourGroup), "spnTol", 40, 148, 70, 20);
    m_toleranceBox->setRange(0, PickedColour::maxTolerance);
    m_toleranceBox->setSingleStep(1.0 / toleranceSteps);
    m_toleranceBox->setDecimals(1);
    m_toleranceBox->setAccelerated(true);
    m_toleranceBox->setToolTip(hint);
    m_toleranceSlider =
        placed(new QSlider(Qt::Horizontal, m_colourGroup), "sldTol", 8, 172, 153, 18);
    m_toleranceSlider->setRange(0, int(PickedColour::maxTolerance) * toleranceSteps);
    m_toleranceSlider->setPageStep(5 * toleranceSteps);
    m_toleranceSlider->setToolTip(hint);
    m_copperCountLabel = placed(new QLabel(m_colourGroup), "lblCopper", 8, 254, 153, 16);
    m_copperCountLabel->setToolTip(
        QStringLiteral("显示铜箔时：将转换为铜箔的像素数，及其占整幅图片的比例"));
    m_objectCountLabel = placed(new QLabel(m_colourGroup), "lblObjects", 8, 270, 153, 16);
    m_objectCountLabel->setToolTip(
        QStringLiteral("显示对象时：识别出的走线段（线）、焊盘（盘）和过孔（孔）"
                       "的个数；颜色、容差、分辨率或图片改变后重新识别。"
                       "识别需要相同的 X、Y 分辨率"));

    connect(m_toleranceBox, &QDoubleSpinBox::valueChanged, this, [this](double tolerance) {
        const QSignalBlocker blocker(m_toleranceSlider);
        m_toleranceSlider->setValue(qRound(tolerance * toleranceSteps));
        toleranceChanged(tolerance);
    });
    connect(m_toleranceSlider, &QSlider::valueChanged, this, [this](int steps) {
        const QSignalBlocker blocker(m_toleranceBox);
        m_toleranceBox->setValue(double(steps) / toleranceSteps);
        toleranceChanged(m_toleranceBox->value());
    });
}

void MainWindow::showTolerance(double tolerance)
{
    const QSignalBlocker boxBlocker(m_toleranceBox);
    const QSignalBlocker sliderBlocker(m_toleranceSlider);
    m_toleranceBox->setValue(tolerance);
    m_toleranceSlider->setValue(qRound(tolerance * toleranceSteps));
}

void MainWindow::arrangeTabOrder()
{
    const QList<QWidget *> order = {
        m_openButton,      m_openBottomButton, m_topSideButton, m_bottomSideButton,
        m_bothSidesButton, m_convertButton,    m_fitButton,     m_actualSizeButton,
        m_zoomInButton,    m_zoomOutButton,    m_copperButton,  m_dimButton,
        m_objectsButton,   m_aboutButton,      m_pcbButton,     m_ascButton,
        m_xResolutionEdit, m_yResolutionEdit,  m_colourList,    m_toleranceBox,
        m_toleranceSlider, m_backgroundList,   m_layerBox,      m_trackWidthEdit,
        m_despeckleBox,    m_scrollArea};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
