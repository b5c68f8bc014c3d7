#include "sim_main.h"

#include "board_host.h"
#include "control.h"
#include "ir_generator.h"
#include "signal_pipe.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

namespace qmx::sim {

namespace {

/// SIGINT and SIGTERM end the event loop like "quit", so the flash table is still written.
void catchTermination(QCoreApplication &app)
{
    // A reader of our output that goes away must not end the board.
    std::signal(SIGPIPE, SIG_IGN);
    const int caught = catchSignalsOnPipe({SIGINT, SIGTERM});
    if (caught < 0)
        return;
    auto *notifier = new QSocketNotifier(caught, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, caught] {
        takeCaughtSignal(caught);
        app.quit();
    });
}

QString helpEpilogue()
{
    QString text = QStringLiteral(
        "\nStandard output, one event per line:\n"
        "  listening ADDR:PORT        the TCP address bound (port 0 picks a free port)\n"
        "  serial PATH                the pseudo-terminal to open as the serial device\n"
        "  ready                      start-up is complete\n"
        "  connect ADDR:PORT / disconnect / busy: refused ADDR:PORT\n"
        "  rx: BYTES                  one received frame over TCP (rx/serial: on the serial "
        "line),\n"
        "                             header and delimiter included; printable ASCII as it is,\n"
        "                             every other byte and '<' as <XX> in hex, e.g. "
        "rx: <02>Ver<0D><0A>.\n"
        "                             A CR LF cut between two reads logs its LF as rx: <0A>.\n"
        "  tx: BYTES                  with --verbose, each answer line as it went out, same\n"
        "                             form (tx/serial: on the serial line); a line cut off\n"
        "                             shows the part that went out, without <0D><0A>\n"
        "  noise: BYTES               with --verbose, each noise burst (--noise) as it went out\n"
        "  fault: ...                 an answer reshaped by --long-answer or --cut-reply\n"
        "  fire: outputs=IR1,IR3 frames=N code=Twc:...   a test transmission (Tf:)\n"
        "  fire: outputs=... format=NAME data=D frames=F  a send by format (Tm:)\n"
        "  flash: ..., loader: ..., reset: ..., press: ..., drop: ..., ignored: ...\n"
        "  flash-out: FILE, firmware-out: FILE   a file was written\n"
        "  control error: ...         a control command was not understood\n"
        "\nBoard commands (frames: optional STX; CR LF, CR, LF or ETX ends a command;\n"
        "answers end in CR LF, on the serial line CR alone with --serial-line-end cr; a frame\n"
        "without delimiter ends after 200 ms of silence):\n"
        "  Ver, Version               version line and mode line (Mode:Trans / Mode:Analyze)\n"
        "  Mode?                      mode line\n"
        "  A / T                      analyse mode (\"Analyze Mode\") / transmit mode (\"Trans "
        "Mode\")\n"
        "  KZN:on, KZN:off            open / close table writing (echoed); KZN:off writes "
        "--flash-out\n"
        "  Fe:7                       erase the table sector: \"FLASH Sector:7 ... Erased\" "
        "after --erase-ms\n"
        "  Twf: Twc: Twb: Twr: Twp:K:H,W Twd:   load a code (Twf starts a new one); echoed\n"
        "  Tws:NNN                    store the loaded code as table number NNN: \"Tws:NNN "
        "Stored\"\n"
        "  Twl:NN                     read back table number NN as Tw lines\n"
        "  Tp:DDDD                    select IR1..IR4; Tf:NNN fire the loaded code; "
        "Tm:NAME,d:DATA,f:N fire by format\n"
        "  EtherDownload:A.B.C.D/PORT \"IP Config Saved\"; the next Reset starts the loader\n"
        "  Reset                      a line containing \"Reset\", then the connection is "
        "closed\n"
        "  Loader: Ver (banner containing \"Loader\", colour escapes), N:Last Sector to Erase,\n"
        "          Download Ready ?, Intel HEX records (\".\" each, \"Record error: ...\" when "
        "bad), Reset.\n"
        "          Data must lie in the erased sectors 2..N (0x08008000 up) unless "
        "--any-address.\n"
        "  anything else              \"Command error: ...\" (the loader: \"Bad command\")\n"
        "\nControl commands (standard input, or --script FILE one per line, # comments):\n");
    for (const auto &line : controlCommandHelp())
        text += QStringLiteral("  %1\n").arg(QString::fromStdString(line));
    text += QStringLiteral("\nProtocols for press:");
    for (const auto &name : irgen::protocolNames())
        text += QStringLiteral(" %1").arg(QString::fromStdString(name));
    text += QStringLiteral("\n\nExample: qmx5-sim --listen 127.0.0.1:0 --press-every 3000\n");
    return text;
}

bool parseListen(const QString &text, HostOptions &options)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return false;
    QHostAddress address;
    if (!address.setAddress(text.left(colon)))
        return false;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return false;
    options.listenAddress = address;
    options.listenPort = static_cast<quint16>(port);
    return true;
}

} // namespace

int runSimulator(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qmx5-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated Q-MX5-Ether board on TCP and on a pseudo-terminal, for "
                       "tests, demos and work without hardware."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("TCP address and port to listen on (default 127.0.0.1:60000; port 0 "
                       "takes a free one). Only this address is used."),
        QStringLiteral("ADDR:PORT"), QStringLiteral("127.0.0.1:60000"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Also serve a pseudo-terminal as the serial "
                                                   "line; its path is printed."));
    const QCommandLineOption serialLink(
        QStringLiteral("serial-link"),
        QStringLiteral("Make PATH a symbolic link to the pseudo-terminal (implies --serial)."),
        QStringLiteral("PATH"));
    const QCommandLineOption flashOut(
        QStringLiteral("flash-out"),
        QStringLiteral("Write the flash table as a table file to FILE at KZN:off, on "
                       "flash-out and at exit."),
        QStringLiteral("FILE"));
    const QCommandLineOption firmwareOut(
        QStringLiteral("firmware-out"),
        QStringLiteral("Write each complete firmware image to FILE: the bytes from the lowest "
                       "programmed address to the highest, gaps 0xFF."),
        QStringLiteral("FILE"));
    const QCommandLineOption pressEvery(
        QStringLiteral("press-every"),
        QStringLiteral("Demo: every MS ms, while in analyse mode, press a button of the next "
                       "protocol in turn."),
        QStringLiteral("MS"));
    const QCommandLineOption script(QStringLiteral("script"),
                                    QStringLiteral("Run the control commands of FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption split(
        QStringLiteral("split"),
        QStringLiteral("Fault: cut TCP answers into pieces of 1..12 bytes at random places "
                       "(seeded by SEED), sent 1..3 ms apart."),
        QStringLiteral("SEED"));
    const QCommandLineOption dropAfter(
        QStringLiteral("drop-after"),
        QStringLiteral("Fault: close each TCP connection after answering N commands."),
        QStringLiteral("N"));
    const QCommandLineOption ignore(
        QStringLiteral("ignore"),
        QStringLiteral("Fault: commands beginning with PREFIX are logged but never carried out "
                       "or answered (repeatable)."),
        QStringLiteral("PREFIX"));
    const QCommandLineOption replyDelay(QStringLiteral("reply-delay"),
                                        QStringLiteral("Fault: wait MS ms before every answer."),
                                        QStringLiteral("MS"));
    const QCommandLineOption eraseMs(
        QStringLiteral("erase-ms"),
        QStringLiteral("Time one flash sector takes to erase, ms (default 800)."),
        QStringLiteral("MS"), QStringLiteral("800"));
    const QCommandLineOption jitter(
        QStringLiteral("jitter"),
        QStringLiteral("Fault: timing jitter of generated pulses, 0..50 percent."),
        QStringLiteral("PERCENT"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the jitter (default 1); each press "
                                                 "takes the next value."),
                                  QStringLiteral("N"));
    const QCommandLineOption pullAfter(
        QStringLiteral("pull-after"),
        QStringLiteral("Fault: pull the serial adapter out MS ms after start (closes the "
                       "pseudo-terminal)."),
        QStringLiteral("MS"));
    const QCommandLineOption transAfterLearn(
        QStringLiteral("trans-after-learn"),
        QStringLiteral("Leave analyse mode after each capture and send \"Trans Mode\"."));
    const QCommandLineOption damagedRecord(
        QStringLiteral("damaged-record"),
        QStringLiteral("Fault: the loader takes record N (from 1) of each download as damaged "
                       "on the way and answers it \"Record error: checksum mismatch\"."),
        QStringLiteral("N"));
    const QCommandLineOption anyAddress(
        QStringLiteral("any-address"),
        QStringLiteral("Let the loader program any address, not only the erased sectors."));
    const QCommandLineOption noise(
        QStringLiteral("noise"),
        QStringLiteral("Fault: before every answer line send 1..16 bytes of binary noise and "
                       "printable garbage (no capitals, no '[', no line end) and CR LF, seeded "
                       "by SEED."),
        QStringLiteral("SEED"));
    const QCommandLineOption longAnswer(
        QStringLiteral("long-answer"),
        QStringLiteral("Fault: commands beginning with PREFIX are answered with 10,000 "
                       "characters and no line end (repeatable)."),
        QStringLiteral("PREFIX"));
    const QCommandLineOption cutReply(
        QStringLiteral("cut-reply"),
        QStringLiteral("Fault: the answer to commands beginning with PREFIX stops halfway (the "
                       "first half of its bytes); the connection stays open (repeatable)."),
        QStringLiteral("PREFIX"));
    const QCommandLineOption cutHangUp(
        QStringLiteral("cut-reply-hang-up"),
        QStringLiteral("Fault: as --cut-reply, then the TCP connection is closed (repeatable)."),
        QStringLiteral("PREFIX"));
    const QCommandLineOption lineEnd(
        QStringLiteral("serial-line-end"),
        QStringLiteral("Line end of the answers on the serial line: crlf (default) or cr, as a "
                       "board that ends its lines with CR alone."),
        QStringLiteral("END"), QStringLiteral("crlf"));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Also log every answer line (tx:) and noise burst (noise:) as it goes "
                       "out."));
    parser.addOptions({listen,     serial,        serialLink, flashOut,  firmwareOut,
                       pressEvery, script,        split,      dropAfter, ignore,
                       replyDelay, eraseMs,       jitter,     seed,      pullAfter,
                       noise,      longAnswer,    cutReply,   cutHangUp, transAfterLearn,
                       anyAddress, damagedRecord, verbose,    lineEnd});

    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        parser.parse(arguments);
        std::fputs(qPrintable(parser.helpText() + helpEpilogue()), stdout);
        return 0;
    }
    parser.process(app);

    HostOptions options;
    const auto fail = [](const QString &message) {
        std::fprintf(stderr, "qmx5-sim: %s\n", qPrintable(message));
        return 2;
    };
    const auto number = [&parser](const QCommandLineOption &option, int low, int high, int *value) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const int v = parser.value(option).toInt(&ok);
        if (!ok || v < low || v > high)
            return false;
        *value = v;
        return true;
    };
    if (!parseListen(parser.value(listen), options))
        return fail(QStringLiteral("--listen needs ADDR:PORT, e.g. 127.0.0.1:60000"));
    options.serial = parser.isSet(serial) || parser.isSet(serialLink);
    options.serialLink = parser.value(serialLink);
    options.flashOut = parser.value(flashOut);
    options.firmwareOut = parser.value(firmwareOut);
    options.script = parser.value(script);
    options.verbose = parser.isSet(verbose);
    const QString end = parser.value(lineEnd).toLower();
    if (end != QStringLiteral("crlf") && end != QStringLiteral("cr"))
        return fail(QStringLiteral("--serial-line-end needs crlf or cr"));
    options.serialCrLineEnds = end == QStringLiteral("cr");
    options.board.transAfterLearn = parser.isSet(transAfterLearn);
    options.board.anyAddress = parser.isSet(anyAddress);
    for (const QString &prefix : parser.values(ignore))
        options.faults.ignorePrefixes.push_back(prefix.toStdString());
    for (const QString &prefix : parser.values(longAnswer))
        options.faults.longAnswerPrefixes.push_back(prefix.toStdString());
    for (const QString &prefix : parser.values(cutReply))
        options.faults.cutReplyPrefixes.push_back(prefix.toStdString());
    for (const QString &prefix : parser.values(cutHangUp))
        options.faults.cutHangUpPrefixes.push_back(prefix.toStdString());
    int splitSeed = 0;
    int noiseSeed = 0;
    int seedValue = 1;
    if (!number(pressEvery, 1, 3600000, &options.pressEveryMs))
        return fail(QStringLiteral("--press-every needs milliseconds 1..3600000"));
    if (!number(split, 0, 2147483647, &splitSeed))
        return fail(QStringLiteral("--split needs a seed 0..2147483647"));
    if (!number(noise, 0, 2147483647, &noiseSeed))
        return fail(QStringLiteral("--noise needs a seed 0..2147483647"));
    if (!number(damagedRecord, 1, 100000000, &options.board.damagedRecord))
        return fail(QStringLiteral("--damaged-record needs a count 1..100000000"));
    if (!number(dropAfter, 1, 1000000, &options.faults.dropAfter))
        return fail(QStringLiteral("--drop-after needs a count 1..1000000"));
    if (!number(replyDelay, 0, 600000, &options.faults.replyDelayMs))
        return fail(QStringLiteral("--reply-delay needs milliseconds 0..600000"));
    if (!number(eraseMs, 0, 600000, &options.board.eraseMs))
        return fail(QStringLiteral("--erase-ms needs milliseconds 0..600000"));
    if (!number(jitter, 0, 50, &options.jitterPercent))
        return fail(QStringLiteral("--jitter needs a percentage 0..50"));
    if (!number(seed, 0, 2147483647, &seedValue))
        return fail(QStringLiteral("--seed needs a number 0..2147483647"));
    if (!number(pullAfter, 1, 86400000, &options.pullAfterMs))
        return fail(QStringLiteral("--pull-after needs milliseconds"));
    if (parser.isSet(pullAfter) && !options.serial)
        return fail(QStringLiteral("--pull-after needs --serial"));
    options.split = parser.isSet(split);
    options.faults.noise = parser.isSet(noise);
    options.faults.noiseSeed = static_cast<uint32_t>(noiseSeed);
    options.splitSeed = static_cast<quint32>(splitSeed);
    options.seed = static_cast<quint32>(seedValue);
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    catchTermination(app);
    BoardHost host(options);
    QObject::connect(&host, &BoardHost::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QString error;
    if (!host.start(&error))
        return fail(error);
    const int status = QCoreApplication::exec();
    host.finish();
    return status;
}

} // namespace qmx::sim
