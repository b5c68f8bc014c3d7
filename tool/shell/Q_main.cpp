#include "Q_main.h"

#include "Q_com.h"
#include "Q_download.h"
#include "Q_tcp.h"
#include "Q_tws.h"
#include "board_commands.h"
#include "board_link.h"
#include "chime.h"
#include "code_transfer.h"
#include "command_box.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "dialogs/modal_scope.h"
#include "download_exchange.h"
#include "fire_steps.h"
#include "learn_table_model.h"
#include "learning_switch.h"
#include "line_route.h"
#include "log_memo.h"
#include "register_table.h"
#include "row_commands.h"
#include "run_gate.h"
#include "table_document.h"
#include "table_file.h"
#include "table_grid_view.h"
#include "test_transmission.h"
#include "tool_app.h"
#include "wave_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace qmx {

namespace {

constexpr int kDefaultHiJudgeRate = 20; // percent
constexpr int kDefaultWiJudgeRate = 15; // percent

constexpr int kTopPanelHeight = 29;
constexpr int kRecvPanelHeight = 264;
constexpr int kSendPanelHeight = 33;

QFont japaneseMonospace(int pixelSize)
{
    QFont font(QStringLiteral("IPAGothic"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

// Percent, kept within 0..100 so that no later "100 +/- rate" arithmetic can overflow.
int judgeRate(const QLineEdit *edit, int fallback)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? std::clamp(value, 0, 100) : fallback;
}

// What each status-bar panel is, for screen readers; what it shows follows.
constexpr const char *kStatusPanelNames[] = {"Connection", "Table state", "Table file"};
// What each panel can show, for screen readers.
constexpr const char *kStatusPanelDescriptions[] = {
    "The link to the board: the board's address while connected over TCP, the serial port "
    "while it is open, Disconnect or COM:OFF when the link ended",
    "Shows %1 while the table has changes that are not saved", // %1: the panel's word
    "The table file opened or saved last, the working folder at start, or a note on a command "
    "the serial port took only in part"};

// A panel that shows a value (an address, a state) is announced as what it is and what it
// shows: a label's name would otherwise be its text alone, or nothing while it is empty.
void showValue(QLabel *label, const char *what, const QString &text)
{
    label->setText(text);
    const QString name = QString::fromLatin1(what);
    label->setAccessibleName(text.isEmpty() ? name : name + QStringLiteral(": ") + text);
}

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    return icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Critical;
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Links the named controls of `window` into the Tab chain in the order given.
void chainTabOrder(QWidget *window, std::initializer_list<const char *> names)
{
    QWidget *previous = nullptr;
    for (const char *name : names) {
        auto *control = window->findChild<QWidget *>(QString::fromLatin1(name));
        if (!control)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

// What a save had to store differently, one line per text, at most a screenful.
QString textChangesReport(const std::vector<TableTextChange> &changes)
{
    constexpr size_t kMaxLines = 15;
    QString text =
        QCoreApplication::translate("qmx::TfrmMain", "次の文字はテーブルファイルにそのまま保存"
                                                     "できないため、置き換えて保存しました。\n");
    for (size_t i = 0; i < changes.size() && i < kMaxLines; ++i)
        text += QLatin1Char('\n') + QString::fromStdString(describeTextChange(changes[i]));
    if (changes.size() > kMaxLines)
        text += QCoreApplication::translate("qmx::TfrmMain", "\n… 他 %1 件")
                    .arg(changes.size() - kMaxLines);
    return text;
}

// The copy command's caption in the language shown; a marked row's number in three digits.
QString copyCaptionText(CopyRowMark mark)
{
    if (!mark.isSet())
        return QCoreApplication::translate("LearnTable", kCopyCaption);
    return QCoreApplication::translate("LearnTable", kMarkedCopyCaption)
        .arg(mark.row, 3, 10, QLatin1Char('0'));
}

// A message of the learn intake in the language shown (texts it does not mark stay as they are).
QString learnText(const std::string &text)
{
    return QCoreApplication::translate("LearnIntake", text.c_str());
}

CloseGuard::Answer leaveAnswer(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Save:
        return CloseGuard::Answer::Save;
    case QMessageBox::Discard:
        return CloseGuard::Answer::Discard;
    default:
        return CloseGuard::Answer::Cancel;
    }
}

} // namespace

TfrmMain::TfrmMain(const QString &iniPath, QWidget *parent)
    : QMainWindow(parent), m_iniPath(iniPath),
      m_chime(std::make_unique<Chime>(QCoreApplication::applicationDirPath()))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(mainCaption(QCoreApplication::applicationFilePath()));
    setMinimumSize(500, 400);
    resize(1000, 700);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_settings = LoadSettings(m_iniPath.toStdString());
    m_link = new BoardLink(m_settings, this);
    m_register = new RegisterTable(*m_link, this);
    m_testTransmission = new TestTransmission(*m_link, this);

    buildMenus();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    buildTopPanel();
    buildGrid();
    buildWavePanel();
    buildRecvPanel();
    layout->addWidget(pnlTop);
    layout->addWidget(sGrid, 1);
    layout->addWidget(m_wavePanel);
    layout->addWidget(pnlRecv);
    buildStatusBar();
    // Tab follows the screen, top to bottom and left to right; the zoom row's leading controls
    // were made after the waveform panel's own.
    chainTabOrder(this, {"btnTest",      "ckTp1",          "ckTp2",          "ckTp3",
                         "ckTp4",        "ckCursor",       "btnTableWrite",  "btnConnect",
                         "btnTableLoad", "sGrid",          "pnlAnalyze",     "ckLearningMsg",
                         "cmbZoom",      "edtHiJudgeRate", "edtWiJudgeRate", "btnWaveClear",
                         "sGridWave",    "scrBar",         "btnSend",        "cmbSendText",
                         "btnRecvClear", "memoRecv"});

    mmFileCom->setVisible(false);
    showHost();
    // A rate outside 0..100 in the file is shown as the rate learning will use.
    edtHiJudgeRate->setText(QString::number(std::clamp(m_settings.HiJudgeRate, 0, 100)));
    edtWiJudgeRate->setText(QString::number(std::clamp(m_settings.WiJudgeRate, 0, 100)));
    pnlJudgeRate->hide();
    InitTableGrid();
    // Like a grid with a fixed row and column, the cursor starts on the first cell of row 1.
    setCursor(1, LearnTableModel::CarryColumn);
    m_wavePanel->InitWaveGrid(1);
    hideProgressBar();
    ResetWaveView(1);
    cmbSendText->setEditText(QString());
    memoRecv->clear();
    SetLearningMode(false);
    setStatusText(kStatusModified, QString());
    ckLearningMsg->setChecked(true);
    mmOption->menuAction()->setVisible(false);
    setStatusText(kStatusFile, QDir::currentPath());

    connectLink();
    connect(&m_link->runGate(), &RunGate::busyChanged, this, [this](bool busy) {
        setRunControlsEnabled(!busy);
        if (!busy)
            resumePendingClose();
    });
    connect(ui::ModalWatcher::instance(), &ui::ModalWatcher::allClosed, this,
            &TfrmMain::resumePendingClose);
    connect(m_document, &TableDocument::modifiedChanged, this, [this](bool modified) {
        setStatusText(kStatusModified, modified ? tr("変更") : QString());
    });
    connect(m_document, &TableDocument::replaced, this, &TfrmMain::tableReplaced);
}

TfrmMain::~TfrmMain()
{
    // The panel outlives the session it draws from (children go with the base class).
    m_learning.session().setObserver(nullptr);
    m_wavePanel->setSource(nullptr, nullptr);
}

QDialog *TfrmMain::tcpWindow()
{
    if (!m_frmTcp)
        m_frmTcp = new TfrmTcp(*m_link, this);
    return m_frmTcp;
}

TfrmTws *TfrmMain::twsWindow()
{
    if (!m_frmTws) {
        m_frmTws = new TfrmTws(this);
        m_frmTws->watch(*m_register);
        connect(m_frmTws, &TfrmTws::executeRequested, this, &TfrmMain::registerTable);
    }
    return m_frmTws;
}

TfrmDownload *TfrmMain::downloadWindow()
{
    if (!m_frmDownload) {
        m_frmDownload = new TfrmDownload(*m_link, this);
        // The download's pauses chime as a good learn does.
        connect(m_frmDownload->exchange(), &DownloadExchange::chimeRequested, this,
                &TfrmMain::playChime);
    }
    return m_frmDownload;
}

void TfrmMain::bringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    showNormal();
    raise();
    activateWindow();
}

// ---- construction ----------------------------------------------------------------------------

void TfrmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    mmFile = named(bar->addMenu(tr("ﾌｧｲﾙ (&File)")), "mmFile");
    mmCleate = named(mmFile->addAction(tr("新規作成 (&New)")), "mmCleate");
    mmFileOpen = named(mmFile->addAction(tr("ﾌｧｲﾙを開く (&Open)")), "mmFileOpen");
    mmFileSave = named(mmFile->addAction(tr("ﾌｧｲﾙに保存 (&Save)")), "mmFileSave");
    mmFileImport = named(mmFile->addAction(tr("ｺｰﾄﾞの取込み (I&mport...)")), "mmFileImport");
    mmFileExport = named(mmFile->addAction(tr("ｺｰﾄﾞの書出し (E&xport...)")), "mmFileExport");
    mmFileCodeByHand =
        named(mmFile->addAction(tr("ｺｰﾄﾞの入力 (&Protocol...)")), "mmFileCodeByHand");
    mmFile->addSeparator();
    mmFileCom = named(mmFile->addAction(tr("通信設定 (&Com)")), "mmFileCom");
    mmFileTcp = named(mmFile->addAction(tr("通信設定 (&IP Setup)")), "mmFileTcp");
    mmFile->addSeparator()->setVisible(false);
    mmQMX5update = named(mmFile->addAction(tr("ファームウェアーの更新(&Update)")), "mmQMX5update");
    mmFile->addSeparator();
    mmFileQuit = named(mmFile->addAction(tr("終了 (&Quit)")), "mmFileQuit");

    mmOption = named(bar->addMenu(tr("ｵﾌﾟｼｮﾝ (&Option)")), "mmOption");
    mmWaveSave = named(mmOption->addAction(tr("ﾘﾓｺﾝ波形の保存 (&Save)")), "mmWaveSave");
    mmWavePrint = named(mmOption->addAction(tr("ﾘﾓｺﾝ波形の印刷 (&Print)")), "mmWavePrint");
    mmOption->addSeparator()->setVisible(false);

    connect(mmCleate, &QAction::triggered, this, &TfrmMain::mmCleateClick);
    connect(mmFileOpen, &QAction::triggered, this, &TfrmMain::mmFileOpenClick);
    connect(mmFileSave, &QAction::triggered, this, &TfrmMain::mmFileSaveClick);
    connect(mmFileImport, &QAction::triggered, this, &TfrmMain::mmFileImportClick);
    connect(mmFileExport, &QAction::triggered, this, &TfrmMain::mmFileExportClick);
    connect(mmFileCodeByHand, &QAction::triggered, this, &TfrmMain::mmFileCodeByHandClick);
    connect(mmFileCom, &QAction::triggered, this, &TfrmMain::mmFileComClick);
    connect(mmFileTcp, &QAction::triggered, this, &TfrmMain::mmFileTcpClick);
    connect(mmQMX5update, &QAction::triggered, this, &TfrmMain::mmQMX5updateClick);
    connect(mmFileQuit, &QAction::triggered, this, &QWidget::close);

    ppMenu = named(new QMenu(this), "ppMenu");
    ppCopy = named(ppMenu->addAction(copyCaptionText(CopyRowMark{})), "ppCopy");
    ppPaste = named(ppMenu->addAction(tr("貼付け・上書き (&Paste)")), "ppPaste");
    ppInsertPaste = named(ppMenu->addAction(tr("貼付け・挿入 (&Insert Paste)")), "ppInsertPaste");
    ppNewline = named(ppMenu->addAction(tr("行挿入 (&New Line)")), "ppNewline");
    ppDelete = named(ppMenu->addAction(tr("行削除 (&Delete Line)")), "ppDelete");
    connect(ppMenu, &QMenu::aboutToShow, this, &TfrmMain::ppMenuPopup);
    connect(ppCopy, &QAction::triggered, this, &TfrmMain::ppCopyClick);
    connect(ppPaste, &QAction::triggered, this, &TfrmMain::ppPasteClick);
    connect(ppInsertPaste, &QAction::triggered, this, &TfrmMain::ppInsertPasteClick);
    connect(ppNewline, &QAction::triggered, this, &TfrmMain::ppNewlineClick);
    connect(ppDelete, &QAction::triggered, this, &TfrmMain::ppDeleteClick);
}

void TfrmMain::buildTopPanel()
{
    pnlTop = panel(this, "pnlTop");
    pnlTop->setFixedHeight(kTopPanelHeight);
    pnlTop->installEventFilter(this);
    auto *row = new QHBoxLayout(pnlTop);
    row->setContentsMargins(4, 2, 4, 2);

    btnTest = named(new QPushButton(tr("テスト発射"), pnlTop), "btnTest");
    connect(btnTest, &QPushButton::clicked, this, &TfrmMain::btnTestClick);
    row->addWidget(btnTest);
    const std::array<QCheckBox **, 4> outputs = {&ckTp1, &ckTp2, &ckTp3, &ckTp4};
    for (size_t i = 0; i < outputs.size(); ++i) {
        const QString caption = QStringLiteral("IR%1").arg(i + 1);
        auto *box = new QCheckBox(caption, pnlTop);
        box->setObjectName(QStringLiteral("ckTp%1").arg(i + 1));
        box->setChecked(true);
        *outputs[i] = box;
        row->addWidget(box);
    }
    ckCursor = named(new QCheckBox(QStringLiteral("Cursor Auto"), pnlTop), "ckCursor");
    ckCursor->setChecked(true);
    row->addWidget(ckCursor);

    btnTableWrite = named(new QToolButton(pnlTop), "btnTableWrite");
    btnTableWrite->setText(tr("Q-MX5-Ether に登録"));
    connect(btnTableWrite, &QToolButton::clicked, this, &TfrmMain::btnTableWriteClick);
    row->addWidget(btnTableWrite);
    btnConnect = named(new QToolButton(pnlTop), "btnConnect");
    btnConnect->setText(tr("接続"));
    btnConnect->setMinimumWidth(64);
    connect(btnConnect, &QToolButton::clicked, this, &TfrmMain::btnConnectClick);
    row->addWidget(btnConnect);
    pnlHost = named(new QLabel(pnlTop), "pnlHost");
    pnlHost->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlHost->setMinimumWidth(150);
    pnlHost->setAccessibleDescription(QStringLiteral("Host and port of the board, joined by /"));
    row->addWidget(pnlHost);
    btnTableLoad = named(new QToolButton(pnlTop), "btnTableLoad");
    btnTableLoad->setText(tr("Q-MX読込み"));
    btnTableLoad->setVisible(false);
    row->addWidget(btnTableLoad);
    row->addStretch(1);
}

void TfrmMain::buildGrid()
{
    m_document = new TableDocument(this);
    m_tableModel = m_document->model();
    m_rowCommands = new RowCommands(*m_document, this);
    connect(m_rowCommands, &RowCommands::markChanged, this, &TfrmMain::showCopyMark);
    sGrid = named(new TableGridView(this), "sGrid");
    sGrid->setModel(m_tableModel);
    sGrid->setFont(japaneseMonospace(13));
    sGrid->verticalHeader()->hide();
    sGrid->verticalHeader()->setMinimumSectionSize(8);
    sGrid->verticalHeader()->setDefaultSectionSize(18);
    sGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sGrid->horizontalHeader()->setHighlightSections(false);
    sGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    sGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    sGrid->setAccessibleName(QStringLiteral("Learned codes"));
    sGrid->setAccessibleDescription(
        QStringLiteral("The 250 rows of the table: carrier, frames, comments, result"));
    // Tab leaves the grid for the next control; the arrow keys move within it.
    sGrid->setTabKeyNavigation(false);
    connect(sGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!runBusy())
            ppMenu->popup(sGrid->viewport()->mapToGlobal(pos));
    });
    connect(sGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!current.isValid())
                    return;
                // The row number is a label, never the cursor cell.
                if (current.column() == LearnTableModel::NumberColumn) {
                    sGrid->setCurrentIndex(
                        m_tableModel->index(current.row(), LearnTableModel::CarryColumn));
                    return;
                }
                sGridSelectCell(current.column());
            });
}

void TfrmMain::buildWavePanel()
{
    m_wavePanel = named(new WavePanel(this), "pnlWave");
    m_wavePanel->setApplicationTitle(QString::fromLatin1(kAppTitle));
    m_wavePanel->setSource(&m_learning.session().capture(), &m_learning.session().learnResult());
    m_wavePanel->setResultText([this](int row) {
        return LearnTable::isValidRow(row) ? QString::fromStdString(m_tableModel->row(row).result)
                                           : QString();
    });
    m_learning.session().setObserver(m_wavePanel);

    pnlAnalyze = named(new LearningSwitch(tr("学習 On"), m_wavePanel), "pnlAnalyze");
    pnlAnalyze->setMinimumWidth(90);
    connect(pnlAnalyze, &LearningSwitch::clicked, this, &TfrmMain::pnlAnalyzeClick);
    pnlAnalyze->setAccessibleDescription(
        QStringLiteral("Learning mode switch; Space or Enter switches learning on or off"));
    m_wavePanel->addZoomRowControl(pnlAnalyze, true);
    ckLearningMsg = named(new QCheckBox(tr("学習確認"), m_wavePanel), "ckLearningMsg");
    m_wavePanel->addZoomRowControl(ckLearningMsg, true);

    pnlJudgeRate = panel(m_wavePanel, "pnlJudgeRate");
    auto *rates = new QHBoxLayout(pnlJudgeRate);
    rates->setContentsMargins(4, 0, 4, 0);
    edtHiJudgeRate = named(new QLineEdit(pnlJudgeRate), "edtHiJudgeRate");
    edtWiJudgeRate = named(new QLineEdit(pnlJudgeRate), "edtWiJudgeRate");
    for (auto [caption, edit] :
         {std::pair{tr("Hi幅"), edtHiJudgeRate}, {tr("Wi幅"), edtWiJudgeRate}}) {
        edit->setFixedWidth(36);
        edit->setAlignment(Qt::AlignRight);
        rates->addWidget(new QLabel(caption, pnlJudgeRate));
        edit->setAccessibleName(caption + QStringLiteral(" judge rate, %"));
        rates->addWidget(edit);
        rates->addWidget(new QLabel(QStringLiteral("%"), pnlJudgeRate));
    }
    m_wavePanel->addZoomRowControl(pnlJudgeRate, false);

    connect(m_wavePanel, &WavePanel::judgeRatesDue, this, &TfrmMain::readJudgeRates);
    connect(m_wavePanel, &WavePanel::logClearRequested, this, [this] { memoRecv->clear(); });
    connect(mmWaveSave, &QAction::triggered, m_wavePanel, &WavePanel::mmWaveSaveClick);
    connect(mmWavePrint, &QAction::triggered, m_wavePanel, &WavePanel::mmWavePrintClick);
}

void TfrmMain::buildRecvPanel()
{
    pnlRecv = panel(this, "pnlRecv");
    pnlRecv->setFixedHeight(kRecvPanelHeight);
    auto *column = new QVBoxLayout(pnlRecv);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnlSend = panel(pnlRecv, "pnlSend");
    pnlSend->setFixedHeight(kSendPanelHeight);
    auto *row = new QHBoxLayout(pnlSend);
    row->setContentsMargins(4, 2, 8, 2);
    btnSend = named(new QPushButton(tr("Q-MX5-Ether に送信"), pnlSend), "btnSend");
    // Enter on the focused button sends, as the command line's second Enter expects.
    btnSend->setAutoDefault(true);
    connect(btnSend, &QPushButton::clicked, this, &TfrmMain::btnSendClick);
    row->addWidget(btnSend);
    cmbSendText = named(new QComboBox(pnlSend), "cmbSendText");
    cmbSendText->setEditable(true);
    cmbSendText->setInsertPolicy(QComboBox::NoInsert);
    // History entries differ by case ("Version", "version"); completion must not merge them.
    cmbSendText->setCompleter(nullptr);
    cmbSendText->setAccessibleName(QStringLiteral("Command"));
    cmbSendText->setAccessibleDescription(
        QStringLiteral("Command for the board; Enter keeps it in the list, Enter again sends it"));
    row->addWidget(cmbSendText, 1);
    btnRecvClear = named(new QToolButton(pnlSend), "btnRecvClear");
    btnRecvClear->setText(QStringLiteral("Clear"));
    btnRecvClear->setAccessibleDescription(QStringLiteral("Empties the log"));
    connect(btnRecvClear, &QToolButton::clicked, this, &TfrmMain::btnRecvClearClick);
    row->addWidget(btnRecvClear);
    column->addWidget(pnlSend);

    memoRecv = named(new LogMemo(pnlRecv), "memoRecv");
    memoRecv->setFont(japaneseMonospace(15));
    memoRecv->setAccessibleName(QStringLiteral("Log"));
    memoRecv->setAccessibleDescription(QStringLiteral("Lines received from the board"));
    // Tab moves on, as everywhere else in the window, instead of writing a tab into the log.
    memoRecv->setTabChangesFocus(true);
    connect(memoRecv, &LogMemo::doubleClicked, this, &TfrmMain::memoRecvDblClick);
    column->addWidget(memoRecv, 1);
    m_commandBox = new CommandBox(cmbSendText, btnSend, memoRecv, *m_link, this);
}

void TfrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sBar"));
    bar->setSizeGripEnabled(false);
    bar->installEventFilter(this);
    bar->setAccessibleName(QStringLiteral("Status bar"));
    const std::array<int, 3> widths = {130, 50, 50};
    for (size_t i = 0; i < widths.size(); ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("sBarPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        int width = widths[i];
        // Wider only when the translated word needs it.
        if (static_cast<int>(i) == kStatusModified)
            width = std::max(width, label->fontMetrics().horizontalAdvance(tr("変更")) +
                                        2 * label->frameWidth() + 4);
        label->setMinimumWidth(width);
        // The last panel holds a path and takes the rest of the bar.
        if (i + 1 < widths.size())
            label->setFixedWidth(width);
        bar->addWidget(label, i + 1 < widths.size() ? 0 : 1);
        label->setAccessibleName(QString::fromLatin1(kStatusPanelNames[i]));
        QString description = QString::fromLatin1(kStatusPanelDescriptions[i]);
        if (static_cast<int>(i) == kStatusModified)
            description = description.arg(tr("変更"));
        label->setAccessibleDescription(description);
        sBarPanels[i] = label;
    }
}

namespace {

// The words for the link's state in the status bar.
QString linkStatusText(BoardLink::LinkStatus status, const QString &description)
{
    switch (status) {
    case BoardLink::LinkStatus::None:
        break;
    case BoardLink::LinkStatus::Connected:
        return QStringLiteral("Connect: ") + description;
    case BoardLink::LinkStatus::Disconnected:
        return QStringLiteral("Disconnect");
    case BoardLink::LinkStatus::PortOpen:
        return description;
    case BoardLink::LinkStatus::PortOff:
        return QStringLiteral("COM:OFF");
    }
    return QString();
}

QString serialWriteShortText(qint64 frameBytes, qint64 written)
{
    return QStringLiteral("sendLen:%1 ResultLen:%2").arg(frameBytes).arg(written);
}

} // namespace

void TfrmMain::connectLink()
{
    connect(m_link, &BoardLink::linkStatusChanged, this,
            [this](BoardLink::LinkStatus status, const QString &description) {
                setStatusText(kStatusLink, linkStatusText(status, description));
            });
    connect(m_link, &BoardLink::connectionChanged, this, &TfrmMain::setConnectButton);
    connect(m_link, &BoardLink::messageRequested, this,
            [this](const QString &text, const QString &caption) {
                ui::showMessage(this, text, caption, QMessageBox::Warning);
            });
    connect(m_link, &BoardLink::logLine, this,
            [this](const QString &line) { appendLog(line, true); });
    connect(m_link, &BoardLink::logLineUnlimited, this,
            [this](const QString &line) { appendLog(line, false); });
    connect(m_link, &BoardLink::learningModeRequested, this, &TfrmMain::SetLearningMode);
    connect(m_link, &BoardLink::transModeReported, this, &TfrmMain::takeTransMode);
    connect(m_link, &BoardLink::waveReport, this, &TfrmMain::TakeWaveReport);
    connect(m_link, &BoardLink::learnReport, this, &TfrmMain::TakeLearnReport);
    connect(m_link, &BoardLink::serialWriteShort, this, [this](qint64 frameBytes, qint64 written) {
        setStatusText(kStatusFile, serialWriteShortText(frameBytes, written));
    });
}

// ---- grid ------------------------------------------------------------------------------------

void TfrmMain::InitTableGrid()
{
    sGrid->initColumns();
}

void TfrmMain::sGridSelectCell(int column)
{
    sGrid->setRowSelectMode(!(column > LearnTableModel::CarryColumn || m_detailMode));
}

int TfrmMain::cursorRow() const
{
    const QModelIndex current = sGrid->currentIndex();
    return current.isValid() ? LearnTableModel::tableRow(current.row()) : 0;
}

void TfrmMain::setCursor(int row, int column)
{
    sGrid->setCurrentIndex(m_tableModel->index(LearnTableModel::itemRow(row), column));
}

void TfrmMain::SetTableModified(bool flag)
{
    m_document->setModified(flag);
}

bool TfrmMain::tableModified() const
{
    return m_document->modified();
}

const QString &TfrmMain::tableFile() const
{
    return m_document->filePath();
}

// ---- waveform panel and learning ------------------------------------------------------------

void TfrmMain::ResetWaveView(int mode)
{
    // The modified mark stays: a new capture or a zoom change does not save the table.
    m_wavePanel->ResetWaveView(mode);
}

void TfrmMain::readJudgeRates()
{
    m_settings.HiJudgeRate = judgeRate(edtHiJudgeRate, kDefaultHiJudgeRate);
    m_settings.WiJudgeRate = judgeRate(edtWiJudgeRate, kDefaultWiJudgeRate);
    m_learning.setJudgeRates(JudgeRates{m_settings.HiJudgeRate, m_settings.WiJudgeRate});
}

void TfrmMain::hideProgressBar()
{
    m_wavePanel->cancelProgress();
    m_wavePanel->progressBar()->hide();
}

bool TfrmMain::linkOpen() const
{
    return m_link->linkOpen();
}

QString TfrmMain::learningCaption() const
{
    return pnlAnalyze->text();
}

void TfrmMain::showLearningColour()
{
    pnlAnalyze->showLearning(learningOn());
}

void TfrmMain::SetLearningMode(bool on)
{
    readJudgeRates();
    m_learning.setLearningOn(on);
    showLearningColour();
    pnlAnalyze->setText(on ? tr("学習 On") : tr("学習 Off"));
    hideProgressBar();
    // Painted now rather than by running the event loop: this runs while the link routes the
    // lines of one read, and a nested read would route later lines before the rest of these.
    pnlAnalyze->repaint();
}

void TfrmMain::pnlAnalyzeClick()
{
    if (runBusy())
        return;
    if (!requireLink())
        return;
    if (learningOn()) {
        // The caption stays "学習 On" until the board confirms with "Trans Mode".
        m_learning.setLearningOn(false);
        showLearningColour();
        m_link->SendCommand(QStringLiteral("T"));
        m_wavePanel->cancelProgress();
        m_wavePanel->progressBar()->setValue(0);
        hideProgressBar();
        return;
    }
    SetLearningMode(true);
    m_link->SendCommand(QStringLiteral("A"));
    memoRecv->clear();
    readJudgeRates();
    ResetWaveView(1);
    if (ckCursor->isChecked())
        FindNextBlankRow();
    m_learning.session().AdvanceAfterLearn();
}

void TfrmMain::FindNextBlankRow()
{
    // The last row is never chosen.
    for (int row = std::max(cursorRow(), 1); row < LearnTable::kRows; ++row) {
        if (isBlankCarry(m_tableModel->row(row).carry)) {
            setCursor(row, LearnTableModel::CarryColumn);
            sGrid->setFocus();
            return;
        }
    }
}

void TfrmMain::AdvanceAfterLearn()
{
    m_link->SendCommand(QStringLiteral("A"));
    m_learning.session().AdvanceAfterLearn();
    readJudgeRates();
    const int row = cursorRow();
    if (row >= 1 && row < LearnTable::kRows) {
        const QModelIndex current = sGrid->currentIndex();
        setCursor(row + 1, current.isValid() ? current.column() : LearnTableModel::CarryColumn);
    }
}

void TfrmMain::TakeWaveReport(const QString &line)
{
    // With learning off a capture is the board's business, not the table's.
    if (!learningOn()) {
        appendLog(line, true);
        return;
    }
    m_learning.session().TakeWaveReport(line.toStdString());
}

void TfrmMain::takeTransMode()
{
    if (m_learning.transMode(ckCursor->isChecked()) ==
        LearningController::TransMode::AdvanceAfterLearn)
        AdvanceAfterLearn();
    else
        SetLearningMode(false);
}

void TfrmMain::TakeLearnReport(const QString &line)
{
    switch (m_learning.learnReportIntake(m_takingLearnReport)) {
    case LearningController::Intake::Log:
        appendLog(line, true);
        return;
    case LearningController::Intake::Ignore:
        appendLog(line, true);
        appendLog(tr("学習を無視しました：前回の学習結果が未確定です。"
                     "（学習 Off → On で次の学習に進みます）"),
                  true);
        return;
    case LearningController::Intake::Take:
        break;
    }
    m_takingLearnReport = true;
    const auto release = qScopeGuard([this] { m_takingLearnReport = false; });

    LearnContext context;
    context.cursorRow = cursorRow();
    context.cursorAuto = ckCursor->isChecked();
    context.learningMsg = ckLearningMsg->isChecked();
    context.detailMode = m_detailMode;
    // The intake fills the cursor row; the grid takes it back through its model.
    LearnRow row = LearnTable::isValidRow(context.cursorRow) ? m_tableModel->row(context.cursorRow)
                                                             : LearnRow{};
    const LearnOutcome outcome =
        m_learning.session().TakeLearnReport(line.toStdString(), row, context);
    if (outcome.kind != LearnOutcome::Kind::Taken) {
        if (outcome.message)
            ui::showMessage(this, learnText(outcome.message->text),
                            learnText(outcome.message->caption), boxIcon(outcome.message->icon));
        return;
    }

    m_tableModel->setRow(outcome.targetRow, row);
    m_wavePanel->setLogicCells(outcome.id.logic);
    if (outcome.id.drawLabel)
        m_wavePanel->DrawWaveLabel();
    setCursor(outcome.targetRow, outcome.focusColumn);
    hideProgressBar();
    SetTableModified(true);
    ShowLearnResult(outcome);
    if (outcome.advanceAfterLearn)
        AdvanceAfterLearn();
}

void TfrmMain::ShowLearnResult(const LearnOutcome &outcome)
{
    if (outcome.feedback == LearnOutcome::Feedback::Chime)
        m_chime->play();
    if (outcome.message)
        ui::showMessage(this, learnText(outcome.message->text), learnText(outcome.message->caption),
                        boxIcon(outcome.message->icon));
    // "Learning Completed !", then the detail lines in detail mode. The log's line limit is
    // checked once, before the first of them: without it a long session grows the log by a line
    // per learn for as long as the window is open, and a learn's lines are never split by it.
    bool limit = true;
    for (const std::string &line : outcome.logLines) {
        appendLog(QString::fromStdString(line), limit);
        limit = false;
    }
}

void TfrmMain::setChimeHook(std::function<void()> hook)
{
    m_chime->setHook(std::move(hook));
}

void TfrmMain::playChime()
{
    m_chime->play();
}

// ---- test transmission -----------------------------------------------------------------------

void TfrmMain::btnTestClick()
{
    // The run's waits process events; a click meanwhile would mix its commands into the code
    // being loaded.
    if (runBusy())
        return;
    if (!requireLink())
        return;
    SetLearningMode(false);
    const int row = cursorRow();
    const bool byFormat = sGrid->currentIndex().column() == LearnTableModel::ResultColumn;
    if (!LearnTable::isValidRow(row))
        return;
    setCursor(row, LearnTableModel::CarryColumn);

    const LearnRow &current = m_tableModel->row(row);
    if (isBlankCarry(current.carry))
        return;
    if (!(byFormat && isFormatResult(current.result)) && current.entry.twf != 0) {
        LearnRow reset = current;
        reset.entry.twf = 0;
        m_tableModel->setRow(row, reset);
    }
    const std::array<bool, 4> outputs = {ckTp1->isChecked(), ckTp2->isChecked(), ckTp3->isChecked(),
                                         ckTp4->isChecked()};
    m_testTransmission->run(m_tableModel->row(row), byFormat, outputs);
    if (ckCursor->isChecked() && row < LearnTable::kRows)
        setCursor(row + 1, LearnTableModel::CarryColumn);
}

// ---- registration ----------------------------------------------------------------------------

void TfrmMain::btnTableWriteClick()
{
    if (runBusy())
        return;
    if (!requireLink())
        return;
    SetLearningMode(false);
    // On the serial line the board learns of the end of learning only from this.
    if (!m_link->TcpConnected())
        m_link->SendCommand(QStringLiteral("T"));
    memoRecv->clear();
    m_link->setRegistrationState(kRegistrationOpening);
    twsWindow()->prepareForAllRows();
    ui::execDialog(m_frmTws);
    m_link->setRegistrationState(kNoRegistration);
}

void TfrmMain::registerTable()
{
    const bool writeAll = m_frmTws->writeAll();
    const int firstRow = writeAll ? 1 : cursorRow();
    // The run reads a copy: what it sends is the table as it stood when Execute was clicked.
    const LearnTable table = m_tableModel->table();

    QMetaObject::Connection connections[2];
    connections[0] = connect(m_register, &RegisterTable::writingStarted, this, [this, firstRow] {
        setCursor(std::max(firstRow, 1), LearnTableModel::CarryColumn);
    });
    connections[1] = connect(m_register, &RegisterTable::rowStarted, this, [this](int row) {
        setCursor(row, LearnTableModel::CarryColumn);
        if (m_tableModel->row(row).entry.twf != 0) {
            LearnRow sent = m_tableModel->row(row);
            sent.entry.twf = 0;
            m_tableModel->setRow(row, sent);
        }
    });
    const RegistrationOutcome outcome = m_register->run(table, firstRow, !writeAll);
    for (const auto &connection : connections)
        disconnect(connection);
    if (outcome.succeeded() && writeAll)
        setCursor(1, LearnTableModel::CarryColumn);
    m_frmTws->showOutcome(outcome);
}

// ---- status bar, log, link -------------------------------------------------------------------

QString TfrmMain::statusText(int panel) const
{
    return sBarPanels[static_cast<size_t>(panel)]->text();
}

void TfrmMain::setStatusText(int panel, const QString &text)
{
    showValue(sBarPanels[static_cast<size_t>(panel)], kStatusPanelNames[panel], text);
}

void TfrmMain::appendLog(const QString &line, bool limit)
{
    memoRecv->appendLine(line, limit);
}

void TfrmMain::showHost()
{
    showValue(pnlHost, "Board address",
              QString::fromStdString(m_settings.tcp.Host) + QLatin1Char('/') +
                  QString::number(m_settings.tcp.Port));
}

void TfrmMain::setConnectButton(bool connected)
{
    btnConnect->setText(connected ? tr("接続中") : tr("接続"));
    QPalette palette = btnConnect->palette();
    palette.setColor(QPalette::ButtonText,
                     connected ? QColor(Qt::blue) : pnlTop->palette().color(QPalette::ButtonText));
    btnConnect->setPalette(palette);
}

void TfrmMain::btnConnectClick()
{
    if (runBusy())
        return;
    m_link->SetTcpConnection(!m_link->TcpConnected());
}

void TfrmMain::btnRecvClearClick()
{
    memoRecv->clear();
}

// ---- menus -----------------------------------------------------------------------------------

void TfrmMain::mmFileComClick()
{
    if (runBusy())
        return;
    TfrmCom dialog(*m_link, this);
    if (ui::execDialog(&dialog) == QDialog::Accepted) {
        if (dialog.choice() == TfrmCom::Choice::Connect)
            m_link->OpenSerialPort();
        else
            m_link->CloseSerialPort();
    }
    if (m_link->ComOpen()) {
        m_link->SendCommand(QStringLiteral("Version"));
        m_link->SendCommand(QStringLiteral("Mode?"));
    }
}

void TfrmMain::mmFileTcpClick()
{
    if (runBusy())
        return;
    ui::execDialog(tcpWindow());
    // The dialog may have changed the address, or had a change refused and put the connected
    // one back; show what the settings hold either way.
    showHost();
}

void TfrmMain::mmQMX5updateClick()
{
    if (runBusy())
        return;
    ui::execDialog(downloadWindow());
}

bool TfrmMain::openTableFile(const QString &path, bool atStart)
{
    TableLoadResult result = m_document->load(path, false);
    if (result.status == TableLoadResult::Status::NoHeader &&
        ui::showMessage(this, tr("Q-MX5のテーブルファイルでは有りません。\n強制的に開きますか？"),
                        tr("警告"), QMessageBox::NoIcon,
                        QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
        result = m_document->load(path, true);
    m_settings.TableFilePath =
        result.nextStartPath(path, QString::fromStdString(m_settings.TableFilePath)).toStdString();
    switch (result.status) {
    case TableLoadResult::Status::Loaded:
        return true;
    case TableLoadResult::Status::CannotOpen:
        if (atStart)
            setStatusText(kStatusFile, tr("見つかりません: ") + path);
        else
            ui::showMessage(this, tr("テーブルファイルを開けませんでした。\n") + result.error,
                            tr("警告"), QMessageBox::Warning);
        return false;
    case TableLoadResult::Status::NoHeader:
        return false;
    case TableLoadResult::Status::Refused:
        ui::showMessage(this, tr("テーブルファイルを読み込めませんでした。\n") + result.error,
                        tr("警告"), QMessageBox::Warning);
        return false;
    }
    return false;
}

void TfrmMain::tableReplaced()
{
    const QString &path = m_document->filePath();
    m_settings.TableFilePath = path.toStdString();
    // In detail mode a loaded table's rows are listed after what the log held.
    if (m_detailMode && !path.isEmpty()) {
        for (const std::string &line : tableDetailLines(m_tableModel->table()))
            appendLog(QString::fromStdString(line), false);
    } else {
        memoRecv->clear();
    }
    setCursor(1, LearnTableModel::CarryColumn);
    ResetWaveView(1);
    m_learning.session().AdvanceAfterLearn();
    m_rowCommands->resetMark();
    setStatusText(kStatusFile, path);
}

void TfrmMain::mmCleateClick()
{
    if (runBusy())
        return;
    if (tableModified() &&
        ui::showMessage(this,
                        tr("学習情報を新規作成します。画面の学習情報を破棄してよろしいですか？"),
                        tr("警告"), QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_document->clear();
}

void TfrmMain::mmFileOpenClick()
{
    if (runBusy())
        return;
    if (tableModified() &&
        ui::showMessage(this, tr("現在の学習情報を保存していません\n破棄してよろしいですか？"),
                        tr("警告"), QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const ui::FileChoice choice = ui::chooseFile(tableFileRequest(ui::FileRequest::Mode::Open));
    if (!choice.accepted())
        return;
    openTableFile(choice.path, false);
}

// Open and Save share the table file's filters, the "Csv" default and the last file's folder.
ui::FileRequest TfrmMain::tableFileRequest(ui::FileRequest::Mode mode)
{
    ui::FileRequest request;
    request.parent = this;
    request.mode = mode;
    request.filters = ui::dataFileFilters();
    request.filterIndex = ui::CsvFilter;
    request.defaultSuffix = QStringLiteral("Csv");
    request.directory = QFileInfo(QString::fromStdString(m_settings.TableFilePath)).absolutePath();
    return request;
}

void TfrmMain::mmFileSaveClick()
{
    saveTableWithDialog();
}

// Imported codes fill rows as learning does: from the cursor row on, marking the table
// modified; the rows already holding codes are kept.
void TfrmMain::mmFileImportClick()
{
    if (runBusy())
        return;
    const QString folder =
        QFileInfo(QString::fromStdString(m_settings.TableFilePath)).absolutePath();
    const CodeImportResult imported =
        importCodeFile(this, *m_tableModel, std::max(cursorRow(), 1), folder);
    if (imported.rowsFilled == 0)
        return;
    setCursor(imported.lastRow, LearnTableModel::CommentsColumn);
    SetTableModified(true);
}

void TfrmMain::mmFileExportClick()
{
    if (runBusy())
        return;
    exportCodeFile(this, m_tableModel->table(),
                   QFileInfo(QString::fromStdString(m_settings.TableFilePath)).absolutePath());
}

// A code given as protocol, device, subdevice and function fills the cursor row.
void TfrmMain::mmFileCodeByHandClick()
{
    if (runBusy())
        return;
    if (importCodeByHand(this, *m_tableModel, std::max(cursorRow(), 1)))
        SetTableModified(true);
}

bool TfrmMain::saveTableWithDialog()
{
    const ui::FileChoice choice = ui::chooseFile(tableFileRequest(ui::FileRequest::Mode::Save));
    if (!choice.accepted())
        return false;
    if (choice.filterIndex == ui::BitmapFilter) {
        ui::showMessage(this, tr("選択されたファイル形式では保存出来ません。"), tr("警告"),
                        QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel);
        return false;
    }
    return saveTableTo(choice.path);
}

bool TfrmMain::saveTableTo(const QString &path)
{
    const TableSaveResult saved = m_document->save(path);
    if (!saved.ok) {
        // The table stays marked as unsaved, and the last file stays the one that holds it.
        ui::showMessage(this, tr("テーブルファイルを保存できませんでした。\n") + saved.error,
                        tr("警告"), QMessageBox::Warning);
        return false;
    }
    if (!saved.changes.empty())
        ui::showMessage(this, textChangesReport(saved.changes), tr("確認"),
                        QMessageBox::Information);
    setStatusText(kStatusFile, path);
    m_settings.TableFilePath = path.toStdString();
    return true;
}

// ---- popup menu ------------------------------------------------------------------------------

CopyRowMark TfrmMain::copyRowMark() const
{
    return m_rowCommands->mark();
}

void TfrmMain::ppMenuPopup()
{
    if (!m_rowCommands->mark().isSet()) {
        ppPaste->setEnabled(false);
        ppInsertPaste->setEnabled(false);
    }
}

void TfrmMain::showCopyMark(CopyRowMark mark)
{
    ppCopy->setText(copyCaptionText(mark));
    if (mark.isSet()) {
        ppPaste->setEnabled(true);
        ppInsertPaste->setEnabled(true);
    }
}

void TfrmMain::ppCopyClick()
{
    if (!runBusy())
        m_rowCommands->copy(cursorRow());
}

void TfrmMain::ppPasteClick()
{
    if (!runBusy())
        m_rowCommands->paste(cursorRow());
}

void TfrmMain::ppInsertPasteClick()
{
    if (!runBusy())
        m_rowCommands->insertPaste(cursorRow());
}

void TfrmMain::ppNewlineClick()
{
    if (!runBusy())
        m_rowCommands->insertBlank(cursorRow());
}

void TfrmMain::ppDeleteClick()
{
    if (!runBusy())
        m_rowCommands->remove(cursorRow());
}

// ---- command line ----------------------------------------------------------------------------

void TfrmMain::AddToHistory(const QString &text)
{
    m_commandBox->addToHistory(text);
}

void TfrmMain::btnSendClick()
{
    if (runBusy())
        return;
    m_commandBox->send();
}

void TfrmMain::memoRecvDblClick()
{
    m_commandBox->takeFromLog();
}

// ---- window events ---------------------------------------------------------------------------

void TfrmMain::sBarDblClick()
{
    m_detailMode = !m_detailMode;
    m_wavePanel->setDetailMode(m_detailMode);
    pnlJudgeRate->setVisible(m_detailMode);
}

void TfrmMain::pnlTopDblClick()
{
    mmFileCom->setVisible(!mmFileCom->isVisible());
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    if (m_settings.TableFilePath.empty())
        return;
    openTableFile(QString::fromStdString(m_settings.TableFilePath), true);
}

bool TfrmMain::requireLink()
{
    if (linkOpen())
        return true;
    ui::showMessage(this, tr("Q-MX5-Etherに接続して下さい"), tr("確認"), QMessageBox::Warning);
    return false;
}

bool TfrmMain::runBusy() const
{
    return m_link->runGate().busy();
}

void TfrmMain::setRunControlsEnabled(bool enabled)
{
    // Everything that would send commands, or move the cursor, under a waiting run.
    for (QAction *action :
         {mmCleate, mmFileOpen, mmFileImport, mmFileCodeByHand, mmFileCom, mmFileTcp, mmQMX5update})
        action->setEnabled(enabled);
    for (QWidget *widget : std::initializer_list<QWidget *>{pnlAnalyze, btnConnect, btnSend,
                                                            btnTest, btnTableWrite, sGrid})
        widget->setEnabled(enabled);
    if (!enabled)
        ppMenu->close();
}

bool TfrmMain::closeMustWait() const
{
    return runBusy() || ui::modalDepth() > 0;
}

void TfrmMain::resumePendingClose()
{
    if (!m_closeGuard.resumeDue(closeMustWait()))
        return;
    // Queued, so that the handler that just ended its run or box returns first.
    QTimer::singleShot(0, this, [this] {
        if (m_closeGuard.pending() && !m_closeGuard.isClosed())
            close();
    });
}

bool TfrmMain::confirmLeave()
{
    const auto answer = ui::showMessage(
        this, tr("学習情報が保存されていません。\n終了する前に保存しますか？"), tr("確認"),
        QMessageBox::Question, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    switch (CloseGuard::leaveAction(leaveAnswer(answer), !tableFile().isEmpty())) {
    case CloseGuard::Leave::Close:
        return true;
    case CloseGuard::Leave::Stay:
        return false;
    case CloseGuard::Leave::SaveToFile:
        return saveTableTo(tableFile());
    case CloseGuard::Leave::SaveWithDialog:
        return saveTableWithDialog();
    }
    return false;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    switch (m_closeGuard.request(closeMustWait(), tableModified())) {
    case CloseGuard::Step::Wait:
        // A run or a box below us still uses this window: stop the run after its current step
        // and leave once everything has returned.
        m_link->runGate().requestStop();
        event->ignore();
        return;
    case CloseGuard::Step::AskSave:
        if (!confirmLeave()) {
            event->ignore();
            return;
        }
        break;
    case CloseGuard::Step::Close:
        break;
    }
    leave();
    m_closeGuard.closed();
    event->accept();
}

void TfrmMain::leave()
{
    // Not through SetTcpConnection: the close must never be refused.
    m_link->closeConnection();
    readJudgeRates();
    std::string error;
    if (!SaveSettings(m_settings, m_iniPath.toStdString(), &error)) {
        setStatusText(kStatusLink, QStringLiteral("NG ... ") + m_iniPath);
        // The window is about to go; the user must learn now that the settings were not kept.
        ui::showMessage(this,
                        tr("設定ファイルを保存できませんでした。\n") + m_iniPath +
                            QLatin1Char('\n') + QString::fromStdString(error),
                        tr("警告"), QMessageBox::Warning);
    }
    if (isVisible())
        showMinimized();
    m_link->CloseSerialPort();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (watched == statusBar()) {
            sBarDblClick();
            return true;
        }
        if (watched == pnlTop) {
            pnlTopDblClick();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace qmx
