#pragma once

// The window under test: one window per test, its dialogs answered by the test, its messages
// collected; and the small pictures and files the window tests share.

#include "MainWindow.h"
#include "ObjectIndex.h"
#include "PictureView.h"
#include "colour/TraceColour.h"
#include "shapes/CopperRows.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QObject>
#include <QScrollArea>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

inline const QByteArray pcbHeader = "PCB FILE 4\r\n";

inline const QByteArray pcbTrailer = "1\r\nENDPCB\r\n";

inline const QByteArray ascHeader = "!PADS-POWERPCB-V2.1-MILS! DESIGN DATABASE ASCII FILE 1.0\r\n"
                                    "*LINES*      LINES ITEMS\r\n"
                                    "*REMARK*  NAME  TYPE  XLOC YLOC PIECES TEXT\r\n"
                                    "*REMARK*  PIECETYPE  CORNERS WIDTH LEVEL PINNUM\r\n"
                                    "*REMARK*  XLOC YLOC BEGINANGLE DELTAANGLE\r\n"
                                    "*REMARK*  XLOC YLOC ORI  LEVEL  HEIGHT WIDTH  MIRRORED\r\n";

inline const QByteArray ascTrailer = "*END*     OF ASCII OUTPUT FILE\r\n";

// One character per pixel: '#' black, '.' white, 'r' red, 'b' blue.
QImage makePicture(const QStringList &rows);

// The records of a track file in sorted order: workers of different colours interleave freely.
QList<QByteArray> sortedRecords(const QByteArray &file, const QByteArray &header,
                                const QByteArray &trailer);

QByteArray readFile(const QString &path);

// Runs the converter to its end: the file it writes is what the window must write for the same
// input. Returns its standard error on a failure, an empty text on success.
QByteArray convertWithCli(const QStringList &arguments);

void writeFile(const QString &path, const QByteArray &bytes);

// Puts text into a box by a way other than typing it, as a user could.
void enterText(QLineEdit *box, const QString &route, const QString &text);

inline const QStringList enteringRoutes = {"context menu paste", "ctrl+v", "shift+insert",
                                           "drag and drop", "input method"};

// Every pixel's colour tells where it is (up to 4096 x 4096): the low bytes of x and y in red
// and green, their high four bits in blue.
QImage coordinatePicture(int width, int height);

QPoint pixelOfColour(TraceColour colour);

// Moves the pointer there, by way of a neighbour: a move to where it is sends no event.
void hover(QWidget *widget, QPoint point);

TraceColour colourOf(const QColor &colour);

// The copper in one colour on white.
QImage pictureOf(const CopperRows &copper, const QColor &colour);

double colourDistance(const QColor &one, QRgb other);

struct Shown
{
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

class WindowTest : public QObject
{
    Q_OBJECT

protected slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    void openWindow(const QByteArray &settings = {});
    void loadPicture(const QImage &picture);
    void openPicture(const QString &fileName);
    QLabel *fileResolution() const { return control<QLabel>("lblres"); }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    template <class T> T *control(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    PictureView *image() const { return control<PictureView>("Image1"); }
    QListView *colourList() const { return control<QListView>("lstCl"); }
    QAbstractItemModel *colours() const { return colourList()->model(); }
    QPoint itemCentre(int row) const
    {
        return colourList()->visualRect(colours()->index(row, 0)).center();
    }
    QStringList colourTexts() const;
    QPoint pointOf(QPoint pixel);
    QImage grabView();
    QScrollArea *scrollArea() const { return control<QScrollArea>("ScrollBox1"); }
    void ctrlClickPicture(QPoint pixel);
    std::shared_ptr<const ObjectIndex> shownObjects() const
    {
        return image()->objectRecognition().objects();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    QList<Shown> m_shown;
    QString m_openName;
    QStringList m_openFilters; // per open dialog shown
    QString m_saveName;
    QStringList m_saveDialogs; // "first filter|its suffix" per save dialog shown
    QStringList m_saveFilters; // every filter of the last one
    QString m_saveFilter;      // the filter to choose; the first when empty
};
