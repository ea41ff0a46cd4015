#include "dialogs/Dbdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <exception>
#include <memory>

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/reasonlog.h"
#include "db/session.h"
#include "db/table.h"
#include "env/catalogue.h"
#include "env/settings.h"
#include "env/tableerror.h"
#include "env/textfil.h"
#include "ui/formplacement.h"

namespace dialogs {
namespace {

QPointer<TAliasdialog>& instance() {
    static QPointer<TAliasdialog> dialog;
    return dialog;
}

QStringList sessionAliases() {
    data::TDataFiler* module = data::DataFiler();
    if (!module) return {};
    try {
        return module->Serversession().aliasNames();
    } catch (const std::exception& e) {
        // The list stays empty; a name can still be typed.
        data::WriteReasonLog(QStringLiteral("DB: "), QString::fromUtf8(e.what()));
        return {};
    }
}

}  // namespace

TAliasdialog::TAliasdialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Aliasdialog"));
    setWindowTitle(QStringLiteral("Koble til database:"));
    setFont(designFont(11));
    setFixedSize(420, 186);

    m_label2 = new QLabel(
        QStringLiteral(
            "Velg hvilken database du vil koble deg til. Velg å endre alle hvis du vil lukke "
            "alle tabeller i gjeldende database og bruke tabeller fra den nye databasen."),
        this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setWordWrap(true);
    m_label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label2->setGeometry(16, 12, 388, 56);

    m_label1 = new QLabel(QStringLiteral("Database:"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(16, 76, 120, 17);

    m_aliasnavn = new QComboBox(this);
    m_aliasnavn->setObjectName(QStringLiteral("Aliasnavn"));
    m_aliasnavn->setEditable(true);
    // A typed name is used as it stands; it does not join the list.
    m_aliasnavn->setInsertPolicy(QComboBox::NoInsert);
    m_aliasnavn->setGeometry(16, 96, 388, 24);
    m_label1->setBuddy(m_aliasnavn);

    m_brukKnapp = new QPushButton(QStringLiteral("Endre alle tabeller"), this);
    m_brukKnapp->setObjectName(QStringLiteral("BrukKnapp"));
    m_brukKnapp->setGeometry(16, 140, 140, 27);
    m_brukKnapp->setDefault(true);
    connect(m_brukKnapp, &QPushButton::clicked, this, &TAliasdialog::BrukKnappClick);

    m_okBtn = new QPushButton(QStringLiteral("Endre valgt tabell"), this);
    m_okBtn->setObjectName(QStringLiteral("OkBtn"));
    m_okBtn->setGeometry(164, 140, 140, 27);
    connect(m_okBtn, &QPushButton::clicked, this, &TAliasdialog::OKBtnClick);

    m_cancelBtn = new QPushButton(QStringLiteral("&Avbryt"), this);
    m_cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    m_cancelBtn->setGeometry(312, 140, 92, 27);
    connect(m_cancelBtn, &QPushButton::clicked, this, &TAliasdialog::CancelBtnClick);

    instance() = this;
}

TAliasdialog::~TAliasdialog() = default;

TAliasdialog* Aliasdialog() {
    return instance().data();
}

void TAliasdialog::FormShow() {
    m_aliasnavn->clear();
    m_aliasnavn->addItems(sessionAliases());
    GetBrukerData();
    m_aliasnavn->setFocus(Qt::OtherFocusReason);
    m_aliasnavn->lineEdit()->selectAll();
}

void TAliasdialog::GetBrukerData() {
    m_aliasnavn->setEditText(env::ReadDatabaseAlias());
}

bool TAliasdialog::aliasKnown() {
    const QString name = m_aliasnavn->currentText();
    bool known = false;
    if (data::TDataFiler* module = data::DataFiler()) {
        try {
            known = module->Serversession().isAlias(name);
        } catch (const std::exception& e) {
            data::WriteReasonLog(QStringLiteral("DB: "), QString::fromUtf8(e.what()));
        }
    }
    if (known) return true;
    // Stored, the name would greet every later start with an error window.
    env::ReportTableError(4101, name, QString());
    m_aliasnavn->setFocus(Qt::OtherFocusReason);
    m_aliasnavn->lineEdit()->selectAll();
    return false;
}

void TAliasdialog::OKBtnClick() {
    if (!aliasKnown()) return;
    env::setting::SetText(env::Key::NetAlias, m_aliasnavn->currentText(), env::setting::File::Main);
    accept();
}

void TAliasdialog::BrukKnappClick() {
    if (!aliasKnown()) return;
    env::setting::SetText(env::Key::NetAlias, m_aliasnavn->currentText(), env::setting::File::Main);
    if (data::TDataFiler* module = data::DataFiler()) {
        // The table operations report their own failures; nothing else may
        // reach the toolkit from a click.
        try {
            module->CloseAllFiles();
            module->OpenAllFiles();
        } catch (const std::exception& e) {
            env::WriteLog(QStringLiteral("FEIL: ") + QString::fromUtf8(e.what()));
        }
    }
    accept();
}

void TAliasdialog::CancelBtnClick() {
    GetBrukerData();
    reject();
}

void TAliasdialog::FormClose() {
    env::setting::SetText(env::Key::DatabaseSistBrukt, m_aliasnavn->currentText());
}

void TAliasdialog::showEvent(QShowEvent* event) {
    centreOnOwner(this, parentWidget());
    FormShow();
    QDialog::showEvent(event);
}

void TAliasdialog::keyPressEvent(QKeyEvent* event) {
    // No button is the cancel button: Esc does not close the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAliasdialog::done(int result) {
    // Every way of closing (the three buttons, the close box) ends here.
    FormClose();
    QDialog::done(result);
}

bool MoveTableToDatabase(db::Table& table) {
    std::unique_ptr<TAliasdialog> ownDialog;
    TAliasdialog* dialog = Aliasdialog();
    if (!dialog) {
        ownDialog = std::make_unique<TAliasdialog>(QApplication::activeWindow());
        dialog = ownDialog.get();
    }
    if (dialog->exec() != QDialog::Accepted) return false;
    const QString order = table.indexName();
    data::CloseTable(table);
    try {
        table.setIndexName(QString());
        table.setDatabaseName(env::setting::Text(env::Key::DatabaseSistBrukt));
    } catch (const std::exception& e) {
        // The table did not close; OpenTable below reports what stands in the way.
        data::WriteReasonLog(QStringLiteral("DB: ") + table.tableName() + QStringLiteral(": "),
                             QString::fromUtf8(e.what()));
    }
    // Opened in the default order, which every database has; then the order
    // the caller's window shows is set again (made when the database lacks it).
    if (data::OpenTable(table) && !order.isEmpty()) {
        try {
            data::SetTableIndex(table, order);
        } catch (const std::exception& e) {
            data::WriteReasonLog(QStringLiteral("DB: ") + table.tableName() + QStringLiteral(": "),
                                 QString::fromUtf8(e.what()));
        }
    }
    return true;
}

}  // namespace dialogs
