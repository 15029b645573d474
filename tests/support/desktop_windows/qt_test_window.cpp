// A Qt Widgets window for the desktop tests and benchmarks: a known multi-line text, a link, a
// password field holding a known value, inside nested panels; or, with --elements and
// --characters, a large window of labels. Prints "ready" once the window is shown, then runs
// until it is killed. Each SIGUSR1 changes the status line to "Status: changed N", N counting the
// signals. Each SIGUSR2 opens a second window, "Second window", whose text names the Sirius
// milestone, or closes it when it is open. With --menus the window has a menu bar, "File" and
// "Edit", whose closed menus hold items (and a submenu) a person does not see.
//
// Usage: tarvik_qt_test_window [--title TEXT] [--elements N --characters N] [--menus]

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>

#include "change_signal.hpp"

namespace {

QWidget* nestedPanels(QWidget* inner, int depth) {
    QWidget* current = inner;
    for (int level = 0; level < depth; ++level) {
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::Box);
        auto* layout = new QVBoxLayout(frame);
        layout->addWidget(current);
        current = frame;
    }
    return current;
}

QLabel* statusLabel = nullptr;

void fillKnown(QVBoxLayout* layout) {
    auto* text = new QPlainTextEdit;
    text->setPlainText("Quarterly planning notes\nThe second line names the Vega milestone");
    layout->addWidget(nestedPanels(text, 3));

    auto* link = new QLabel("<a href=\"https://example.com/qt-runbook\">Team runbook</a>");
    link->setOpenExternalLinks(true);
    layout->addWidget(nestedPanels(link, 2));

    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setText("hunter2-qt-secret");
    layout->addWidget(nestedPanels(password, 1));

    statusLabel = new QLabel("Status: all systems normal");
    layout->addWidget(statusLabel);
}

QMenuBar* menuBar(QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    QMenu* file = bar->addMenu("File");
    file->addAction("New Andromeda note");
    file->addAction("Open Andromeda note");
    QMenu* recent = file->addMenu("Recent Andromeda notes");
    recent->addAction("Andromeda survey notes");
    recent->addAction("Andromeda budget notes");
    file->addAction("Keep Andromeda backups")->setCheckable(true);
    QMenu* edit = bar->addMenu("Edit");
    edit->addAction("Paste as Cassiopeia text");
    edit->addAction("Find Cassiopeia");
    return bar;
}

void fillLarge(QVBoxLayout* layout, int elements, int characters) {
    const int rows = elements / 5 > 0 ? elements / 5 : 1;
    const int perLabel = characters / (rows * 4) > 1 ? characters / (rows * 4) : 1;
    for (int row = 0; row < rows; ++row) {
        auto* line = new QWidget;
        auto* lineLayout = new QHBoxLayout(line);
        for (int column = 0; column < 4; ++column) {
            QString text = QString("r%1c%2 ").arg(row).arg(column);
            for (int index = static_cast<int>(text.size()); index < perLabel; ++index) {
                text += QChar('a' + (row + index) % 26);
            }
            lineLayout->addWidget(new QLabel(text.left(perLabel)));
        }
        layout->addWidget(line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int changeDescriptor = tarvik::testing::blockChangeSignal();
    const int secondWindowDescriptor = tarvik::testing::blockChangeSignal(SIGUSR2);
    QApplication application(argc, argv);
    QString title = "Tarvik Qt test window";
    int elements = 0;
    int characters = 0;
    bool menus = false;
    for (int index = 1; index < argc; ++index) menus = menus || std::strcmp(argv[index], "--menus") == 0;
    for (int index = 1; index + 1 < argc; index += 2) {
        if (std::strcmp(argv[index], "--menus") == 0) --index;
        else if (std::strcmp(argv[index], "--title") == 0) title = argv[index + 1];
        else if (std::strcmp(argv[index], "--elements") == 0) elements = std::atoi(argv[index + 1]);
        else if (std::strcmp(argv[index], "--characters") == 0) characters = std::atoi(argv[index + 1]);
    }
    QWidget window;
    window.setWindowTitle(title);
    window.resize(800, 600);
    auto* outer = new QVBoxLayout(&window);
    if (menus) outer->setMenuBar(menuBar(&window));
    if (elements > 0) {
        auto* area = new QScrollArea;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        fillLarge(layout, elements, characters);
        area->setWidget(content);
        area->setWidgetResizable(true);
        outer->addWidget(area);
    } else {
        fillKnown(outer);
    }
    const auto changes = tarvik::testing::onChangeSignal(changeDescriptor, [&](int count) {
        if (statusLabel) statusLabel->setText(QString("Status: changed %1").arg(count));
    });
    std::unique_ptr<QWidget> second;
    const auto secondWindow = tarvik::testing::onChangeSignal(secondWindowDescriptor, [&](int) {
        if (second) {
            second.reset();
            return;
        }
        second = std::make_unique<QWidget>();
        second->setWindowTitle("Second window");
        (new QVBoxLayout(second.get()))->addWidget(new QLabel("The second window names the Sirius milestone"));
        second->show();
    });
    window.show();
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return application.exec();
}
