#include "personnel/Personal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "dialogs/Dbdialog.h"
#include "dialogs/Infobox.h"
#include "env/environment.h"
#include "env/folders.h"
#include "env/helpers.h"
#include "env/names.h"
#include "env/settings.h"
#include "env/textfil.h"
#include "env/userdialogs.h"
#include "net/sendmail.h"
#include "personnel/Endringslogg.h"
#include "personnel/admpass.h"
#include "personnel/person.h"
#include "personnel/personlist.h"
#include "personnel/userdata.h"
#include "settings/Timesetu.h"
#include "ui/dbcheckbox.h"
#include "ui/dbedit.h"
#include "ui/dbgrid.h"
#include "ui/dbimage.h"
#include "ui/dbmemo.h"
#include "ui/dbnavigator.h"
#include "ui/dbtext.h"
#include "ui/formplacement.h"
#include "ui/guard.h"
#include "ui/windowplacement.h"

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QFont boldArial13() {
    return dialogs::designFont(13, true);
}

// The keysym X gives the Pause key with Ctrl held (Ctrl+Break); Qt has no key
// code for it and passes it on as key 0.
constexpr quint32 kBreakKeysym = 0xFF6B;

// Ctrl+Break is the Cancel key of a PC keyboard.
bool isCancelKey(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Cancel) return true;
    if (!(key.modifiers() & Qt::ControlModifier)) return false;
    return key.key() == Qt::Key_Pause || (key.key() == 0 && key.nativeVirtualKey() == kBreakKeysym);
}

// For desktops whose icon theme has no printer: a printer, drawn, so the
// button never falls back to another picture.
QIcon drawnPrinterIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 2.5, 11, 7));  // paper going in
        p.setBrush(QColor(110, 115, 125));
        p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);  // body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 14.5, 11, 7));  // printed sheet
        p.setPen(QPen(QColor(120, 120, 120), 1));
        p.drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
        p.drawLine(QPointF(8.5, 19.5), QPointF(13.5, 19.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 200, 90));
        p.drawEllipse(QPointF(18.5, 11), 1.1, 1.1);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

TAnsattVindu::TAnsattVindu(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("AnsattVindu"));
    setWindowTitle(env::ApplicationTitle());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(546, 443);

    buildMenu();
    buildToolStrip();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);

    m_grid = m_binder.bindSource(new ui::DBGrid(central));
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setFont(dialogs::designFont(12));
    m_grid->setShowHeader(false);
    m_grid->setShowGridLines(false);
    m_grid->setShowRowIndicator(false);
    row->addWidget(m_grid, 1);

    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->setFixedWidth(335);
    // Seven tabs in 335 pixels, without scroll arrows.
    m_pages->tabBar()->setUsesScrollButtons(false);
    m_pages->tabBar()->setExpanding(false);
    m_pages->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 4px; }"));
    m_personFrame = new TPersonFrame(m_pages);
    m_personFrame->setObjectName(QStringLiteral("PersonFrame1"));
    connect(m_personFrame, &TPersonFrame::mailRequested, this, [this](const QString& address) {
        ui::guarded([&] { net::SendMail(address, QString(), QString(), QString()); });
    });
    m_pages->addTab(m_personFrame, QStringLiteral("Info"));
    m_pages->addTab(buildNamePage(), QStringLiteral("Navn"));
    m_pages->addTab(buildSalaryPage(), QStringLiteral("Lønn"));
    m_pages->addTab(buildNotePage(), QStringLiteral("Notat"));
    m_pages->addTab(buildSizesPage(), QStringLiteral("Størrelser"));
    m_pages->addTab(buildOtherPage(), QStringLiteral("Annet"));
    m_userFrame = new Tuserframe(m_pages);
    m_userFrame->setObjectName(QStringLiteral("userframe1"));
    m_pages->addTab(m_userFrame, QStringLiteral("Bruker"));
    m_pages->setCurrentIndex(0);
    row->addWidget(m_pages);
    setCentralWidget(central);

    // Every key of the window reaches the table key handler first.
    qApp->installEventFilter(this);
    applyPanel();
}

TAnsattVindu::~TAnsattVindu() {
    qApp->removeEventFilter(this);
}

void TAnsattVindu::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Fil"));
    file->setObjectName(QStringLiteral("Fil1"));
    QAction* info = file->addAction(QStringLiteral("&Info"));
    info->setObjectName(QStringLiteral("Info1"));
    connect(info, &QAction::triggered, this, [this] {
        ui::guarded([&] {
            if (m_module) data::ShowTableInfo(m_module->PersonTable());
        });
    });
    QAction* move = file->addAction(QStringLiteral("&Koble til database"));
    move->setObjectName(QStringLiteral("Kobletildatabase1"));
    connect(move, &QAction::triggered, this, [this] {
        ui::guarded([&] {
            if (m_module) dialogs::MoveTableToDatabase(m_module->PersonTable());
        });
    });
    m_print = file->addAction(QStringLiteral("&Utskrift"));
    m_print->setObjectName(QStringLiteral("Utskrift1"));
    connect(m_print, &QAction::triggered, this, &TAnsattVindu::printPersonnelList);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Avslutt"));
    quit->setObjectName(QStringLiteral("Avslutt1"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Muligheter"));
    options->setObjectName(QStringLiteral("Muligheter1"));
    QAction* settings = options->addAction(QStringLiteral("&Brukeroppsett"));
    settings->setObjectName(QStringLiteral("Brukeroppsett1"));
    connect(settings, &QAction::triggered, this,
            [] { ui::guarded([] { settings::ShowSettingsDialog(); }); });
    m_visSens = options->addAction(QStringLiteral("Administrator modus"));
    m_visSens->setObjectName(QStringLiteral("VisSens"));
    m_visSens->setCheckable(true);
    connect(m_visSens, &QAction::triggered, this, [this] {
        // The tick follows the mode, not the click.
        m_visSens->setChecked(!m_visSens->isChecked());
        ui::guarded([&] { VisSensClick(); });
    });
    QAction* history = options->addAction(QStringLiteral("&Endringslogg"));
    history->setObjectName(QStringLiteral("Endringslogg1"));
    connect(history, &QAction::triggered, this, [this] {
        ui::guarded([&] {
            if (m_module)
                personnel::ShowEndringslogg(m_module->PersonTable(), administratorMode(), this);
        });
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("Hjelp"));
    help->setObjectName(QStringLiteral("Hjelp1"));
    QAction* about = help->addAction(QStringLiteral("&Om programmet"));
    about->setObjectName(QStringLiteral("Omprogrammet1"));
    connect(about, &QAction::triggered, this,
            [this] { ui::guarded([&] { dialogs::ShowAboutBox(this); }); });
}

void TAnsattVindu::buildToolStrip() {
    QToolBar* strip = addToolBar(QStringLiteral("Verktøy"));
    strip->setObjectName(QStringLiteral("ToolBar1"));
    strip->setMovable(false);
    strip->setFixedHeight(33);
    m_navigator = m_binder.bindSource(new ui::DBNavigator(strip));
    m_navigator->setObjectName(QStringLiteral("DBNavigator1"));
    strip->addWidget(m_navigator);
    strip->addSeparator();
    m_printButton = new QToolButton(strip);
    m_printButton->setObjectName(QStringLiteral("PrintButton"));
    m_printButton->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), drawnPrinterIcon()));
    m_printButton->setToolTip(QStringLiteral("Skriv ut personalliste"));
    connect(m_printButton, &QToolButton::clicked, this, &TAnsattVindu::printPersonnelList);
    strip->addWidget(m_printButton);
    auto* folder = new QToolButton(strip);
    folder->setObjectName(QStringLiteral("MappeButton"));
    folder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    folder->setToolTip(QStringLiteral("Personalmappe"));
    connect(folder, &QToolButton::clicked, this,
            [this] { ui::guarded([&] { openPersonnelFolder(); }); });
    strip->addWidget(folder);
}

QWidget* TAnsattVindu::buildNamePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("NavnSide"));
    auto* form = new QGridLayout(page);
    form->setHorizontalSpacing(6);
    form->setVerticalSpacing(4);
    auto* initials = m_binder.bind(new ui::DBEdit(page), QStringLiteral("INITIALER"));
    initials->setObjectName(QStringLiteral("DBEditInitialer"));
    initials->setFont(boldArial13());
    m_firstField = initials;
    auto* number = m_binder.bind(new ui::DBEdit(page), QStringLiteral("NR"));
    number->setObjectName(QStringLiteral("DBEditNr"));
    auto* grading = m_binder.bind(new ui::DBEdit(page), QStringLiteral("GRADERING"));
    grading->setObjectName(QStringLiteral("DBEditGradering"));
    auto* top = new QHBoxLayout;
    top->addWidget(initials, 2);
    top->addWidget(number, 2);
    top->addWidget(grading, 1);
    form->addLayout(top, 0, 0, 1, 2);

    int line = 1;
    const auto add = [&](const QString& label, QWidget* control) {
        form->addWidget(caption(label, page), line, 0);
        form->addWidget(control, line, 1);
        ++line;
    };
    auto* name = m_binder.bind(new ui::DBEdit(page), QStringLiteral("NAVN"));
    name->setObjectName(QStringLiteral("DBEditNavn"));
    name->setFont(boldArial13());
    add(QStringLiteral("Navn"), name);
    auto* address = m_binder.bind(new ui::DBEdit(page), QStringLiteral("ADR"));
    address->setObjectName(QStringLiteral("DBEditAdr"));
    add(QStringLiteral("Adresse"), address);
    auto* postal = new QWidget(page);
    auto* postalRow = new QHBoxLayout(postal);
    postalRow->setContentsMargins(0, 0, 0, 0);
    auto* postcode = m_binder.bind(new ui::DBEdit(postal), QStringLiteral("POSTNR"));
    postcode->setObjectName(QStringLiteral("DBEditPostnr"));
    postcode->setMaximumWidth(60);
    auto* town = m_binder.bind(new ui::DBEdit(postal), QStringLiteral("POSTSTED"));
    town->setObjectName(QStringLiteral("DBEditPoststed"));
    postalRow->addWidget(postcode);
    postalRow->addWidget(town, 1);
    add(QString(), postal);
    const struct {
        const char16_t* label;
        const char* field;
        const char* object;
    } rows[] = {
        {u"privat telefon", "TELEFON", "DBEditTelefon"},
        {u"kontor", "FIRMTLF", "DBEditFirmtlf"},
        {u"mobiltelefon", "MOBIL", "DBEditMobil"},
        {u"stilling", "STILLING", "DBEditStilling"},
    };
    for (const auto& r : rows) {
        auto* e = m_binder.bind(new ui::DBEdit(page), QString::fromLatin1(r.field));
        e->setObjectName(QString::fromLatin1(r.object));
        add(QString::fromUtf16(r.label), e);
    }
    auto* permanent = m_binder.bind(new ui::DBCheckBox(page), QStringLiteral("FASTANSATT"));
    permanent->setObjectName(QStringLiteral("DBCheckFastansatt"));
    permanent->setText(QStringLiteral("Fast ansatt"));
    form->addWidget(permanent, line++, 1);
    auto* mail = m_binder.bind(new ui::DBEdit(page), QStringLiteral("EPOST"));
    mail->setObjectName(QStringLiteral("DBEditEpost"));
    add(QStringLiteral("epost:"), mail);
    form->setRowStretch(line, 1);
    return page;
}

QStringList TAnsattVindu::coveredFields() {
    return {QStringLiteral("FASTLONNET"), QStringLiteral("FASTLONN"),   QStringLiteral("TIMELONN"),
            QStringLiteral("SKATTABELL"), QStringLiteral("SKATTOVERT"), QStringLiteral("KONTO"),
            QStringLiteral("PERSONNR")};
}

QWidget* TAnsattVindu::buildSalaryPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("LonnSide"));
    auto* salaried = m_binder.bind(new ui::DBCheckBox(page), QStringLiteral("FASTLONNET"));
    salaried->setObjectName(QStringLiteral("DBCheckFastlonnet"));
    salaried->setText(QStringLiteral("Fastlønn"));
    salaried->setGeometry(40, 28, 250, 20);
    m_salaryControls << salaried;
    auto* amount = m_binder.bind(new ui::DBEdit(page), QStringLiteral("FASTLONN"));
    amount->setObjectName(QStringLiteral("DBEditFastlonn"));
    amount->setGeometry(40, 50, 120, 22);
    m_salaryControls << amount;
    const struct {
        const char16_t* label;
        const char* field;
        const char* object;
    } rows[] = {
        {u"timelønn", "TIMELONN", "DBEditTimelonn"},
        {u"skattetabell", "SKATTABELL", "DBEditSkattabell"},
        {u"skatt %", "SKATTOVERT", "DBEditSkattovert"},
        {u"Kontonummer", "KONTO", "DBEditKonto"},
        {u"personnr.", "PERSONNR", "DBEditPersonnr"},
    };
    int top = 80;
    for (const auto& r : rows) {
        auto* label = caption(QString::fromUtf16(r.label), page);
        label->setGeometry(40, top, 90, 22);
        auto* e = m_binder.bind(new ui::DBEdit(page), QString::fromLatin1(r.field));
        e->setObjectName(QString::fromLatin1(r.object));
        e->setGeometry(134, top, 150, 22);
        m_salaryControls << label << e;
        top += 24;
    }
    auto* board = m_binder.bind(new ui::DBCheckBox(page), QStringLiteral("STYREMEDLE"));
    board->setObjectName(QStringLiteral("DBCheckStyremedlem"));
    board->setText(QStringLiteral("Styremedlem"));
    board->setGeometry(40, 212, 200, 20);

    // The panel over the salary fields: 265 x 177 at 32, 24.
    auto* panel = new QLabel(QStringLiteral("Sensitive data"), page);
    panel->setObjectName(QStringLiteral("SladdPanel"));
    panel->setGeometry(32, 24, 265, 177);
    panel->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(16);
    font.setBold(true);
    panel->setFont(font);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(255, 160, 160));
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->raise();
    m_sladdPanel = panel;
    return page;
}

QWidget* TAnsattVindu::buildNotePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("NotatSide"));
    auto* box = new QVBoxLayout(page);
    auto* memo = m_binder.bind(new ui::DBMemo(page), QStringLiteral("NOTAT"));
    memo->setObjectName(QStringLiteral("DBMemoNotat"));
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(12);
    memo->setFont(font);
    box->addWidget(memo);
    return page;
}

QWidget* TAnsattVindu::buildSizesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("StorrelserSide"));
    auto* grid = new QGridLayout(page);
    const struct {
        const char16_t* label;
        const char* field;
        int row;
        int column;
    } sizes[] = {
        {u"Kjeledress", "KJELEDRESS", 0, 0},
        {u"Jakke", "JAKKE", 1, 0},
        {u"Bukse", "BUKSE", 2, 0},
        {u"Termodress", "TERMODRESS", 0, 2},
        {u"Sko", "SKO", 1, 2},
        {u"Støvler", "STOVLER", 2, 2},
    };
    for (const auto& s : sizes) {
        grid->addWidget(caption(QString::fromUtf16(s.label), page), s.row, s.column);
        auto* e = m_binder.bind(new ui::DBEdit(page), QString::fromLatin1(s.field));
        e->setObjectName(QStringLiteral("DBEdit") + QString::fromLatin1(s.field).left(1) +
                         QString::fromLatin1(s.field).mid(1).toLower());
        e->setMaximumWidth(60);
        grid->addWidget(e, s.row, s.column + 1);
    }
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(4, 1);
    return page;
}

QWidget* TAnsattVindu::buildOtherPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AnnetSide"));
    auto* grid = new QGridLayout(page);
    auto* car = m_binder.bind(new ui::DBEdit(page), QStringLiteral("LINJE"));
    car->setObjectName(QStringLiteral("DBEditLinje"));
    auto* label = caption(QStringLiteral("&Bilnummer"), page);
    label->setBuddy(car);
    grid->addWidget(label, 0, 0);
    grid->addWidget(car, 0, 1);
    auto* folder = new QToolButton(page);
    folder->setObjectName(QStringLiteral("MappeKnapp"));
    folder->setText(QStringLiteral("Mappe"));
    folder->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    folder->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(folder, &QToolButton::clicked, this,
            [this] { ui::guarded([&] { openEmployeeFolder(); }); });
    grid->addWidget(folder, 1, 1, Qt::AlignLeft);
    grid->setRowStretch(2, 1);
    return page;
}

void TAnsattVindu::attachDataModule(data::TDataFiler* module) {
    disconnect(m_stateConnection);
    m_module = module;
    db::DataSource* source = module ? &module->PersonDataSource() : nullptr;
    m_binder.attach(source);
    m_personFrame->attach(source);
    m_userFrame->attach(source);
    m_inserting = false;
    if (source)
        m_stateConnection = connect(source, &db::DataSource::stateChanged, this,
                                    [this] { ui::guarded([&] { followState(); }); });
}

void TAnsattVindu::followState() {
    const bool inserting = m_module && m_module->PersonTable().state() == db::TableState::Insert;
    const bool started = inserting && !m_inserting;
    m_inserting = inserting;
    if (!started) return;
    // Typing goes into the new record: in the list it would search for an
    // employee and leave the record.
    m_pages->setCurrentWidget(m_firstField->parentWidget());
    m_firstField->setFocus(Qt::OtherFocusReason);
    m_firstField->selectAll();
}

bool TAnsattVindu::administratorMode() const {
    return m_visSens->isChecked();
}

void TAnsattVindu::applyPanel() {
    const bool covered = !administratorMode();
    m_sladdPanel->setVisible(covered);
    // What the panel hides can take neither the focus nor a copy.
    for (QWidget* w : std::as_const(m_salaryControls)) w->setEnabled(!covered);
}

void TAnsattVindu::VisSensClick() {
    if (!administratorMode() && !VerifyAdminPassword(this)) return;
    m_visSens->setChecked(!m_visSens->isChecked());
    applyPanel();
    if (!m_module) return;
    db::Table& table = m_module->PersonTable();
    const QString current =
        table.active() ? table.fieldByName(QStringLiteral("INITIALER")).asString() : QString();
    data::CloseTable(table);
    table.setReadOnly(!administratorMode());
    // Back to the same employee after the reopening.
    if (data::OpenTable(table) && !current.isEmpty() &&
        table.indexName().compare(QStringLiteral("INITIALER"), Qt::CaseInsensitive) == 0) {
        table.findKey({current});
    }
}

QString TAnsattVindu::employeeFolder() const {
    QString initials;
    if (m_module && m_module->PersonTable().active())
        initials = m_module->PersonTable().fieldByName(QStringLiteral("INITIALER")).asString();
    // Empty initials leave the personnel folder itself.
    return env::AppFolder(QStringLiteral("data\\personal")) + env::SafeFileName(initials);
}

void TAnsattVindu::printPersonnelList() {
    ui::guarded([&] {
        if (m_module) personnel::PrintPersonnelList(m_module->PersonTable());
    });
}

void TAnsattVindu::openPersonnelFolder() {
    openFolder(env::AppFolder(QStringLiteral("data\\personal")));
}

void TAnsattVindu::openEmployeeFolder() {
    openFolder(employeeFolder());
}

void TAnsattVindu::openFolder(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        if (!env::AskYesNo(
                QStringLiteral("Vil du opprette mappen ") + folder + QStringLiteral(" ?"), true))
            return;
        // One level only: the folder itself, not missing parents.
        QString path = folder;
        while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
        if (!QDir().mkdir(path))
            throw std::runtime_error(
                QString(QStringLiteral("Kan ikke opprette mappen ") + folder).toStdString());
    }
    env::LaunchFile(QStringLiteral("EXPLORER.EXE"), folder, QString());
}

void TAnsattVindu::moveToLoginName() {
    db::Table& table = m_module->PersonTable();
    if (!table.active() || table.isEmpty() || table.indexName().isEmpty()) return;
    table.findNearest({env::ReadStoredUserName()});
}

void TAnsattVindu::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous()) return;
    ui::guarded([&] {
        ui::RestoreWindowPlacement(this, QStringLiteral("PersonalVindu"));
        if (!m_module) return;
        db::Table& table = m_module->PersonTable();
        if (!table.active()) {
            // The register is read-only whenever administrator mode is off.
            if (!administratorMode()) table.setReadOnly(true);
            data::OpenTable(table);
        }
        moveToLoginName();
    });
}

void TAnsattVindu::closeEvent(QCloseEvent* event) {
    ui::guarded([&] { ui::SaveWindowPlacement(this, QStringLiteral("PersonalVindu"), QString()); });
    QMainWindow::closeEvent(event);
}

bool TAnsattVindu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_module)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only keys of this window, seen once (at the widget that has them).
    QWidget* focus = QApplication::focusWidget();
    if (!widget || widget->window() != this || (focus ? widget != focus : widget != this)) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    db::Table& table = m_module->PersonTable();
    int code = key->key();
    Qt::KeyboardModifiers modifiers = key->modifiers();
    // Escape in a field of a record being edited cancels the record, as in
    // every desktop database; elsewhere it is left to the control.
    const bool editing =
        table.state() == db::TableState::Edit || table.state() == db::TableState::Insert;
    if (isCancelKey(*key) || (code == Qt::Key_Escape && modifiers == Qt::NoModifier && editing &&
                              m_pages->isAncestorOf(widget))) {
        code = Qt::Key_Cancel;
        modifiers = Qt::NoModifier;
    }
    bool handled = false;
    ui::guarded([&] { handled = data::HandleTableKey(table, code, modifiers); });
    return handled || QMainWindow::eventFilter(watched, event);
}
