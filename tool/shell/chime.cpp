#include "chime.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <canberra.h>
#include <unistd.h>

namespace qmx {

namespace {

constexpr char kChimeFile[] = "chimes.wav";
// Each chime replaces the one before instead of piling up.
constexpr uint32_t kChimeId = 1;

QString under(const QString &root, const QString &absolutePath)
{
    return QDir::cleanPath(root + QLatin1Char('/') + absolutePath);
}

} // namespace

Chime::Chime(QString programDir)
    : m_programDir(std::move(programDir)),
      m_outletProbe([] { return soundOutletPresent(QProcessEnvironment::systemEnvironment()); })
{
}

bool Chime::soundOutletPresent(const QProcessEnvironment &env, const QString &root)
{
    // Named by hand: the user knows where the sound goes.
    for (const char *name : {"CANBERRA_DRIVER", "PULSE_SERVER", "PIPEWIRE_REMOTE"})
        if (!env.value(QString::fromLatin1(name)).isEmpty())
            return true;

    // A card's control node alone plays nothing; a PCM node can.
    const QDir cards(under(root, QStringLiteral("/dev/snd")));
    if (!cards.entryList({QStringLiteral("pcmC*")}, QDir::System | QDir::Files).isEmpty())
        return true;

    QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(::getuid());
    QString pulseRuntime = env.value(QStringLiteral("PULSE_RUNTIME_PATH"));
    if (pulseRuntime.isEmpty())
        pulseRuntime = runtime + QStringLiteral("/pulse");
    QString pipewireRuntime = env.value(QStringLiteral("PIPEWIRE_RUNTIME_DIR"));
    if (pipewireRuntime.isEmpty())
        pipewireRuntime = runtime;
    QStringList outlets = {
        QStringLiteral("/dev/dsp"),
        pulseRuntime + QStringLiteral("/native"),
        pipewireRuntime + QStringLiteral("/pipewire-0"),
        // A system-wide sound server.
        QStringLiteral("/run/pulse/native"),
        QStringLiteral("/var/run/pulse/native"),
        // A configuration may route the default device to something without a device node.
        QStringLiteral("/etc/asound.conf"),
    };
    const QString home = env.value(QStringLiteral("HOME"));
    if (!home.isEmpty())
        outlets << home + QStringLiteral("/.asoundrc");
    for (const QString &outlet : outlets)
        if (QFileInfo::exists(under(root, outlet)))
            return true;
    return false;
}

Chime::~Chime()
{
    if (m_context)
        ca_context_destroy(m_context);
}

QString Chime::soundFile() const
{
    const QString path = QDir(m_programDir).filePath(QString::fromLatin1(kChimeFile));
    return QFileInfo(path).isFile() ? path : QString();
}

bool Chime::openContext()
{
    if (m_context)
        return true;
    if (m_silenced)
        return false;
    if (m_outletProbe && !m_outletProbe()) {
        m_silenced = true;
        return false;
    }
    ca_context *context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS) {
        m_silenced = true;
        return false;
    }
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "QMX5E", nullptr);
    if (ca_context_open(context) != CA_SUCCESS) {
        ca_context_destroy(context);
        m_silenced = true;
        return false;
    }
    m_context = context;
    return true;
}

void Chime::play()
{
    if (m_hook) {
        m_hook();
        return;
    }
    if (!openContext())
        return;
    ca_context_cancel(m_context, kChimeId);
    const QString file = soundFile();
    int status = CA_ERROR_NOTFOUND;
    if (!file.isEmpty()) {
        const QByteArray path = QFile::encodeName(file);
        status = ca_context_play(m_context, kChimeId, CA_PROP_MEDIA_FILENAME, path.constData(),
                                 CA_PROP_EVENT_DESCRIPTION, "learning completed", nullptr);
    } else {
        // A theme without the first sound may still have the second.
        for (const char *event : kThemeEvents) {
            status = ca_context_play(m_context, kChimeId, CA_PROP_EVENT_ID, event,
                                     CA_PROP_EVENT_DESCRIPTION, "learning completed", nullptr);
            if (status != CA_ERROR_NOTFOUND)
                break;
        }
    }
    if (status != CA_SUCCESS) {
        ca_context_destroy(m_context);
        m_context = nullptr;
        m_silenced = true;
    }
}

} // namespace qmx
