#pragma once

#include <QImage>
#include <QWidget>

namespace qmx::setupmenu {

/// A picture scaled into the box keeping its proportions and centred; where it leaves the box
/// uncovered, and wherever the picture itself is transparent, the parent shows through.
class PictureBox : public QWidget
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }

    /// Loads a picture file in any format the installed image plugins read. On failure the
    /// box keeps its picture and `error` says why, naming the file.
    bool load(const QString &path, QString *error);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace qmx::setupmenu
