#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <deque>
#include <memory>

namespace {

struct Script {
    bool active = false;
    std::deque<int> buttons;
    std::deque<std::optional<QString>> texts;
    std::deque<QStringList> files;
    QList<Dialogs::Record> records;
    int beeps = 0;
};

Script& script() {
    static Script state;
    return state;
}

// An open panel answered by the script: recorded as an "open", it takes the next scripted
// paths (none left: cancelled). None while nothing is scripted.
std::optional<QStringList> scriptedPanel(const QString& title, const QString& text) {
    if (!script().active) return std::nullopt;
    script().records.append({"open", title, text});
    if (script().files.empty()) return QStringList();
    QStringList answer = script().files.front();
    script().files.pop_front();
    return answer;
}

// Qt's own panel has no place for a message: it goes below the panel's controls.
void addPanelMessage(QFileDialog& panel, const QString& message) {
    auto* grid = qobject_cast<QGridLayout*>(panel.layout());
    if (!grid || message.isEmpty()) return;
    auto* note = new QLabel(message, &panel);
    note->setObjectName(QStringLiteral("panelMessage"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
}

// Keeps an alert wide enough that a sentence of explanation reads on a line or two, not a word
// at a time. The box builds its layout anew whenever its icon or texts change, so the width is
// given to the layout it shows with, just before it sizes itself.
class AlertWidth : public QObject {
public:
    explicit AlertWidth(QMessageBox* box) : QObject(box) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* grid = qobject_cast<QGridLayout*>(static_cast<QWidget*>(watched)->layout());
        if (!grid || grid == widened) return false;
        widened = grid;
        grid->addItem(new QSpacerItem(Dialogs::alertMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
        return false;
    }

private:
    QPointer<QGridLayout> widened;
};

// The title is the alert's message, in the box itself where it cannot be cut off by a title
// bar, and the text explains it below; both plain text, whatever characters a name holds. The
// box wears its window's colours, so a dark window does not raise a light alert.
void presentAlert(QMessageBox& box, QWidget* parent, const QString& title, const QString& text) {
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(text);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    if (auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
    }
    box.installEventFilter(new AlertWidth(&box));
    if (parent) box.setPalette(parent->window()->palette());
}

}  // namespace

namespace Dialogs {

void alert(QWidget* parent, const QString& title, const QString& text) {
    if (script().active) {
        script().records.append({"alert", title, text});
        if (!script().buttons.empty()) script().buttons.pop_front();
        return;
    }
    std::unique_ptr<QMessageBox> box(messageBox(parent, title, text));
    box->setIcon(QMessageBox::Warning);
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
}

QMessageBox* messageBox(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(parent);
    presentAlert(*box, parent, title, text);
    return box;
}

int ask(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) {
    if (script().active) {
        script().records.append({"question", title, text});
        if (script().buttons.empty()) return 0;
        const int answer = script().buttons.front();
        script().buttons.pop_front();
        return answer;
    }
    std::unique_ptr<QMessageBox> box(messageBox(parent, title, text));
    box->setIcon(QMessageBox::Question);
    QList<QAbstractButton*> made;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* button = box->addButton(buttons[i], QMessageBox::ActionRole);
        if (i == 0) box->setDefaultButton(button);
        made.append(button);
    }
    box->exec();
    return made.indexOf(box->clickedButton());
}

bool confirmDestructive(QWidget* parent, const QString& title, const QString& text, const QString& proceed,
                        const QString& cancel) {
    if (script().active) {
        script().records.append({"question", title, text});
        if (script().buttons.empty()) return true;
        const int answer = script().buttons.front();
        script().buttons.pop_front();
        return answer == 0;
    }
    std::unique_ptr<QMessageBox> box(messageBox(parent, title, text));
    box->setIcon(QMessageBox::Critical);
    QPushButton* go = box->addButton(proceed, QMessageBox::DestructiveRole);
    QPushButton* stop = box->addButton(cancel, QMessageBox::RejectRole);
    // A button that has the focus would otherwise take Return for itself.
    go->setAutoDefault(false);
    box->setDefaultButton(stop);
    box->setEscapeButton(stop);
    box->exec();
    return box->clickedButton() == go;
}

std::optional<QString> askText(QWidget* parent, const QString& title, const QString& text,
                               const QString& initial) {
    if (script().active) {
        script().records.append({"text", title, text, initial});
        if (script().texts.empty()) return std::nullopt;
        auto answer = script().texts.front();
        script().texts.pop_front();
        return answer;
    }
    // Laid out like the alerts: the title is the message, in the box, above the field.
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QGuiApplication::applicationDisplayName());
    dialog.setLabelText(text.isEmpty() ? title : title + QLatin1Char('\n') + text);
    dialog.setTextValue(initial);
    if (auto* label = dialog.findChild<QLabel*>()) label->setTextFormat(Qt::PlainText);
    if (auto* field = dialog.findChild<QLineEdit*>()) field->setMinimumWidth(340);
    if (parent) dialog.setPalette(parent->window()->palette());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

QStringList chooseFiles(QWidget* parent, const QString& title, const QString& folder, bool folders,
                        bool multiple) {
    if (const std::optional<QStringList> answer = scriptedPanel(title, folder)) return *answer;
    if (folders) {
        const QString chosen = QFileDialog::getExistingDirectory(parent, title, folder);
        return chosen.isEmpty() ? QStringList() : QStringList{chosen};
    }
    if (multiple) return QFileDialog::getOpenFileNames(parent, title, folder);
    const QString chosen = QFileDialog::getOpenFileName(parent, title, folder);
    return chosen.isEmpty() ? QStringList() : QStringList{chosen};
}

QStringList chooseFilesAndFolders(QWidget* parent, const QString& title, const QString& folder) {
    if (const std::optional<QStringList> answer = scriptedPanel(title, QString())) return *answer;
    // Qt's own panel: in its file mode a folder is opened, not chosen, so the confirm button
    // takes whatever is selected, folders included. A double-click still enters a folder.
    class ItemPanel : public QFileDialog {
    public:
        using QFileDialog::QFileDialog;
        QStringList chosen;

    protected:
        void accept() override {
            const QStringList selected = selectedFiles();
            if (!selected.isEmpty() &&
                std::all_of(selected.begin(), selected.end(), [](const QString& path) { return QFileInfo::exists(path); })) {
                chosen = selected;
                done(QDialog::Accepted);
                return;
            }
            QFileDialog::accept();
        }
    };
    ItemPanel panel(parent, title, folder);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    if (parent) panel.setPalette(parent->window()->palette());
    if (panel.exec() != QDialog::Accepted) return {};
    return panel.chosen.isEmpty() ? panel.selectedFiles() : panel.chosen;
}

QString chooseFolder(QWidget* parent, const QString& title, const QString& prompt, const QString& folder,
                     const QString& message, bool canCreateFolders) {
    if (const std::optional<QStringList> answer = scriptedPanel(title, message.isEmpty() ? prompt : message))
        return answer->value(0);
    QFileDialog panel(parent, title, folder);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, prompt);
    addPanelMessage(panel, message);
    if (!canCreateFolders) {
        // Read-only also takes New Folder, Rename and Delete out of the list's context menu.
        panel.setOption(QFileDialog::ReadOnly);
        if (auto* newFolder = panel.findChild<QWidget*>(QStringLiteral("newFolderButton"))) newFolder->hide();
    }
    if (parent) panel.setPalette(parent->window()->palette());
    if (panel.exec() != QDialog::Accepted) return {};
    return panel.selectedFiles().value(0);
}

QString chooseFile(QWidget* parent, const QString& title, const QString& prompt, const QString& message,
                   const QString& folder, const QString& nameFilter) {
    if (const std::optional<QStringList> answer = scriptedPanel(title, message)) return answer->value(0);
    // Qt's own panel: the desktop's native one cannot show a message above its files.
    QFileDialog panel(parent, title, folder, nameFilter);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, prompt);
    addPanelMessage(panel, message);
    if (parent) panel.setPalette(parent->window()->palette());
    if (panel.exec() != QDialog::Accepted) return {};
    return panel.selectedFiles().value(0);
}

void beep() {
    if (script().active) {
        script().records.append({"beep", {}, {}});
        ++script().beeps;
        return;
    }
    QApplication::beep();
}

void startScript() {
    script() = Script{};
    script().active = true;
}

void stopScript() { script() = Script{}; }
bool isScripted() { return script().active; }
void pushAnswer(int button) { script().buttons.push_back(button); }
void pushTextAnswer(const std::optional<QString>& text) { script().texts.push_back(text); }
void pushFilesAnswer(const QStringList& paths) { script().files.push_back(paths); }
QList<Record> records() { return script().records; }
void clearRecords() {
    script().records.clear();
    script().beeps = 0;
}
int beepCount() { return script().beeps; }

}  // namespace Dialogs
