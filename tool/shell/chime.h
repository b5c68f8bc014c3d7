#pragma once

#include <QString>

#include <functional>

class QProcessEnvironment;

struct ca_context;

namespace qmx {

/// The chime after a good learn. Plays "chimes.wav" from the program's folder when there is
/// one, else the desktop theme's sound for a completed action, without waiting for it.
///
/// The sound context is created at the first chime, and only where a sound could go at all: the
/// sound library's device backend fills the terminal with errors on a machine without any
/// audio device. When there is none, or the context fails, or a sound cannot be played, the
/// chime stays silent for the rest of the run.
class Chime
{
public:
    /// Replaces the sound, for tests: called once per chime instead of playing anything.
    using Hook = std::function<void()>;

    explicit Chime(QString programDir);
    ~Chime();
    Chime(const Chime &) = delete;
    Chime &operator=(const Chime &) = delete;

    void play();
    void setHook(Hook hook) { m_hook = std::move(hook); }

    /// Tells whether a sound could be heard; asked once, at the first chime that plays.
    using OutletProbe = std::function<bool()>;
    /// Replaces the look at the machine, for tests.
    void setOutletProbe(OutletProbe probe) { m_outletProbe = std::move(probe); }

    /// Whether the machine has somewhere a sound could go: an ALSA card's PCM device, an OSS
    /// device, a PulseAudio or PipeWire server (a socket in the runtime folders, or a server
    /// named in the environment), an ALSA configuration of the user's or the system's own, or a
    /// sound driver chosen by hand. `root` is put before every path (tests use a folder).
    static bool soundOutletPresent(const QProcessEnvironment &env,
                                   const QString &root = QStringLiteral("/"));

    /// The file beside the program to play, or an empty string when the theme sound is used.
    QString soundFile() const;
    /// Whether a failure has silenced the chime.
    bool silenced() const { return m_silenced; }

    /// The theme's event sounds tried in order when there is no file.
    static constexpr const char *kThemeEvents[] = {"complete", "dialog-information"};

private:
    bool openContext();

    QString m_programDir;
    Hook m_hook;
    OutletProbe m_outletProbe;
    ca_context *m_context = nullptr;
    bool m_silenced = false;
};

} // namespace qmx
