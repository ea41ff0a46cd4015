#pragma once

#include <QMainWindow>

// The main window of the program: the personnel register.
class TAnsattVindu : public QMainWindow {
    Q_OBJECT
public:
    explicit TAnsattVindu(QWidget* parent = nullptr);
};
