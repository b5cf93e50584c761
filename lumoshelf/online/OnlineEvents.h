#pragma once

#include <cstdint>
#include <string>

#include "online/OnlineReports.h"

// What a server request tells its owner while it runs and when its reply has been handled. Called
// on the request thread: the window's implementation posts each event, with owned copies, to the
// online dialog or else the main window; lumoctl prints them.
class COnlineEvents : public COnlineReports {
public:
    static constexpr std::uint64_t kReplyComplete = 0xFFFFFFFF;

    // A request starts, and ends however it ends (the online activity indicator).
    virtual void OnlineBegin() = 0;
    virtual void OnlineEnd() = 0;
    // Bytes of the reply received so far, or kReplyComplete.
    virtual void DownloadProgress(std::uint64_t bytes) = 0;
    // The server's try count for the software update.
    virtual void UpdateCount(int count) = 0;
    // New reader software has been saved at path.
    virtual void UpdateFile(const std::string& path) = 0;
    // An edition from the server has been saved at path; it goes into the library.
    virtual void AddTitle(const std::string& path) = 0;
    // A page to show in the browser; it also ends the software update.
    virtual void OpenUrl(const std::string& url) = 0;
    // The request has ended, however it ended; what it had to tell was told before.
    virtual void RequestEnded() {}
};
