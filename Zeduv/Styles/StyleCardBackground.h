#pragma once
// The style card's background: flat (surface3, corners of 14) or the gradient look (accent
// to destructive, corners of 16, a 1.5 accent border at half opacity).
#include <QWidget>

namespace zeduv {

class StyleCardBackground : public QWidget {
    Q_OBJECT
public:
    enum class Mode { flat, gradient };
    explicit StyleCardBackground(QWidget* parent = nullptr) : QWidget(parent) {}
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    double cornerRadius() const { return mode_ == Mode::gradient ? 16 : 14; }
    // A child kept over the whole card, above everything else (the no-key click catcher).
    void setCover(QWidget* cover);
    QWidget* cover() const { return cover_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Mode mode_ = Mode::flat;
    QWidget* cover_ = nullptr;
};

}  // namespace zeduv
