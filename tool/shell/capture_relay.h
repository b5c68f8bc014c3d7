#pragma once

#include "wave_capture.h"

#include <QObject>
#include <QTimer>

namespace qmx {

class WavePanel;

/// Hands the capture's pulses to the waveform panel as they arrive, and keeps a burst of lines
/// from stalling the window: the picture and the grid follow every pulse, but the progress bar
/// takes the latest count once per pass of the event loop. A progress bar repaints itself at
/// once (not at the next pass) whenever its text or length changes, which during a 999-line
/// burst meant hundreds of full paints inside one read.
class CaptureRelay : public QObject, public WaveObserver
{
    Q_OBJECT

public:
    explicit CaptureRelay(WavePanel *panel, QObject *parent = nullptr);

    void captureStarted() override;
    void pulseTaken(const WaveCapture &capture, int32_t index) override;

    /// Drops a count not yet shown; the window calls this before it sets or hides the bar.
    void cancelProgress() { m_progressDue.stop(); }

private:
    WavePanel *m_panel;
    QTimer m_progressDue;
    int m_progress = 0; ///< pulses taken, 0..512
};

} // namespace qmx
