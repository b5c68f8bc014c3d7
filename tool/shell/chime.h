#pragma once

#include <QString>

#include <functional>
#include <memory>

class QProcessEnvironment;

namespace qmx {

/// The chime after a good learn. Plays "chimes.wav" from the program's folder, or from the
/// installed data folder, when there is one, else the desktop theme's sound for a completed
/// action, without waiting for it.
///
/// The sound library is loaded and the sound system opened at the first chime, and only where a
/// sound could go at all: the sound library's device backend fills the terminal with errors on
/// a machine without any audio device. Only the lack of a device silences the chime for the
/// rest of the run: no sound outlet on the machine, a sound library that is not installed, or
/// one that has no way to play anything. Any other failure costs that one chime; a lost
/// connection to the sound system is opened again at the next.
class Chime
{
public:
    /// What became of one step of a chime.
    enum class SoundStatus {
        Ok,
        Failed,   ///< this chime is lost (missing or damaged file, busy moment, sounds off)
        Lost,     ///< the connection to the sound system is gone: open it again next time
        NoDevice, ///< nothing here can play a sound: stay silent from now on
    };

    /// The sound library's side of the chime; tests put in one that fails as they choose.
    class Outlet
    {
    public:
        virtual ~Outlet() = default;
        /// Connects to the sound system.
        virtual SoundStatus open() = 0;
        /// Starts playing `file`, or the theme's sound when it is empty; never waits for it.
        virtual SoundStatus play(const QString &file) = 0;
        /// Drops the connection; `open` comes before the next `play`.
        virtual void close() = 0;
    };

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
    /// Replaces the sound library, for tests.
    void setOutlet(std::unique_ptr<Outlet> outlet);

    /// Whether the machine has somewhere a sound could go: an ALSA card's PCM device, an OSS
    /// device, a PulseAudio or PipeWire server (a socket in the runtime folders, or a server
    /// named in the environment), an ALSA configuration of the user's or the system's own, or a
    /// sound driver chosen by hand. `root` is put before every path (tests use a folder).
    static bool soundOutletPresent(const QProcessEnvironment &env,
                                   const QString &root = QStringLiteral("/"));

    /// What a status code of the sound library means for the chime.
    static SoundStatus statusOf(int soundLibraryStatus);

    /// The file to play (`shippedFilePath`), or an empty string when the theme sound is used.
    QString soundFile() const;
    /// Whether the lack of a device has silenced the chime.
    bool silenced() const { return m_silenced; }

    /// The theme's event sounds tried in order when there is no file.
    static constexpr const char *kThemeEvents[] = {"complete", "dialog-information"};

private:
    void closeOutlet();

    QString m_programDir;
    Hook m_hook;
    OutletProbe m_outletProbe;
    std::unique_ptr<Outlet> m_outlet;
    bool m_probed = false;
    bool m_open = false;
    bool m_silenced = false;
};

} // namespace qmx
