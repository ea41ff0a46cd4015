#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class FtpSetup;
}

// "Oppsett på server": the stored settings of one server entry, section
// "SERVER-SETTING-" followed by the suffix, in the main settings file.
namespace net {

class FtpSetup : public QDialog {
    Q_OBJECT

  public:
    explicit FtpSetup(const QString& suffix, QWidget* parent = nullptr);
    ~FtpSetup() override;

    // Fills the fields from the section.
    void Les();
    // Stores the fields in the section; the password only in its encrypted
    // form.
    void Skriv();

  private:
    QString m_suffix;
    std::unique_ptr<Ui::FtpSetup> m_ui;
};

// Shows the dialog modally, captioned "Oppsett FTP-server"; OK stores the
// fields. True when they were stored.
bool ShowFtpSetupDialog(const QString& suffix);
// Lets EnsureFtpSettings show this dialog on a first use (program start).
void UseFtpSetupDialog();

}  // namespace net
