#pragma once
// The strip's hint chip after a single language: "+  " and the text in a dashed outline.
// It has no action.
#include <QWidget>

namespace zeduv {

class InvitationChip : public QWidget {
public:
    explicit InvitationChip(const QString& text, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
};

}  // namespace zeduv
