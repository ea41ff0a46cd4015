#include "login/bruker.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <exception>
#include <optional>

#include "db/clientconfig.h"
#include "env/catalogue.h"
#include "env/environment.h"
#include "env/hostprobes.h"
#include "env/names.h"
#include "env/settings.h"
#include "env/tableerror.h"
#include "env/textfil.h"
#include "env/userdialogs.h"
#include "net/ftpsettings.h"
#include "net/ftpunit.h"
#include "platform/codepage.h"
#include "platform/icmp.h"
#include "platform/paths.h"
#include "ui/formplacement.h"
#include "ui/passwordfield.h"
#include "ui/windowplacement.h"
#include "ui_bruker.h"

namespace login {

using env::catalogue::File;
namespace {

const QString kTcpIp = QStringLiteral("TCP/IP");
const QString kSingleUser = QStringLiteral("Single User");
const QString kServerMarker = QStringLiteral("ff_server");

// The parameters are examined in their first 127 characters.
constexpr int kParameterLength = 127;
// A hosts file is a few kilobytes; more than this is not one, and reading
// stops there.
constexpr qint64 kMaxHostsBytes = 1024 * 1024;

void reportFailure(const QString& text) {
    env::WriteLog(QStringLiteral("FEIL: ") + text);
    env::Dialogs().showErrorBox(env::ApplicationTitle(), text);
}

// No exception may reach Qt's event handling: a failing handler is logged
// and shown, and the dialog goes on.
template <typename F>
void guarded(F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        reportFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportFailure(QStringLiteral("Ukjent feil i innloggingen"));
    }
}

// The address of the last "ff_server" line: the text before its first tab,
// else before its first blank, else nothing. std::nullopt when no line
// matches or the file cannot be read.
std::optional<QString> serverAddressFromHosts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.read(kMaxHostsBytes);
    if (!file.atEnd()) {
        // The cut may fall inside a line; only whole lines count.
        const qsizetype end = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        bytes.truncate(end < 0 ? 0 : end);
    }
    const QString text = platform::fromCp1252(bytes);
    std::optional<QString> address;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        if (line.contains(kServerMarker)) {
            qsizetype cut = line.indexOf(u'\t');
            if (cut < 0) cut = line.indexOf(u' ');
            address = cut < 0 ? QString() : line.left(cut).toString();
        }
        start = end + 1;
    }
    return address;
}

}  // namespace

TBrukerform::TBrukerform(const QStringList& arguments, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ui(std::make_unique<Ui::TBrukerform>()) {
    buildForm();
    guarded([&] { FormCreate(arguments); });
}

TBrukerform::~TBrukerform() = default;

void TBrukerform::buildForm() {
    // The layout is the designed one of bruker.ui; fonts, colours and the
    // style's pictures are set here, where the design helpers are.
    setFont(ui::designFont(11));
    m_ui->setupUi(this);
    m_ui->Label3->setFont(ui::designFont(24, true));
    ui::setTextColour(m_ui->Label3, ui::navy());
    m_ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_ui->pingknapp->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    setLamp(lampGrey());
    // Leaving the name field loads that user's settings; Return does not, or
    // the dialog would close with them instead of what was typed.
    m_ui->Edit1->installEventFilter(this);
    m_ui->eServer->installEventFilter(this);

    ui::MaskPasswordFields(this);

    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this,
            [this] { guarded([this] { BitBtn2Click(); }); });
    connect(m_ui->merknapp, &QPushButton::clicked, this,
            [this] { guarded([this] { merknappClick(); }); });
    connect(m_ui->eProtocol, &QComboBox::editTextChanged, this,
            [this] { guarded([this] { eProtocolChange(); }); });
    connect(m_ui->eServer, &QLineEdit::textChanged, this,
            [this] { guarded([this] { eProtocolChange(); }); });
    connect(m_ui->ipknapp, &QPushButton::clicked, this,
            [this] { guarded([this] { ipknappClick(); }); });
    connect(m_ui->pingknapp, &QPushButton::clicked, this,
            [this] { guarded([this] { pingknappClick(); }); });
    connect(m_ui->UseConfigServer, &QCheckBox::toggled, this,
            [this] { guarded([this] { UseConfigServerClick(); }); });
}

QString TBrukerform::loginName() const {
    return m_ui->Edit1->text();
}

QString TBrukerform::password() const {
    return m_ui->ePassord->text();
}

void TBrukerform::FormCreate(const QStringList& arguments) {
    QString name = env::HostUserName();
    m_ui->Husk->setChecked(env::value::Bool(env::Key::LoginRemember));
    if (m_ui->Husk->isChecked()) name = env::value::Text(env::Key::Brukernavn);
    for (const QString& argument : arguments) {
        const QString parameter = argument.left(kParameterLength);
        if (!parameter.contains(QLatin1String("-bruker:"))) continue;
        const QString rest = parameter.mid(parameter.indexOf(u':') + 1);
        if (!rest.isEmpty()) name = rest;
    }
    m_ui->Edit1->setText(name);
    env::SetCurrentUserName(name);

    m_ui->eProtocol->addItems(db::FFClientConfigGetProtocolNames());
    m_ui->eProtocol->setCurrentIndex(m_ui->eProtocol->findText(db::FFClientConfigReadProtocol()));
    LoadSettings();
    setFixedSize(width(), kHeightOptionsHidden);
}

void TBrukerform::FormShow() {
    LoadSettings(File::User);
    eProtocolChange();
    m_ui->ePassord->setFocus(Qt::OtherFocusReason);
    m_ui->ePassord->selectAll();
    setWindowTitle(QStringLiteral("Logg på programmet:"));
    m_ui->versjonlabel->setText(QStringLiteral("Sorvalen versjon 4.98-364 30.01.2011"));
}

void TBrukerform::LoadSettings(File file) {
    using env::Key;
    namespace value = env::value;
    // One switch to the file for all of its keys.
    const value::Batch batch(Key::NetProtokoll, file);
    m_ui->eProtocol->setEditText(value::Text(Key::NetProtokoll, file));
    m_ui->eServer->setText(value::Text(Key::NetServernavn, file));
    m_ui->eAlias->setText(value::Text(Key::NetAlias, file));
    // Also the scrambled values of older versions.
    m_ui->ePassord->setText(value::Secret(Key::NetPassord, file));
    m_ui->InifilAlias->setChecked(value::Ticked(Key::IniAlias, file));
    m_ui->UseConfigServer->setChecked(value::Bool(Key::UseConfigServer, file));
    m_ui->ConfigServer->setEnabled(m_ui->UseConfigServer->isChecked());
    m_ui->ConfigServer->setText(value::Text(Key::ConfigServer, file));
    m_ui->ConfigLabel->setEnabled(m_ui->ConfigServer->isEnabled());
    m_ui->eServerCa->setText(value::Text(Key::NetServerCa, File::User));
}

void TBrukerform::SaveSettings(File file) {
    using env::Key;
    namespace value = env::value;
    const value::Batch batch(Key::NetAlias, file);
    value::SetText(Key::NetAlias, m_ui->eAlias->text(), file);
    value::SetText(Key::NetProtokoll, m_ui->eProtocol->currentText(), file);
    value::SetText(Key::NetServernavn, m_ui->eServer->text(), file);
    value::SetTicked(Key::IniAlias, m_ui->InifilAlias->isChecked(), file);
}

void TBrukerform::Save() {
    if (m_ui->InifilAlias->isChecked()) {
        env::value::SetTicked(env::Key::IniAlias, true);
        env::Env().MainSettingsPath =
            env::Env().EtcFolder + env::SafeFileName(m_ui->eAlias->text()) + QStringLiteral(".ini");
        env::ReopenSettings(env::Env().MainSettingsPath);
    } else {
        env::value::SetTicked(env::Key::IniAlias, false);
    }
    env::SetCurrentUserName(m_ui->Edit1->text());
    env::value::SetBool(env::Key::LoginRemember, m_ui->Husk->isChecked());

    {
        const env::value::Batch user(env::Key::NetPassord, File::User);
        SaveSettings(File::User);
        // Encrypted with the site key rather than only scrambled, since the
        // value must be read back; never written to the main file.
        env::value::SetSecret(env::Key::NetPassord, m_ui->ePassord->text(), File::User);
        env::value::SetText(env::Key::NetServerCa, m_ui->eServerCa->text().trimmed(), File::User);
    }
    SaveSettings(File::Main);

    try {
        db::FFClientConfigWriteServerName(m_ui->eServer->text().left(kMaxClientServerName));
        // The client knows only its own protocols; a typed or empty text
        // stays in the settings files alone.
        const QString protocol = m_ui->eProtocol->currentText();
        if (db::FFClientConfigGetProtocolNames().contains(protocol)) {
            db::FFClientConfigWriteProtocolName(protocol);
        }
    } catch (const std::exception&) {
        env::ReportTableError(
            0, QStringLiteral("Kan ikke skrive til registeret"),
            QStringLiteral("Mangler rettigheter for bruker, kontakt Administrator"));
    }
    env::FlushSettings();
}

void TBrukerform::Edit1Exit() {
    if (m_closing) return;
    env::SetCurrentUserName(m_ui->Edit1->text());
    LoadSettings(File::User);
}

void TBrukerform::merknappClick() {
    if (height() >= kHeightOptionsShown) {
        setFixedSize(width(), kHeightOptionsHidden);
        m_ui->merknapp->setText(QStringLiteral("Alternativer >>"));
    } else {
        setFixedSize(width(), kHeightOptionsShown);
        m_ui->merknapp->setText(QStringLiteral("<< Alternativer"));
        // The options below stay on the screen: the dialog moves up if need be.
        ui::KeepOnScreen(this);
    }
}

void TBrukerform::eProtocolChange() {
    const QString protocol = m_ui->eProtocol->currentText();
    if (protocol == kTcpIp && !m_ui->eServer->text().isEmpty()) {
        m_ui->pingknapp->show();
        m_ui->ipshape->show();
        m_ui->ipknapp->hide();
    } else {
        m_ui->ipknapp->setVisible(protocol == kTcpIp);
        m_ui->pingknapp->hide();
        m_ui->ipshape->hide();
        setLamp(lampGrey());
    }
    if (protocol == kSingleUser) {
        const QString server = m_ui->eServer->text();
        const qsizetype at = server.indexOf(u'@');
        // Setting the field runs this step again; that run changes nothing.
        if (at >= 0) m_ui->eServer->setText(server.left(at));
    }
}

void TBrukerform::ipknappClick() {
    QString path = platform::findFileIgnoringCase(env::HostsFolder(), QStringLiteral("HOSTS"));
    if (!QFileInfo(path).isFile()) path = QStringLiteral("/etc/hosts");
    if (!QFileInfo(path).isFile()) return;
    const std::optional<QString> address = serverAddressFromHosts(path);
    if (address) m_ui->eServer->setText(kServerMarker + u'@' + *address);
}

void TBrukerform::pingknappClick() {
    const QString server = m_ui->eServer->text();
    const qsizetype at = server.indexOf(u'@');
    if (at < 0) return;
    const QString address = server.mid(at + 1);
    setLamp(lampGrey());
    m_ui->ipshape->repaint();
    platform::EchoReply reply;
    {
        const env::BusyCursor busy;
        reply = platform::SendEcho(address, kEchoTimeoutMs);
    }
    ICMPReply(reply);
}

void TBrukerform::ICMPReply(const platform::EchoReply& reply) {
    const bool answered = reply.sent && reply.answered && reply.receivedBytes > 0;
    setLamp(answered ? lampLime() : lampRed());
}

void TBrukerform::eServerDblClick() {
    m_ui->eServer->setText(db::FFClientConfigReadServerName());
}

void TBrukerform::UseConfigServerClick() {
    m_ui->ConfigServer->setEnabled(m_ui->UseConfigServer->isChecked());
    m_ui->ConfigLabel->setEnabled(m_ui->UseConfigServer->isChecked());
}

void TBrukerform::BitBtn2Click() {
    env::Env().ProgramStopping = true;
    env::RequestTerminate();
    reject();
}

void TBrukerform::FormClose() {
    if (m_ui->UseConfigServer->isChecked()) {
        fetchSettingsFiles();
    } else {
        Save();
    }
}

void TBrukerform::fetchSettingsFiles() {
    // The server named here, with the stored FTP user, password and TLS. The
    // login's own name and password stay here: with TCP/IP that password is
    // the database's, and plain FTP would carry it in the clear.
    const net::FtpServerScope configServer(m_ui->ConfigServer->text());
    env::FlushSettings();
    env::Settings().release();
    net::FtpFetchFile(env::Env().MainSettingsPath);
    net::FtpFetchFile(env::UserSettingsPath());
    // Without WINDIR the hosts folder is the settings folder; a folder of the
    // system is never written over.
    const QString hosts = env::HostsFolder();
    if (env::IsSystemFolder(hosts)) {
        env::WriteLog(QStringLiteral("ADVARSEL: Vertsfilene i ") + hosts +
                      QStringLiteral(" hentes ikke fra oppsettserveren; det er en systemmappe"));
    } else {
        net::FtpFetchFile(platform::findFileIgnoringCase(hosts, QStringLiteral("hosts")));
        net::FtpFetchFile(platform::findFileIgnoringCase(hosts, QStringLiteral("lmhosts")));
    }
    env::Settings().open(env::Env().MainSettingsPath);
    // The main file holds no password: keep the one typed, which the
    // connection needs and the login's own save stores for the user.
    const QString typed = m_ui->ePassord->text();
    LoadSettings();
    m_ui->ePassord->setText(typed);
}

void TBrukerform::done(int result) {
    if (!m_closing) {
        m_closing = true;
        guarded([this] { FormClose(); });
    }
    QDialog::done(result);
}

void TBrukerform::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        m_closing = false;
        ui::centreOnScreen(this);
        guarded([this] { FormShow(); });
    }
    QDialog::showEvent(event);
}

void TBrukerform::keyPressEvent(QKeyEvent* event) {
    // Esc is the cancel button, with all it does.
    if (event->matches(QKeySequence::Cancel)) {
        m_ui->BitBtn2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TBrukerform::closeEvent(QCloseEvent* event) {
    // No system buttons: a close from the window manager is not an answer.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TBrukerform::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->Edit1 && event->type() == QEvent::FocusOut) {
        // Another window or a menu taking the focus for a while is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            guarded([this] { Edit1Exit(); });
        return false;
    }
    if (watched == m_ui->eServer && event->type() == QEvent::MouseButtonDblClick) {
        guarded([this] { eServerDblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TBrukerform::setLamp(const QColor& colour) {
    QPalette palette = m_ui->ipshape->palette();
    palette.setColor(QPalette::Window, colour);
    m_ui->ipshape->setPalette(palette);
}

bool ShowLogin(const QStringList& arguments, QString* password) {
    if (password) password->clear();
    bool loggedIn = false;
    guarded([&] {
        TBrukerform form(arguments);
        const int result = form.exec();
        loggedIn = result == QDialog::Accepted && !form.loginName().isEmpty();
        if (!loggedIn) return;
        form.Save();
        if (password) *password = form.password();
    });
    return loggedIn;
}

}  // namespace login
