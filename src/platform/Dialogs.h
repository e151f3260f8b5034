#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

// Every alert, question, open panel and beep goes through here, so tests and the self-test
// can answer them without a person and read what was said. Unscripted, they are real
// modal dialogs.
namespace Dialogs {

// The narrowest an alert or question is, so that a sentence of explanation does not wrap a word
// at a time.
inline constexpr int alertMinimumWidth = 420;

struct Record {
    QString kind;  // "alert", "question", "open", "beep", "text"
    QString title;
    QString text;
    QString initial = {};  // a text question's text as the field first showed it
};

// Shows an informational alert with one OK button.
void alert(QWidget* parent, const QString& title, const QString& text);

// The message box of an alert or a question: the title is the headline in the box's own text,
// where every window manager shows it (window titles get cut short or are not shown at all), and
// the text is the detail below it. The caller owns the box.
QMessageBox* messageBox(QWidget* parent, const QString& title, const QString& text);

// Asks with the given buttons (first one the default); returns the index of the chosen
// button, or -1 when the dialog was dismissed.
int ask(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons);

// Asks before something that cannot be taken back: a critical question whose first button
// does it and whose second cancels. Return, Enter and Escape cancel, so only a deliberate
// press of the first button goes ahead. True when it was pressed. Recorded as a "question";
// a scripted answer of 0 presses the first button.
bool confirmDestructive(QWidget* parent, const QString& title, const QString& text, const QString& proceed,
                        const QString& cancel);

// Asks for a line of text; none when cancelled.
std::optional<QString> askText(QWidget* parent, const QString& title, const QString& text,
                               const QString& initial);

// Lets the user choose files (or folders); empty when cancelled.
QStringList chooseFiles(QWidget* parent, const QString& title, const QString& folder, bool folders,
                        bool multiple);

// Lets the user choose files and folders together, several at once, starting in `folder`; empty
// when cancelled. Recorded as an "open" with the title and an empty text.
QStringList chooseFilesAndFolders(QWidget* parent, const QString& title, const QString& folder);

// Lets the user choose one folder in a panel whose confirm button reads `prompt`, starting in
// `folder`, with `message` (when there is one) shown in it; without `canCreateFolders` the panel
// offers no way to make a folder. Empty when cancelled. Recorded as an "open" with the title and
// the message as text (the prompt when there is no message).
QString chooseFolder(QWidget* parent, const QString& title, const QString& prompt, const QString& folder,
                     const QString& message = {}, bool canCreateFolders = true);

// Lets the user choose one file matching `nameFilter` (as "Applications (*.desktop)") in an
// open panel whose confirm button reads `prompt`, with `message` (when there is one) shown in
// it; empty when cancelled. Recorded as an "open" with the title as title and the message as text.
QString chooseFile(QWidget* parent, const QString& title, const QString& prompt, const QString& message,
                   const QString& folder, const QString& nameFilter);

void beep();

// Scripting for tests: while scripted, nothing is shown; each call is recorded and takes
// the next scripted answer (button index, text or paths), or a default when none is left
// (button 0 / cancel).
void startScript();
void stopScript();
bool isScripted();
void pushAnswer(int button);
void pushTextAnswer(const std::optional<QString>& text);
void pushFilesAnswer(const QStringList& paths);
QList<Record> records();
void clearRecords();
int beepCount();

}  // namespace Dialogs
