#pragma once

#include <QWidget>

#include "personnel/bindhelp.h"

class QLabel;

// The read-only summary of the current employee on the page "Info": the
// photograph, name and position, address, telephones and the e-mail
// address as a link.
class TPersonFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPersonFrame(QWidget* parent = nullptr);
    void attach(db::DataSource* source);

signals:
    // The e-mail link was clicked.
    void mailRequested(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMailLink();
    personnel::Binder m_binder;
    db::DataSource* m_source = nullptr;
    QLabel* m_mail = nullptr;
    QString m_address;
};
