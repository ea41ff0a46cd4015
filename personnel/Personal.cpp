#include "personnel/Personal.h"

#include "env/environment.h"

TAnsattVindu::TAnsattVindu(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("AnsattVindu"));
    setWindowTitle(env::ApplicationTitle());
    // The design size of the window.
    resize(546, 443);
}
