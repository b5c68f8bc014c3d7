#include "chime.h"

#include "install_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <optional>

#include <canberra.h>
#include <dlfcn.h>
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

// The functions of the freedesktop event-sound library the chime calls. The library, and the
// codec and database libraries it pulls in, are loaded at the first chime: most runs of the
// tool never chime, and every start would pay for loading them.
struct CanberraCalls
{
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_open) open = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_cancel) cancel = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
};

template <typename Function> bool resolve(void *library, const char *name, Function *function)
{
    *function = reinterpret_cast<Function>(::dlsym(library, name));
    return *function != nullptr;
}

// Null when the library is not installed or lacks a function: no sound can be played then.
// The library stays loaded for the rest of the run.
const CanberraCalls *canberraCalls()
{
    static const std::optional<CanberraCalls> calls = []() -> std::optional<CanberraCalls> {
        void *library = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        CanberraCalls c;
        if (!resolve(library, "ca_context_create", &c.create) ||
            !resolve(library, "ca_context_change_props", &c.changeProps) ||
            !resolve(library, "ca_context_open", &c.open) ||
            !resolve(library, "ca_context_play", &c.play) ||
            !resolve(library, "ca_context_cancel", &c.cancel) ||
            !resolve(library, "ca_context_destroy", &c.destroy)) {
            ::dlclose(library);
            return std::nullopt;
        }
        return c;
    }();
    return calls ? &*calls : nullptr;
}

// The freedesktop event-sound library.
class CanberraOutlet : public Chime::Outlet
{
public:
    ~CanberraOutlet() override { close(); }

    Chime::SoundStatus open() override
    {
        close();
        m_ca = canberraCalls();
        if (!m_ca)
            return Chime::SoundStatus::NoDevice;
        int status = m_ca->create(&m_context);
        if (status != CA_SUCCESS) {
            m_context = nullptr;
            return Chime::statusOf(status);
        }
        m_ca->changeProps(m_context, CA_PROP_APPLICATION_NAME, "QMX5E", nullptr);
        status = m_ca->open(m_context);
        if (status != CA_SUCCESS)
            close();
        return Chime::statusOf(status);
    }

    Chime::SoundStatus play(const QString &file) override
    {
        if (!m_context)
            return Chime::SoundStatus::Lost;
        m_ca->cancel(m_context, kChimeId);
        int status = CA_ERROR_NOTFOUND;
        if (!file.isEmpty()) {
            const QByteArray path = QFile::encodeName(file);
            status = m_ca->play(m_context, kChimeId, CA_PROP_MEDIA_FILENAME, path.constData(),
                                CA_PROP_EVENT_DESCRIPTION, "learning completed", nullptr);
        } else {
            // A theme without the first sound may still have the second.
            for (const char *event : Chime::kThemeEvents) {
                status = m_ca->play(m_context, kChimeId, CA_PROP_EVENT_ID, event,
                                    CA_PROP_EVENT_DESCRIPTION, "learning completed", nullptr);
                if (status != CA_ERROR_NOTFOUND)
                    break;
            }
        }
        return Chime::statusOf(status);
    }

    void close() override
    {
        if (m_context)
            m_ca->destroy(m_context);
        m_context = nullptr;
    }

private:
    const CanberraCalls *m_ca = nullptr;
    ca_context *m_context = nullptr;
};

} // namespace

Chime::Chime(QString programDir)
    : m_programDir(std::move(programDir)),
      m_outletProbe([] { return soundOutletPresent(QProcessEnvironment::systemEnvironment()); }),
      m_outlet(std::make_unique<CanberraOutlet>())
{
}

Chime::~Chime() = default;

void Chime::setOutlet(std::unique_ptr<Outlet> outlet)
{
    closeOutlet();
    m_outlet = std::move(outlet);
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

Chime::SoundStatus Chime::statusOf(int soundLibraryStatus)
{
    switch (soundLibraryStatus) {
    case CA_SUCCESS:
        return SoundStatus::Ok;
    // None of the library's drivers can play anything on this machine.
    case CA_ERROR_NODRIVER:
        return SoundStatus::NoDevice;
    // The sound server went away (or the device is held elsewhere for now): a new connection
    // may find it again.
    case CA_ERROR_NOTAVAILABLE:
    case CA_ERROR_DISCONNECTED:
    case CA_ERROR_DESTROYED:
    case CA_ERROR_STATE:
    case CA_ERROR_FORKED:
        return SoundStatus::Lost;
    default:
        return SoundStatus::Failed;
    }
}

QString Chime::soundFile() const
{
    return shippedFilePath(m_programDir, QString::fromLatin1(kChimeFile));
}

void Chime::closeOutlet()
{
    if (m_open && m_outlet)
        m_outlet->close();
    m_open = false;
}

void Chime::play()
{
    if (m_hook) {
        m_hook();
        return;
    }
    if (m_silenced || !m_outlet)
        return;
    if (!m_probed) {
        m_probed = true;
        if (m_outletProbe && !m_outletProbe()) {
            m_silenced = true;
            return;
        }
    }
    if (!m_open) {
        const SoundStatus opened = m_outlet->open();
        if (opened == SoundStatus::NoDevice)
            m_silenced = true;
        if (opened != SoundStatus::Ok)
            return;
        m_open = true;
    }
    switch (m_outlet->play(soundFile())) {
    case SoundStatus::Ok:
    case SoundStatus::Failed:
        break;
    case SoundStatus::Lost:
        closeOutlet();
        break;
    case SoundStatus::NoDevice:
        closeOutlet();
        m_silenced = true;
        break;
    }
}

} // namespace qmx
