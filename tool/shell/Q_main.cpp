#include "Q_main.h"

#include "board_commands.h"
#include "board_link.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "learn_table_model.h"
#include "log_memo.h"
#include "table_file.h"
#include "table_grid_view.h"
#include "tool_app.h"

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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace qmx {

namespace {

constexpr int kDefaultHiJudgeRate = 20; // percent
constexpr int kDefaultWiJudgeRate = 15; // percent

constexpr int kTopPanelHeight = 29;
constexpr int kZoomPanelHeight = 35;
constexpr int kRecvPanelHeight = 264;
constexpr int kSendPanelHeight = 33;
// Room for the waveform image between the zoom panel and the scroll bar, in pixels.
constexpr int kWaveImageBand = 52;
constexpr int kWaveImageWidth = 4000;

// The grid's column widths in pixels; the text columns share what is left.
constexpr int kNumberWidth = 32;
constexpr int kCarryWidth = 64;
constexpr int kFramesWidth = 48;
// Frame and scroll bar allowance taken off the grid width before the text columns share it.
constexpr int kGridAllowance = 27;

constexpr int kWaveGridColumns = 513;
constexpr int kWaveGridRows = 200;
constexpr int kWaveGridColumnWidth = 38;
constexpr int kWaveGridRowHeight = 16;
constexpr int kWaveGridVisibleRows = 7;

// How far a double-click on the log looks for an "m:" report, and what stays selected after.
constexpr int kLogReportSpan = 200;
constexpr int kLogReportMark = 10;

const QStringList &tableFileFilters()
{
    static const QStringList filters = {
        QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.Txt)"),
        QStringLiteral("ｶﾝﾏ形式ﾃﾞｰﾀﾌｧｲﾙ (*.Csv)"),
        QStringLiteral("ﾘﾓｺﾝ波形ｲﾒｰｼﾞﾌｧｲﾙ (*.Bmp)"),
        QStringLiteral("全てのﾌｧｲﾙ (*.*)"),
    };
    return filters;
}
constexpr int kCsvFilter = 1;
constexpr int kBmpFilter = 2;

QFont japaneseMonospace(int pixelSize)
{
    QFont font(QStringLiteral("IPAGothic"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

int judgeRate(const QLineEdit *edit, int fallback)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? value : fallback;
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

bool isWordBreak(QChar c)
{
    return c.isSpace() || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

} // namespace

TfrmMain::TfrmMain(const QString &iniPath, QWidget *parent)
    : QMainWindow(parent), m_iniPath(iniPath)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(mainCaption(QCoreApplication::applicationFilePath()));
    setMinimumSize(500, 400);
    resize(1000, 700);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_settings = LoadSettings(m_iniPath.toStdString());
    m_link = new BoardLink(m_settings, this);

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
    layout->addWidget(pnlWave);
    layout->addWidget(pnlRecv);
    buildStatusBar();

    mmFileCom->setVisible(false);
    showHost();
    edtHiJudgeRate->setText(QString::number(m_settings.HiJudgeRate));
    edtWiJudgeRate->setText(QString::number(m_settings.WiJudgeRate));
    pnlJudgeRate->hide();
    InitTableGrid();
    // Like a grid with a fixed row and column, the cursor starts on the first cell of row 1.
    setCursor(1, LearnTableModel::CarryColumn);
    sGridWave->hide();
    InitWaveGrid(1);
    cmbZoom->setCurrentIndex(3);
    pnlWave->show();
    pnlZoom->show();
    pgBar->hide();
    const int scrollBarHeight = scrBar->sizeHint().height();
    pnlWave->setFixedHeight(kZoomPanelHeight + scrollBarHeight + kWaveImageBand);
    imgWave->setGeometry(1, kZoomPanelHeight + 2, kWaveImageWidth,
                         pnlWave->height() - kZoomPanelHeight - scrollBarHeight - 4);
    ResetWaveView(1);
    cmbSendText->setEditText(QString());
    memoRecv->clear();
    SetLearningMode(false);
    SetTableModified(false);
    ckLearningMsg->setChecked(true);
    mmOption->menuAction()->setVisible(false);
    setStatusText(kStatusFile, QDir::currentPath());

    connectLink();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::attachWindows(QDialog *frmTcp, QDialog *frmTws, QDialog *frmDownload)
{
    m_frmTcp = frmTcp;
    m_frmTws = frmTws;
    m_frmDownload = frmDownload;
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

    mmFile = named(bar->addMenu(QStringLiteral("ﾌｧｲﾙ (&File)")), "mmFile");
    mmCleate = named(mmFile->addAction(QStringLiteral("新規作成 (&New)")), "mmCleate");
    mmFileOpen = named(mmFile->addAction(QStringLiteral("ﾌｧｲﾙを開く (&Open)")), "mmFileOpen");
    mmFileSave = named(mmFile->addAction(QStringLiteral("ﾌｧｲﾙに保存 (&Save)")), "mmFileSave");
    mmFile->addSeparator();
    mmFileCom = named(mmFile->addAction(QStringLiteral("通信設定 (&Com)")), "mmFileCom");
    mmFileTcp = named(mmFile->addAction(QStringLiteral("通信設定 (&IP Setup)")), "mmFileTcp");
    mmFile->addSeparator()->setVisible(false);
    mmQMX5update =
        named(mmFile->addAction(QStringLiteral("ファームウェアーの更新(&Update)")), "mmQMX5update");
    mmFile->addSeparator();
    mmFileQuit = named(mmFile->addAction(QStringLiteral("終了 (&Quit)")), "mmFileQuit");

    mmOption = named(bar->addMenu(QStringLiteral("ｵﾌﾟｼｮﾝ (&Option)")), "mmOption");
    mmWaveSave = named(mmOption->addAction(QStringLiteral("ﾘﾓｺﾝ波形の保存 (&Save)")), "mmWaveSave");
    mmWavePrint =
        named(mmOption->addAction(QStringLiteral("ﾘﾓｺﾝ波形の印刷 (&Print)")), "mmWavePrint");
    mmOption->addSeparator()->setVisible(false);

    connect(mmCleate, &QAction::triggered, this, &TfrmMain::mmCleateClick);
    connect(mmFileOpen, &QAction::triggered, this, &TfrmMain::mmFileOpenClick);
    connect(mmFileSave, &QAction::triggered, this, &TfrmMain::mmFileSaveClick);
    connect(mmFileCom, &QAction::triggered, this, &TfrmMain::mmFileComClick);
    connect(mmFileTcp, &QAction::triggered, this, &TfrmMain::mmFileTcpClick);
    connect(mmQMX5update, &QAction::triggered, this, &TfrmMain::mmQMX5updateClick);
    connect(mmFileQuit, &QAction::triggered, this, &QWidget::close);

    ppMenu = named(new QMenu(this), "ppMenu");
    ppCopy = named(ppMenu->addAction(QString::fromStdString(copyCaption(CopyRowMark{}))), "ppCopy");
    ppPaste = named(ppMenu->addAction(QStringLiteral("貼付け・上書き (&Paste)")), "ppPaste");
    ppInsertPaste =
        named(ppMenu->addAction(QStringLiteral("貼付け・挿入 (&Insert Paste)")), "ppInsertPaste");
    ppNewline = named(ppMenu->addAction(QStringLiteral("行挿入 (&New Line)")), "ppNewline");
    ppDelete = named(ppMenu->addAction(QStringLiteral("行削除 (&Delete Line)")), "ppDelete");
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

    btnTest = named(new QPushButton(QStringLiteral("テスト発射"), pnlTop), "btnTest");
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
    btnTableWrite->setText(QStringLiteral("Q-MX5-Ether に登録"));
    row->addWidget(btnTableWrite);
    btnConnect = named(new QToolButton(pnlTop), "btnConnect");
    btnConnect->setText(QStringLiteral("接続"));
    btnConnect->setMinimumWidth(64);
    connect(btnConnect, &QToolButton::clicked, this, &TfrmMain::btnConnectClick);
    row->addWidget(btnConnect);
    pnlHost = named(new QLabel(pnlTop), "pnlHost");
    pnlHost->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlHost->setMinimumWidth(150);
    row->addWidget(pnlHost);
    btnTableLoad = named(new QToolButton(pnlTop), "btnTableLoad");
    btnTableLoad->setText(QStringLiteral("Q-MX読込み"));
    btnTableLoad->setVisible(false);
    row->addWidget(btnTableLoad);
    row->addStretch(1);
}

void TfrmMain::buildGrid()
{
    m_tableModel = new LearnTableModel(this);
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
    sGrid->installEventFilter(this);
    connect(sGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ppMenu->popup(sGrid->viewport()->mapToGlobal(pos)); });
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
    pnlWave = panel(this, "pnlWave");
    auto *column = new QVBoxLayout(pnlWave);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnlZoom = panel(pnlWave, "pnlZoom");
    pnlZoom->setFixedHeight(kZoomPanelHeight);
    auto *row = new QHBoxLayout(pnlZoom);
    row->setContentsMargins(4, 2, 8, 2);
    pnlAnalyze = named(new QLabel(QStringLiteral("学習 On"), pnlZoom), "pnlAnalyze");
    pnlAnalyze->setAlignment(Qt::AlignCenter);
    pnlAnalyze->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlAnalyze->setAutoFillBackground(true);
    pnlAnalyze->setMinimumWidth(90);
    row->addWidget(pnlAnalyze);
    ckLearningMsg = named(new QCheckBox(QStringLiteral("学習確認"), pnlZoom), "ckLearningMsg");
    row->addWidget(ckLearningMsg);
    lblZoom = named(new QLabel(QStringLiteral("Zoom"), pnlZoom), "lblZoom");
    row->addWidget(lblZoom);
    cmbZoom = named(new QComboBox(pnlZoom), "cmbZoom");
    cmbZoom->addItems({QStringLiteral("1/50"), QStringLiteral("1/100"), QStringLiteral("1/150"),
                       QStringLiteral("1/200"), QStringLiteral("1/250"), QStringLiteral("1/300"),
                       QStringLiteral("1/400"), QStringLiteral("1/500"), QStringLiteral("1/700"),
                       QStringLiteral("1/900"), QStringLiteral("1/1500")});
    row->addWidget(cmbZoom);
    pgBar = named(new QProgressBar(pnlZoom), "pgBar");
    pgBar->setRange(0, 512);
    row->addWidget(pgBar, 1);
    row->addStretch(1);

    pnlJudgeRate = panel(pnlZoom, "pnlJudgeRate");
    auto *rates = new QHBoxLayout(pnlJudgeRate);
    rates->setContentsMargins(4, 0, 4, 0);
    edtHiJudgeRate = named(new QLineEdit(pnlJudgeRate), "edtHiJudgeRate");
    edtWiJudgeRate = named(new QLineEdit(pnlJudgeRate), "edtWiJudgeRate");
    for (auto [caption, edit] : {std::pair{"Hi幅", edtHiJudgeRate}, {"Wi幅", edtWiJudgeRate}}) {
        edit->setFixedWidth(36);
        edit->setAlignment(Qt::AlignRight);
        rates->addWidget(new QLabel(QString::fromUtf8(caption), pnlJudgeRate));
        rates->addWidget(edit);
        rates->addWidget(new QLabel(QStringLiteral("%"), pnlJudgeRate));
    }
    row->addWidget(pnlJudgeRate);
    btnWaveClear = named(new QPushButton(QStringLiteral("Clear"), pnlZoom), "btnWaveClear");
    row->addWidget(btnWaveClear);
    column->addWidget(pnlZoom);

    column->addSpacing(kWaveImageBand);
    sGridWave = named(new QTableWidget(pnlWave), "sGridWave");
    column->addWidget(sGridWave);
    scrBar = named(new QScrollBar(Qt::Horizontal, pnlWave), "scrBar");
    column->addWidget(scrBar);

    // The image is wider than any window; the panel clips it and the scroll bar moves it.
    imgWave = named(new QLabel(pnlWave), "imgWave");
    imgWave->setAutoFillBackground(true);
    imgWave->lower();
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
    btnSend = named(new QPushButton(QStringLiteral("Q-MX5-Ether に送信"), pnlSend), "btnSend");
    // Enter on the focused button sends, as the command line's second Enter expects.
    btnSend->setAutoDefault(true);
    connect(btnSend, &QPushButton::clicked, this, &TfrmMain::btnSendClick);
    row->addWidget(btnSend);
    cmbSendText = named(new QComboBox(pnlSend), "cmbSendText");
    cmbSendText->setEditable(true);
    cmbSendText->setInsertPolicy(QComboBox::NoInsert);
    // History entries differ by case ("Version", "version"); completion must not merge them.
    cmbSendText->setCompleter(nullptr);
    cmbSendText->installEventFilter(this);
    cmbSendText->lineEdit()->installEventFilter(this);
    row->addWidget(cmbSendText, 1);
    btnRecvClear = named(new QToolButton(pnlSend), "btnRecvClear");
    btnRecvClear->setText(QStringLiteral("Clear"));
    connect(btnRecvClear, &QToolButton::clicked, this, &TfrmMain::btnRecvClearClick);
    row->addWidget(btnRecvClear);
    column->addWidget(pnlSend);

    memoRecv = named(new LogMemo(pnlRecv), "memoRecv");
    memoRecv->setFont(japaneseMonospace(15));
    connect(memoRecv, &LogMemo::doubleClicked, this, &TfrmMain::memoRecvDblClick);
    column->addWidget(memoRecv, 1);
}

void TfrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sBar"));
    bar->setSizeGripEnabled(false);
    bar->installEventFilter(this);
    const std::array<int, 3> widths = {130, 50, 50};
    for (size_t i = 0; i < widths.size(); ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("sBarPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(widths[i]);
        // The last panel holds a path and takes the rest of the bar.
        if (i + 1 < widths.size())
            label->setFixedWidth(widths[i]);
        bar->addWidget(label, i + 1 < widths.size() ? 0 : 1);
        sBarPanels[i] = label;
    }
}

void TfrmMain::connectLink()
{
    connect(m_link, &BoardLink::statusTextChanged, this,
            [this](const QString &text) { setStatusText(kStatusLink, text); });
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
    // The waveform and learned-code reports and the serial re-arm are taken in by the learning
    // work; until it is wired here those lines are dropped.
}

// ---- grid ------------------------------------------------------------------------------------

void TfrmMain::InitTableGrid()
{
    sGrid->setColumnWidth(LearnTableModel::NumberColumn, kNumberWidth);
    sGrid->setColumnWidth(LearnTableModel::CarryColumn, kCarryWidth);
    sGrid->setColumnWidth(LearnTableModel::FramesColumn, kFramesWidth);
    const int w = sGrid->width() - kGridAllowance - kNumberWidth - kCarryWidth - kFramesWidth;
    sGrid->setColumnWidth(LearnTableModel::CommentsColumn, w - w / 3);
    sGrid->setColumnWidth(LearnTableModel::ResultColumn, w / 3);
}

void TfrmMain::splitTextColumns()
{
    if (!scrBar || !imgWave)
        return; // still being built
    const int w = sGrid->width() - kGridAllowance -
                  sGrid->columnWidth(LearnTableModel::NumberColumn) -
                  sGrid->columnWidth(LearnTableModel::CarryColumn) -
                  sGrid->columnWidth(LearnTableModel::FramesColumn);
    sGrid->setColumnWidth(LearnTableModel::CommentsColumn, w / 3);
    sGrid->setColumnWidth(LearnTableModel::ResultColumn, w - w / 3);
    m_waveScrollSpan = scrBar->width() - imgWave->width() - 20;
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
    m_tableModified = flag;
    setStatusText(kStatusModified, flag ? QStringLiteral("変更") : QString());
}

void TfrmMain::resetCopyMark()
{
    m_copyRowMark = CopyRowMark{};
    ppCopy->setText(QString::fromStdString(copyCaption(m_copyRowMark)));
}

// ---- waveform panel and learning panel -------------------------------------------------------

void TfrmMain::InitWaveGrid(int /*mode*/)
{
    sGridWave->setColumnCount(kWaveGridColumns);
    sGridWave->setRowCount(kWaveGridRows);
    sGridWave->horizontalHeader()->hide();
    sGridWave->verticalHeader()->hide();
    sGridWave->horizontalHeader()->setDefaultSectionSize(kWaveGridColumnWidth);
    sGridWave->verticalHeader()->setMinimumSectionSize(8);
    sGridWave->verticalHeader()->setDefaultSectionSize(kWaveGridRowHeight);
}

void TfrmMain::ResetWaveView(int /*mode*/)
{
    // The waveform view's own reset joins here with the waveform work; the modified mark goes
    // now, and comes back only with the next SetTableModified.
    setStatusText(kStatusModified, QString());
}

void TfrmMain::SetLearningMode(bool on)
{
    m_settings.HiJudgeRate = judgeRate(edtHiJudgeRate, kDefaultHiJudgeRate);
    m_settings.WiJudgeRate = judgeRate(edtWiJudgeRate, kDefaultWiJudgeRate);
    QPalette palette = pnlAnalyze->palette();
    palette.setColor(QPalette::Window,
                     on ? QColor(0, 255, 0) : QGuiApplication::palette().button().color());
    pnlAnalyze->setPalette(palette);
    pnlAnalyze->setText(on ? QStringLiteral("学習 On") : QStringLiteral("学習 Off"));
    pgBar->hide();
}

// ---- status bar, log, link -------------------------------------------------------------------

QString TfrmMain::statusText(int panel) const
{
    return sBarPanels[static_cast<size_t>(panel)]->text();
}

void TfrmMain::setStatusText(int panel, const QString &text)
{
    sBarPanels[static_cast<size_t>(panel)]->setText(text);
}

void TfrmMain::appendLog(const QString &line, bool limit)
{
    memoRecv->appendLine(line, limit);
}

void TfrmMain::showHost()
{
    pnlHost->setText(QString::fromStdString(m_settings.tcp.Host) + QLatin1Char('/') +
                     QString::number(m_settings.tcp.Port));
}

void TfrmMain::setConnectButton(bool connected)
{
    btnConnect->setText(connected ? QStringLiteral("接続中") : QStringLiteral("接続"));
    QPalette palette = btnConnect->palette();
    palette.setColor(QPalette::ButtonText,
                     connected ? QColor(Qt::blue) : pnlTop->palette().color(QPalette::ButtonText));
    btnConnect->setPalette(palette);
}

void TfrmMain::btnConnectClick()
{
    m_link->SetTcpConnection(!m_link->TcpConnected());
}

void TfrmMain::btnRecvClearClick()
{
    memoRecv->clear();
}

// ---- menus -----------------------------------------------------------------------------------

void TfrmMain::mmFileComClick()
{
    // The serial dialog and channel are not part of the tool yet; the item stays hidden unless
    // revealed and then does nothing.
}

void TfrmMain::mmFileTcpClick()
{
    if (m_frmTcp && m_frmTcp->exec() == QDialog::Accepted)
        showHost();
}

void TfrmMain::mmQMX5updateClick()
{
    if (m_frmDownload)
        m_frmDownload->exec();
}

bool TfrmMain::loadTableFile(const QString &path, bool reportCannotOpen)
{
    const std::string file = path.toStdString();
    TableReadResult result = ReadTableFile(file, false);
    if (result.status == TableReadResult::Status::NoHeader) {
        const auto answer = ui::showMessage(
            this, QStringLiteral("Q-MX5のテーブルファイルでは有りません。\n強制的に開きますか？"),
            QStringLiteral("警告"), QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return false;
        result = ReadTableFile(file, true);
    }
    switch (result.status) {
    case TableReadResult::Status::Loaded:
        break;
    case TableReadResult::Status::CannotOpen:
        if (reportCannotOpen)
            ui::showMessage(this,
                            QStringLiteral("テーブルファイルを開けませんでした。\n") +
                                QString::fromStdString(result.message),
                            QStringLiteral("警告"), QMessageBox::Warning);
        return false;
    case TableReadResult::Status::NoHeader:
        return false;
    case TableReadResult::Status::BadField:
        ui::showMessage(this,
                        QStringLiteral("テーブルファイルを読み込めませんでした。\n") + path +
                            QLatin1Char('\n') + QString::fromStdString(result.message),
                        QStringLiteral("警告"), QMessageBox::Warning);
        return false;
    }

    m_tableModel->setTable(result.table);
    if (sGridWave->isVisibleTo(this)) {
        for (const std::string &line : tableDetailLines(m_tableModel->table()))
            appendLog(QString::fromStdString(line), false);
    } else {
        memoRecv->clear();
    }
    return true;
}

void TfrmMain::mmCleateClick()
{
    if (m_tableModified &&
        ui::showMessage(
            this,
            QStringLiteral("学習情報を新規作成します。画面の学習情報を破棄してよろしいですか？"),
            QStringLiteral("警告"), QMessageBox::Question,
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_tableModel->ClearLearnTable();
    setCursor(1, LearnTableModel::CarryColumn);
    memoRecv->clear();
    ResetWaveView(1);
    // The learning counters are reset here once the learning work keeps them.
    SetTableModified(false);
    resetCopyMark();
    setStatusText(kStatusFile, QString());
    m_settings.TableFilePath.clear();
}

void TfrmMain::mmFileOpenClick()
{
    if (m_tableModified &&
        ui::showMessage(
            this, QStringLiteral("現在の学習情報を保存していません\n破棄してよろしいですか？"),
            QStringLiteral("警告"), QMessageBox::Question,
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    ui::FileRequest request;
    request.parent = this;
    request.mode = ui::FileRequest::Mode::Open;
    request.filters = tableFileFilters();
    request.filterIndex = kCsvFilter;
    request.defaultSuffix = QStringLiteral("Csv");
    request.directory = QFileInfo(QString::fromStdString(m_settings.TableFilePath)).absolutePath();
    const ui::FileChoice choice = ui::chooseFile(request);
    if (!choice.accepted())
        return;
    if (!loadTableFile(choice.path, true))
        return;
    ResetWaveView(1);
    SetTableModified(false);
    setStatusText(kStatusFile, choice.path);
    setCursor(1, LearnTableModel::CarryColumn);
    resetCopyMark();
    m_settings.TableFilePath = choice.path.toStdString();
}

void TfrmMain::mmFileSaveClick()
{
    ui::FileRequest request;
    request.parent = this;
    request.mode = ui::FileRequest::Mode::Save;
    request.filters = tableFileFilters();
    request.filterIndex = kCsvFilter;
    request.defaultSuffix = QStringLiteral("Csv");
    request.directory = QFileInfo(QString::fromStdString(m_settings.TableFilePath)).absolutePath();
    const ui::FileChoice choice = ui::chooseFile(request);
    if (!choice.accepted())
        return;
    if (choice.filterIndex == kBmpFilter) {
        ui::showMessage(this, QStringLiteral("選択されたファイル形式では保存出来ません。"),
                        QStringLiteral("警告"), QMessageBox::NoIcon,
                        QMessageBox::Ok | QMessageBox::Cancel);
        return;
    }
    std::string error;
    if (!WriteTableFile(m_tableModel->table(), choice.path.toStdString(), &error)) {
        // The table stays marked as unsaved, and the last file stays the one that holds it.
        ui::showMessage(this,
                        QStringLiteral("テーブルファイルを保存できませんでした。\n") +
                            QString::fromStdString(error),
                        QStringLiteral("警告"), QMessageBox::Warning);
        return;
    }
    setStatusText(kStatusFile, choice.path);
    SetTableModified(false);
    m_settings.TableFilePath = choice.path.toStdString();
}

// ---- popup menu ------------------------------------------------------------------------------

void TfrmMain::ppMenuPopup()
{
    if (!m_copyRowMark.isSet()) {
        ppPaste->setEnabled(false);
        ppInsertPaste->setEnabled(false);
    }
}

void TfrmMain::ppCopyClick()
{
    const int row = cursorRow();
    if (row <= 0)
        return;
    m_copyRowMark.row = row;
    ppCopy->setText(QString::fromStdString(copyCaption(m_copyRowMark)));
    ppPaste->setEnabled(true);
    ppInsertPaste->setEnabled(true);
}

void TfrmMain::ppPasteClick()
{
    const int row = cursorRow();
    if (!m_copyRowMark.isSet() || row == 0 || row == m_copyRowMark.row)
        return;
    if (!m_tableModel->row(row).carry.empty() &&
        ui::showMessage(this,
                        QStringLiteral("コピーした内容を現在の行に張付けます。\nよろしいですか？"),
                        QStringLiteral("張付確認"), QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_tableModel->PasteRow(m_copyRowMark.row, row);
}

void TfrmMain::ppInsertPasteClick()
{
    const int row = cursorRow();
    if (!m_copyRowMark.isSet() || row == 0 || row == m_copyRowMark.row)
        return;
    m_tableModel->InsertBlankRow(row);
    m_tableModel->PasteRow(m_copyRowMark.row, row);
}

void TfrmMain::ppNewlineClick()
{
    const int row = cursorRow();
    if (row != 0)
        m_tableModel->InsertBlankRow(row);
}

void TfrmMain::ppDeleteClick()
{
    const int row = cursorRow();
    if (row == 0)
        return;
    if (ui::showMessage(this,
                        QStringLiteral("現在の行を削除して前詰めにします。\nよろしいですか？"),
                        QStringLiteral("削除確認"), QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_tableModel->DeleteRow(row);
}

// ---- command line ----------------------------------------------------------------------------

void TfrmMain::AddToHistory(const QString &text)
{
    if (cmbSendText->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        // Adding the first item would make it current and overwrite what is typed.
        const QString typed = cmbSendText->currentText();
        cmbSendText->addItem(text);
        cmbSendText->setEditText(typed);
    }
}

void TfrmMain::btnSendClick()
{
    const QString text = cmbSendText->currentText();
    if (m_link->TcpConnected()) {
        if (!text.isEmpty()) {
            AddToHistory(text);
            m_link->TcpSend(text);
        }
        return;
    }
    // The serial channel joins here (SendCommand when the port is open) with the serial work.
    ui::showMessage(this, QStringLiteral("Q-MX5-Etherに接続して下さい"), QStringLiteral("確認"),
                    QMessageBox::Warning);
}

void TfrmMain::memoRecvDblClick()
{
    QTextCursor cursor = memoRecv->textCursor();
    const QTextDocument *document = memoRecv->document();
    // A report reads as one word up to the next blank, whatever characters it holds.
    int start = cursor.selectionStart();
    while (start > 0 && !isWordBreak(document->characterAt(start - 1)))
        --start;
    const int end = document->characterCount() - 1;
    cursor.setPosition(start);
    cursor.setPosition(std::min(start + kLogReportSpan, end), QTextCursor::KeepAnchor);
    memoRecv->setTextCursor(cursor);

    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const std::optional<std::string> command = formatCommandFromLog(text.toStdString());
    if (!command)
        return;
    cmbSendText->setEditText(QString::fromStdString(*command));
    cursor.setPosition(start);
    cursor.setPosition(std::min(start + kLogReportMark, end), QTextCursor::KeepAnchor);
    memoRecv->setTextCursor(cursor);
}

// ---- window events ---------------------------------------------------------------------------

void TfrmMain::sBarDblClick()
{
    m_detailMode = !m_detailMode;
    if (m_detailMode) {
        sGridWave->setFixedHeight(kWaveGridVisibleRows * sGridWave->rowHeight(0));
        pnlWave->setFixedHeight(pnlWave->height() + sGridWave->height());
        sGridWave->show();
        pnlJudgeRate->show();
    } else {
        const int gridHeight = sGridWave->height();
        sGridWave->hide();
        pnlJudgeRate->hide();
        pnlWave->setFixedHeight(pnlWave->height() - gridHeight);
    }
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
    const QString path = QString::fromStdString(m_settings.TableFilePath);
    if (!loadTableFile(path, false)) {
        m_settings.TableFilePath.clear();
        return;
    }
    ResetWaveView(1);
    setStatusText(kStatusModified, QString());
    setStatusText(kStatusFile, path);
    setCursor(1, LearnTableModel::CarryColumn);
    resetCopyMark();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_link->TcpConnected())
        m_link->SetTcpConnection(false);
    if (isVisible())
        showMinimized();
    m_settings.HiJudgeRate = judgeRate(edtHiJudgeRate, kDefaultHiJudgeRate);
    m_settings.WiJudgeRate = judgeRate(edtWiJudgeRate, kDefaultWiJudgeRate);
    std::string error;
    if (!SaveSettings(m_settings, m_iniPath.toStdString(), &error))
        setStatusText(kStatusLink, QStringLiteral("NG ... ") + m_iniPath);
    // The serial port is closed here once the serial channel is part of the tool.
    event->accept();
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
    case QEvent::Resize:
        if (watched == sGrid)
            splitTextColumns();
        break;
    case QEvent::KeyPress:
        if (watched == cmbSendText || watched == cmbSendText->lineEdit()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                const QString text = cmbSendText->currentText();
                if (!text.isEmpty()) {
                    AddToHistory(text);
                    btnSend->setFocus();
                }
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace qmx
