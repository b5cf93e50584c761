#pragma once

#include <string>

#include "lumoctl/CommandRegistry.h"
#include "transfers/TransferWorker.h"

namespace lumoctl {

// The settings file a command works on: --settings, else the program's.
std::string SettingsPathOf(const GlobalOptions& options);

// The failure of a command whose serial port would not open: the port, the link's result and
// what the user can do about it.
CommandFailure PortOpenFailure(const std::string& device, EB_ERR_STATUS result);

// The transfer worker, connected to the reader, for the length of one command. Fails the command
// when the port cannot be opened or the reader does not answer.
class ConnectedWorker {
public:
    explicit ConnectedWorker(const GlobalOptions& options);
    CLXTransferWorker& operator*() const { return *worker_; }
    CLXTransferWorker* operator->() const { return &*worker_; }

private:
    TransferWorkerOwner worker_;
};

}  // namespace lumoctl
