#pragma once
// The card of a cloud-key alert: the spark badge, a bold title, an explanation and one or two
// equal buttons, 300 wide. Its callbacks are set before it is built.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zeduv {

class KitLabel;
class SparkBadge;
class VLButton;

class CloudKeyCard : public QWidget {
public:
    static constexpr int width = 300;
    explicit CloudKeyCard(QWidget* parent = nullptr);

    std::function<void()> onPrimary;
    std::function<void()> onSecondary;

    void build(const QString& title, const QString& body, std::optional<QString> secondaryTitle,
               const QString& primaryTitle);

    SparkBadge* badge() const { return badge_; }
    KitLabel* titleLabel() const { return title_; }
    KitLabel* bodyLabel() const { return body_; }
    VLButton* primaryButton() const { return primary_; }
    VLButton* secondaryButton() const { return secondary_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SparkBadge* badge_ = nullptr;
    KitLabel* title_ = nullptr;
    KitLabel* body_ = nullptr;
    VLButton* primary_ = nullptr;
    VLButton* secondary_ = nullptr;
};

}  // namespace zeduv
