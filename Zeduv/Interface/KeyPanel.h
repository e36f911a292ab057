#pragma once
// A window that can take the keyboard and be the main window although it floats like a
// panel (the history window is one). Its owner sets its flags further.
#include <QWidget>

namespace zeduv {

class KeyPanel : public QWidget {
public:
    explicit KeyPanel(QWidget* parent = nullptr);
};

}  // namespace zeduv
