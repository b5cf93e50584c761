#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "widgets/ModalQueue.h"

// How the program tells the user something or asks a yes/no question. The windows show message
// boxes; tests record what would have been shown and give scripted answers.
class UserPrompts {
public:
    enum class Icon { Information, Exclamation, Stop, None };
    virtual ~UserPrompts() = default;
    virtual void tell(const QString& title, const QString& text, Icon icon) = 0;
    virtual bool ask(const QString& title, const QString& text) = 0;
    // A yes/no question with a check box under it ("Do not ask me again"); checked holds the
    // box's state on the way in and how the user left it on the way out.
    virtual bool askWithCheckBox(const QString& title, const QString& text,
                                 const QString& checkBoxText, bool& checked) = 0;
    // A warning with OK and Cancel; true for OK.
    virtual bool confirm(const QString& title, const QString& text) = 0;
    // A question answered by doing what a button names ("Delete") or Cancel; true for the
    // action. The text is shown as it stands, never as markup. With safeDefault, Enter cancels.
    virtual bool confirmAction(const QString& title, const QString& text, const QString& action,
                               bool safeDefault) = 0;
    // Shows a web page in the user's browser; false when the browser could not be started.
    virtual bool openUrl(const QString& url) = 0;

    // What the program tells or asks of its own accord (the reader side, the online code, the
    // files handed to the window) waits here while the user answers another box or dialog.
    ModalQueue& queue() { return queue_; }
    // tell(), once no box or dialog is open but over's window (see ModalQueue::post).
    void tellLater(QWidget* over, const QString& title, const QString& text, Icon icon);

private:
    ModalQueue queue_;
};

// Message boxes over a parent window (none until the main window exists).
class DialogPrompts : public UserPrompts {
public:
    void setParent(QWidget* parent) { parent_ = parent; }
    void tell(const QString& title, const QString& text, Icon icon) override;
    bool ask(const QString& title, const QString& text) override;
    bool askWithCheckBox(const QString& title, const QString& text, const QString& checkBoxText,
                         bool& checked) override;
    bool confirm(const QString& title, const QString& text) override;
    bool confirmAction(const QString& title, const QString& text, const QString& action,
                       bool safeDefault) override;
    bool openUrl(const QString& url) override;

private:
    QPointer<QWidget> parent_;
};

// The program's name, the title of message boxes that have no title of their own.
QString programName();
