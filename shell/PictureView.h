#pragma once

#include <QImage>
#include <QWidget>

// Image1: shows the window's picture at 1:1, exactly the picture's size, and reports the pointer
// in picture pixels. It paints straight from the picture, so no display copy is ever made.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    // The picture stays owned by the caller and must outlive the view or be replaced first.
    void setPicture(const QImage *picture);
    // Call after the picture's pixels or size changed (load, mirror).
    void pictureChanged();

signals:
    void pointerMoved(QPoint pixel);
    void pressed(QPoint pixel, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool contains(QPoint pixel) const;

    const QImage *m_picture = nullptr;
};
