#include "chime.h"

#include <QDir>
#include <QFileInfo>

#include <canberra.h>

namespace qmx {

namespace {

constexpr char kChimeFile[] = "chimes.wav";
// Each chime replaces the one before instead of piling up.
constexpr uint32_t kChimeId = 1;

} // namespace

Chime::Chime(QString programDir) : m_programDir(std::move(programDir)) {}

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
