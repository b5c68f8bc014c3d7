#pragma once

#include <QString>

#include <functional>

struct ca_context;

namespace qmx {

/// The chime after a good learn. Plays "chimes.wav" from the program's folder when there is
/// one, else the desktop theme's sound for a completed action, without waiting for it.
///
/// The sound context is created at the first chime. When that fails (no audio service, no
/// device) or a sound cannot be played, the chime stays silent for the rest of the run, so a
/// machine without audio sees at most one failure and no stream of warnings.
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
    ca_context *m_context = nullptr;
    bool m_silenced = false;
};

} // namespace qmx
