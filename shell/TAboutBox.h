#pragma once

#include <QDialog>

// The about dialog with the program's name, version, instructions and history.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
};
