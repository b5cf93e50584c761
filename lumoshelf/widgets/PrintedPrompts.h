#pragma once

#include <cstdio>

#include "widgets/UserPrompts.h"

// Prompts for a window run without anyone at the screen (the screenshot tool, the window
// benchmark): messages go to the error stream and every question is answered no.
class PrintedPrompts : public UserPrompts {
public:
    void tell(const QString&, const QString& text, Icon) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool ask(const QString&, const QString&) override { return false; }
    bool askWithCheckBox(const QString&, const QString&, const QString&, bool&) override {
        return false;
    }
    bool confirm(const QString&, const QString&) override { return false; }
    bool confirmAction(const QString&, const QString&, const QString&, bool) override {
        return false;
    }
    bool openUrl(const QString& url) override {
        std::fprintf(stderr, "page: %s\n", qPrintable(url));
        return true;
    }
};
