#pragma once
// One word of the Vocabulary pane's words card: the word (struck through and dimmed when it
// is not sent), its cost in prompt tokens and a delete cross. Plain text only.
#include <QWidget>

#include <functional>

namespace zeduv {

class BorderlessButton;
class KitLabel;

class VocabularyWordRow : public QWidget {
public:
    static constexpr int rowHeight = 38;

    // `position` is the word's index in the store.
    VocabularyWordRow(const QString& word, int position, bool inUse, QWidget* parent = nullptr);

    KitLabel* const wordLabel;
    KitLabel* const costLabel;
    BorderlessButton* const deleteButton;
    int position() const { return position_; }
    bool inUse() const { return inUse_; }

    std::function<void(int position)> onDelete;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutContents();
    int position_;
    bool inUse_;
};

// The "not sent" divider above the words that no longer fit the prompt.
class VocabularyDividerRow : public QWidget {
public:
    explicit VocabularyDividerRow(const QString& text, QWidget* parent = nullptr);
    KitLabel* const label;

protected:
    void resizeEvent(QResizeEvent*) override;
};

// The row under the newest words that offers the whole list.
class VocabularyShowAllRow : public QWidget {
public:
    VocabularyShowAllRow(int total, int notSent, QWidget* parent = nullptr);
    BorderlessButton* const button;
    KitLabel* const countLabel;

protected:
    void resizeEvent(QResizeEvent*) override;
};

}  // namespace zeduv
