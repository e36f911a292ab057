#pragma once
// Confirmations of the history strip: window-modal message boxes on the strip. The buttons
// keep their order and answer 1000, 1001, 1002 …; the first is the default (Return), the
// Cancel button (else the last) takes Escape. An optional one-line field (240 × 24) sits
// under the texts, above the buttons, in a box without a warning sign. The completion runs on the main thread once the box is answered, and
// never when the window has gone. Tests put a presenter of their own in its place.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

struct AlertRequest {
    enum class Style { warning, informational };
    struct Field {
        std::string placeholder;
        std::string text;
        bool selectAll = false;
    };
    Style style = Style::warning;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    std::optional<Field> field;
};

// The least width of the texts of a box with a field.
inline constexpr int fieldBoxTextWidth = 300;

class AlertPresenter {
public:
    static constexpr int firstButton = 1000;
    using Completion = std::function<void(int response, const std::string& fieldText)>;

    virtual ~AlertPresenter() = default;
    virtual void present(QWidget* window, const AlertRequest& request, Completion completion) = 0;
    // A box is open on the window (keys go to it).
    virtual bool isPresenting(const QWidget* window) const = 0;
};

class MessageBoxAlertPresenter : public AlertPresenter {
public:
    void present(QWidget* window, const AlertRequest& request, Completion completion) override;
    bool isPresenting(const QWidget* window) const override;

private:
    std::vector<QPointer<QWidget>> open_;
};

}  // namespace zeduv
