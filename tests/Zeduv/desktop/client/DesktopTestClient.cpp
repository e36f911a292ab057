// A small X11 client for the desktop tests: a window with an editable field and a
// password field, driven by one-line commands on stdin, answering one line on stdout.
//   focus editor|password   set <text>   caret <n>   text
//   copy <text>  (the clipboard gets text/plain and a second format, application/x-zeduv-test)
//   clipboard    (answers "clipboard <text>|<second format>")
//   focused      (answers "focused editor|password|none": the field with the keyboard)
//   where        (answers "where <x> <y> <w> <h>": the editor on the screen)
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {
// std::endl flushes, so the parent reading the pipe sees each answer at once rather than when the
// buffer fills.
void reply(const std::string& line) {
    std::cout << line << std::endl;
}
}  // namespace

// Two fields in one window; commands arrive through the Qt event loop, so focus and the clipboard
// stay live between commands.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Zeduv desktop test client");
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new QLineEdit(&window);
    editor->setObjectName("editor");
    editor->setAccessibleName("editor");
    auto* password = new QLineEdit(&window);
    password->setObjectName("password");
    password->setAccessibleName("password");
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(editor);
    layout->addWidget(password);
    window.resize(400, 120);
    window.show();

    // The notifier hands stdin to the event loop instead of blocking on it, so the window keeps
    // handling events and serving clipboard requests while it waits.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string buffer;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // End of input or a read error quits the client.
        if (n <= 0) {
            app.quit();
            return;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        // A read can bring part of a line or several lines; each complete line is taken off the
        // buffer, and a partial one waits for the next chunk.
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            // The command is the text before the first space and the argument the rest, spaces
            // included: "set a b" gives "set" and "a b"; a line without a space has an empty
            // argument.
            const std::string cmd = line.substr(0, line.find(' '));
            const std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
            if (cmd == "focus") {
                // The window is raised and activated because "focused" only reports a field while
                // the window is active.
                window.raise();
                window.activateWindow();
                (arg == "password" ? password : editor)->setFocus(Qt::OtherFocusReason);
                reply("ok");
            } else if (cmd == "set") {
                editor->setText(QString::fromStdString(arg));
                reply("ok");
            } else if (cmd == "caret") {
                editor->setCursorPosition(std::stoi(arg));
                reply("ok");
            } else if (cmd == "text") {
                reply("text " + editor->text().toStdString());
            } else if (cmd == "copy") {
                // setMimeData takes ownership of mime; the second format lets tests check that a
                // restore brings back more than the text.
                auto* mime = new QMimeData();
                mime->setText(QString::fromStdString(arg));
                mime->setData("application/x-zeduv-test", QByteArray::fromStdString("second:" + arg));
                QGuiApplication::clipboard()->setMimeData(mime);
                reply("ok");
            } else if (cmd == "clipboard") {
                const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
                // With no clipboard data both parts are empty, and the answer is "clipboard |".
                const std::string text = mime ? mime->text().toStdString() : "";
                const std::string second = mime ? mime->data("application/x-zeduv-test").toStdString() : "";
                reply("clipboard " + text + "|" + second);
            } else if (cmd == "focused") {
                const bool active = window.isActiveWindow();
                reply(std::string("focused ") + (active && editor->hasFocus()     ? "editor"
                                                 : active && password->hasFocus() ? "password"
                                                                                  : "none"));
            } else if (cmd == "where") {
                // mapToGlobal gives the editor's top-left corner in screen coordinates.
                const QPoint at = editor->mapToGlobal(QPoint(0, 0));
                reply("where " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                      std::to_string(editor->width()) + " " + std::to_string(editor->height()));
            } else {
                reply("unknown");
            }
        }
    });
    // The ready line, with the process id, goes out before the event loop starts.
    reply("ready " + std::to_string(::getpid()));
    return app.exec();
}
