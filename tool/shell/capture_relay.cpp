#include "capture_relay.h"

#include "wave_geometry.h"
#include "wave_panel.h"

#include <QProgressBar>

#include <algorithm>

namespace qmx {

CaptureRelay::CaptureRelay(WavePanel *panel, QObject *parent) : QObject(parent), m_panel(panel)
{
    m_progressDue.setSingleShot(true);
    m_progressDue.setInterval(0);
    connect(&m_progressDue, &QTimer::timeout, this,
            [this] { m_panel->progressBar()->setValue(m_progress); });
}

void CaptureRelay::captureStarted()
{
    m_progressDue.stop();
    m_progress = 0;
    m_panel->captureStarted();
}

// The panel draws from its source, which is this same capture.
void CaptureRelay::pulseTaken(const WaveCapture & /*capture*/, int32_t index)
{
    if (index < 0 || index >= WaveCapture::kPulses)
        return;
    m_panel->DrawPulse(index);
    m_panel->FillWaveColumn(index);
    m_progress = std::min(index + 1, WaveView::kMaxPulses);
    if (!m_progressDue.isActive())
        m_progressDue.start();
}

} // namespace qmx
