// A button drawn from three pictures: up, hot (mouse over it) and down. The label is part of the
// pictures.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace app {

class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(const QPixmap& up, const QPixmap& hot, const QPixmap& down, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    enum class Face { Up, Hot, Down };
    Face currentFace() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_up, m_hot, m_down;
    bool m_hover = false;
};

} // namespace app
