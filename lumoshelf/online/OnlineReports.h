#pragma once

#include <string>

// Where the online code reports what the user must see. The online code runs on request threads
// and knows no windows: the window's implementation posts every report to its own thread and
// shows it there; lumoctl prints it.
class COnlineReports {
public:
    virtual ~COnlineReports() = default;
    // A message box with an OK button (a bad yarf line, "error_message", an unexpected reply).
    virtual void ShowMessage(const std::string& text) = 0;
    // A box with the stop icon: a failed request's report "%s (%s)" under string 1052, or a
    // failure of the program's own (caption empty).
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
    // A text for the main window's status bar.
    virtual void StatusText(const std::string& text) = 0;
};
