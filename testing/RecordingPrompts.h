#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "widgets/UserPrompts.h"

// Records every message instead of showing it, and answers questions from a script
// (no when the script is used up). A question with a check box leaves the box as scripted; a
// warning to confirm, and a question with an action button, are answered from the same script.
// beforeEveryBox runs where a box would open and run its own event loop.
class RecordingPrompts : public UserPrompts {
public:
    void tell(const QString& title, const QString& text, Icon icon) override {
        if (beforeEveryBox) beforeEveryBox(text);
        told << text;
        titles << title;
        icons.push_back(icon);
    }
    bool ask(const QString& title, const QString& text) override {
        if (beforeEveryBox) beforeEveryBox(text);
        asked << text;
        titles << title;
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool askWithCheckBox(const QString& title, const QString& text, const QString& checkBoxText,
                         bool& checked) override {
        checkBoxes << checkBoxText;
        checked = checkBoxAnswer;
        return ask(title, text);
    }
    bool confirm(const QString& title, const QString& text) override {
        confirmed << text;
        return ask(title, text);
    }
    bool confirmAction(const QString& title, const QString& text, const QString& action,
                       bool safeDefault) override {
        actions << action;
        safeDefaults.push_back(safeDefault);
        return ask(title, text);
    }
    bool openUrl(const QString& url) override {
        opened << url;
        return browserStarts;
    }

    QStringList told;
    QStringList asked;
    QStringList titles;
    QStringList checkBoxes;
    QStringList confirmed;
    QStringList actions;  // the action buttons of the questions that had one
    std::vector<bool> safeDefaults;
    QStringList opened;  // pages shown in the browser
    bool browserStarts = true;
    std::vector<Icon> icons;
    std::deque<bool> answers;
    bool checkBoxAnswer = false;
    std::function<void(const QString& text)> beforeEveryBox;
};
