#pragma once

#include <QDialog>

// The about dialog with the program's name, version, instructions and history.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit AboutBox(QWidget *parent = nullptr);
};
