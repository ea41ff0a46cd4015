#include "dialogs/Infodlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <exception>

#include "data/Tableuni.h"
#include "db/session.h"
#include "db/table.h"
#include "dialogs/Data_SQL.h"
#include "env/environment.h"
#include "env/textfil.h"
#include "env/userdialogs.h"
#include "ui/formplacement.h"

namespace dialogs {
namespace {

constexpr int kWidth = 457;
constexpr int kHeight = 372;
constexpr int kCaptionLeft = 16;
constexpr int kValueLeft = 120;
constexpr int kBandTop = 52;
constexpr int kBandHeight = 240;
// Under the memo: what the insert text withholds.
constexpr int kNoticeTop = kBandTop + kBandHeight + 4;
constexpr int kNoticeHeight = 28;

void caption(QWidget* parent, const char* name, const QString& text, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(kCaptionLeft, top, kValueLeft - kCaptionLeft - 4, 17);
}

}  // namespace

QStringList TInfoDialog::choices() {
    return {QStringLiteral("Databaseinformasjon"), QStringLiteral("SQL Create"),
            QStringLiteral("SQL Insert")};
}

TInfoDialog::TInfoDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("InfoDialog"));
    setWindowTitle(QStringLiteral("Database informasjon"));
    setFont(designFont(11));
    setFixedSize(kWidth, kHeight);

    // Top band: the choice and the picture.
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ComboBox1"));
    m_combo->setEditable(false);
    m_combo->addItems(choices());
    m_combo->setGeometry(8, 12, 185, 24);
    connect(m_combo, &QComboBox::activated, this, [this] { ComboBox1Change(); });

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    picture->setGeometry(kWidth - 48, 6, 40, 40);
    picture->setAlignment(Qt::AlignCenter);

    // Middle band: the label pairs, with the memo over them.
    caption(this, "Label1", QStringLiteral("database:"), 60);
    m_alias = valueLabel("Alias", 60);
    m_alias->setFont(designFont(11, true));
    caption(this, "Label2", QStringLiteral("sesjon:"), 82);
    m_session = valueLabel("lSession", 82);
    QFont sessionFont = designFont(11, true);
    sessionFont.setItalic(true);
    m_session->setFont(sessionFont);
    caption(this, "Label3", QStringLiteral("Filnavn:"), 104);
    m_name = valueLabel("Navn", 104);
    caption(this, "Label4", QStringLiteral("Fil-type:"), 126);
    m_fileType = valueLabel("FilType", 126);
    m_fileType->setText(QStringLiteral("FlashFiler b-tree"));
    caption(this, "Label5", QStringLiteral("modus:"), 148);
    m_sharing = valueLabel("emodus", 148);
    m_writing = valueLabel("rModus", 166);
    caption(this, "Label6", QStringLiteral("Antall poster:"), 192);
    m_recordCount = valueLabel("RecordCount", 192);
    caption(this, "Label7", QStringLiteral("Filterstatus:"), 214);
    m_filterStatus = valueLabel("filterstatus", 214);
    caption(this, "Label8", QStringLiteral("Filter:"), 236);
    m_filterText = valueLabel("filterstring", 237, 50);
    m_filterText->setFont(designFont(9));
    m_filterText->setWordWrap(true);
    m_filterText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setGeometry(8, kBandTop, kWidth - 16, kBandHeight);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->hide();

    m_withheld = new QLabel(this);
    m_withheld->setObjectName(QStringLiteral("SkjultLabel"));
    m_withheld->setTextFormat(Qt::PlainText);
    m_withheld->setWordWrap(true);
    m_withheld->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_withheld->setFont(designFont(9));
    m_withheld->setGeometry(8, kNoticeTop, kWidth - 16, kNoticeHeight);
    setTextColour(m_withheld, maroon());
    m_withheld->hide();

    // Bottom band.
    m_ok = new QPushButton(QStringLiteral("O&k"), this);
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_ok->setGeometry((kWidth - 77) / 2, kNoticeTop + kNoticeHeight + 8, 77, 27);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

QLabel* TInfoDialog::valueLabel(const char* name, int top, int height) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(kValueLeft, top, kWidth - kValueLeft - 16, height);
    return label;
}

void TInfoDialog::FormShow() {
    m_combo->setCurrentIndex(0);
    m_memo->hide();
    m_withheld->hide();
    if (!m_table) return;
    db::Table& t = *m_table;
    m_name->setText(t.tableName());
    m_writing->setText(t.readOnly() ? QStringLiteral("Skrivebeskyttet")
                                    : QStringLiteral("Les/Skriv"));
    m_sharing->setText(t.exclusive() ? QStringLiteral("Eksklusiv") : QStringLiteral("Delt"));
    m_alias->setText(t.databaseName());
    m_recordCount->setText(QString::number(t.recordCount()));
    m_session->setText(t.session().name());
    m_filterStatus->setText(t.filtered() ? QStringLiteral("PÅ") : QStringLiteral("AV"));
    m_filterText->setText(t.filterText());
}

void TInfoDialog::ComboBox1Change() {
    switch (m_combo->currentIndex()) {
        case 1:
            showSql(false);
            break;
        case 2:
            showSql(true);
            break;
        default:
            m_memo->hide();
            m_withheld->hide();
    }
}

void TInfoDialog::showSql(bool insert) {
    m_memo->clear();
    QStringList lines;
    QStringList withheld;
    if (m_table) {
        try {
            if (insert) {
                HiddenValues hidden;
                hidden.hidden = m_sensitive.hidden && m_sensitive.hidden(*m_table);
                hidden.fields = m_sensitive.coveredFields;
                withheld = WithheldFields(*m_table, hidden);
                BuildInsertSql(lines, *m_table, m_table->tableName(), hidden);
            } else {
                BuildCreateSql(lines, *m_table, m_table->tableName());
            }
        } catch (const std::exception& e) {
            // The text built so far is shown; the failure goes to the error box.
            const QString text = QString::fromUtf8(e.what());
            env::WriteLog(QStringLiteral("FEIL: ") + m_table->tableName() + QStringLiteral(": ") +
                          text);
            env::Dialogs().showErrorBox(env::ApplicationTitle(), text);
        }
    }
    // Told whenever the text leaves values out, also when it broke off.
    m_withheld->setText(WithheldNotice(withheld));
    m_withheld->setVisible(!withheld.isEmpty() && !lines.isEmpty());
    m_memo->setPlainText(lines.join(u'\n'));
    m_memo->show();
    m_memo->raise();
}

void TInfoDialog::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    FormShow();
    QDialog::showEvent(event);
}

void TInfoDialog::done(int result) {
    m_table = nullptr;
    QDialog::done(result);
}

void ShowTableInfoDialog(db::Table& table, const SensitiveData& sensitive, QWidget* owner) {
    TInfoDialog dialog(owner);
    dialog.setTable(&table);
    dialog.setSensitiveData(sensitive);
    dialog.exec();
}

void InstallTableInfoCommand(SensitiveData sensitive) {
    data::InstalledTableCommands().showTableInfo = [sensitive =
                                                        std::move(sensitive)](db::Table& table) {
        ShowTableInfoDialog(table, sensitive, QApplication::activeWindow());
    };
}

}  // namespace dialogs
