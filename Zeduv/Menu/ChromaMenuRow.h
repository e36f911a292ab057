#pragma once
// One line of the status menu panel: the status line, the style row that opens the submenu,
// an action row, the usage hints, a submenu header, a style, or Manage Styles. Its content is
// fixed at creation; it highlights under the pointer (rows that do something only) and reports
// a release inside it. The panel is always dark: the colours are fixed values.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace zeduv {

class ChromaMenuRow : public QWidget {
    Q_OBJECT
public:
    struct Kind {
        enum class Type { status, disclosure, action, hints, header, style, manage };
        Type type = Type::action;
        QString title;                   // status, disclosure, action, header (its text), style, manage
        QColor dot;                      // status
        bool enabled = true;             // disclosure
        std::optional<QString> shortcut; // action
        std::vector<QString> lines;      // hints
        bool active = false;             // style

        static Kind status(QColor dot, QString title);
        static Kind disclosure(QString title, bool enabled);
        static Kind action(QString title, std::optional<QString> shortcut = std::nullopt);
        static Kind hints(std::vector<QString> lines);
        static Kind header(QString text);
        static Kind style(QString title, bool active);
        static Kind manage(QString title);
    };

    explicit ChromaMenuRow(Kind kind, QWidget* parent = nullptr);

    const Kind& kind() const { return kind_; }
    bool isHovering() const { return hovering_; }
    bool isAccentFilled() const { return accentFilled_; }
    // Set by the panel while the style submenu is open (disclosure rows).
    void setAccentFilled(bool filled);

    // Rows that react to the pointer: disclosure, action, style, manage.
    bool isInteractive() const;
    // A click on it does something (a disabled disclosure row does nothing).
    bool isClickable() const;

    QColor backgroundColor() const;
    QColor titleColor() const;
    QColor arrowColor() const;  // disclosure rows
    // The title as painted in `width` (cut with an ellipsis at the end when too long); of a
    // status row, its first line.
    QString shownTitle() const;
    // Hints rows: the lines as painted. A line too long for the row breaks after a " · "
    // between two hints, else between words; nothing is cut.
    // Status rows: the title wrapped at word boundaries (inside a word longer than the line),
    // at most `statusMaxLines`; a longer title ends its last line with "…" and the row's
    // tooltip holds the whole of it.
    std::vector<QString> shownLines() const;
    // The width rows get in a card (the hints and the status are measured at it).
    static constexpr double cardRowWidth = 264;
    static constexpr int statusMaxLines = 8;

    std::function<void()> onClick;
    std::function<void(bool)> onHover;
    // Set by the panel that holds the row: the pointer entered it.
    std::function<void(ChromaMenuRow*)> onEntered;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Tests and the panel: the pointer entering and leaving.
    void pointerEntered();
    void pointerLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont titleFont() const;
    QRectF titleRect() const;
    int rowHeight() const;
    void paintStatus(QPainter& painter) const;

    Kind kind_;
    bool hovering_ = false;
    bool accentFilled_ = false;
};

}  // namespace zeduv
