#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

// Lets a window take a picture file dropped on it from a file manager: one local file, handed to
// open() once the drop is over (so that an error box does not hold up the program it came from).
// Anything else - several files, a web address, text - is refused while it is dragged.
class PictureDrop : public QObject
{
    Q_OBJECT

public:
    PictureDrop(QWidget *target, std::function<void(const QString &fileName)> open);

    // The one local file the data names, or nothing.
    static QString droppedFile(const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(const QString &)> m_open;
};
