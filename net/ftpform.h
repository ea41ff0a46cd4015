#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "net/ftpclient.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class TFTPform;
}

namespace net {

// The small progress window of one transfer. The transfer runs on the
// user-interface thread, so the window repaints its changed parts itself on
// every event of the session. While it is busy the window is modal and lets
// the event loop run from the session's waits, so that "Avbryt" (or closing
// the window) ends the transfer at once.
class TFTPform : public QWidget, private FtpEvents {
    Q_OBJECT

  public:
    explicit TFTPform(QWidget* parent = nullptr);
    ~TFTPform() override;

    // The download of localPath; true when the fetched file took its place.
    bool HentFil(const QString& localPath);
    // The upload of localPath; true when the server took the whole file.
    bool SendFil(const QString& localPath);

    QLabel* fileLabel() const;
    QProgressBar* progressBar() const;
    QLabel* bytesPanel() const;
    QLabel* statePanel() const;
    QPushButton* cancelButton() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void connected() override;
    void disconnected() override;
    void transferBegins(bool download) override;
    void bytesTransferred(qint64 count) override;
    bool proceed() override;

    void begin(const QString& localPath);
    void end();
    void waitUntilExposed();
    void setState(const QString& text);
    void setMaximum(qint64 size);
    FtpTarget target() const;
    bool replaceLocalFile(const QString& localPath, const QString& temporary,
                          const QString& backup);

    std::unique_ptr<Ui::TFTPform> m_ui;
    bool m_busy = false;
    bool m_cancelRequested = false;
};

}  // namespace net
