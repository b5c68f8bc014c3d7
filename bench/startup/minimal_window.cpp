// The baseline of the start-up benchmark: about the least a Qt widgets program can show that
// looks like the tool (a table, a log and a status bar, captions in Japanese in the tool's
// font), so that both load the same libraries, plugins and fonts.

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("学習テーブル"));
    auto *central = new QWidget(&window);
    auto *column = new QVBoxLayout(central);

    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(13);
    auto *table = new QTableWidget(250, 5, central);
    table->setFont(font);
    table->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("搬送波"),
                                      QStringLiteral("フレーム"), QStringLiteral("コメント"),
                                      QStringLiteral("結果")});
    table->verticalHeader()->hide();
    column->addWidget(table, 1);

    auto *log = new QPlainTextEdit(central);
    font.setPixelSize(15);
    log->setFont(font);
    log->appendPlainText(QStringLiteral("受信ログ"));
    column->addWidget(log);

    window.setCentralWidget(central);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("未接続"), window.statusBar()));
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
