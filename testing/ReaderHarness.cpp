/*
 * Runs a simulated reader and a host link in one process. The harness starts the simulator when it
 * is built, connects the host to the simulator's device path, and sends or fetches one file at a
 * time through the link. HostConnection records every state and progress report the link calls
 * back with, all under one mutex, and wakes any waiter on each state so that WaitForState can
 * block until the link comes up.
 */
#include "testing/ReaderHarness.h"

#include <algorithm>

namespace lumotest {

bool HostConnection::WaitForState(EB_ERR_STATUS state, std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before the first wait, so a state already reached returns true at
    // once; it is checked again on each wake until `within` runs out.
    return changed_.wait_for(lock, within, [&] { return GetEbConnectState() == state; });
}

std::vector<EB_ERR_STATUS> HostConnection::States() const {
    std::lock_guard lock(mutex_);
    return states_;
}

std::vector<CLumoConnectTransfer> HostConnection::Progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

void HostConnection::OnConnect(EB_ERR_STATUS state) {
    {
        std::lock_guard lock(mutex_);
        states_.push_back(state);
    }
    // Notifies after the lock is released, so woken waiters do not block on the mutex straight
    // away.
    changed_.notify_all();
}

void HostConnection::OnProgress(CLumoConnectTransfer* transfer) {
    std::lock_guard lock(mutex_);
    // Keeps a copy of the transfer, so the list never holds the caller's pointer.
    progress_.emplace_back(*transfer);
}

ReaderHarness::ReaderHarness(const lumosim::SimulatorOptions& options)
    : flash_(options.flash), reader_(std::make_unique<lumosim::Simulator>(options)) {
    reader_->Start();
}

// Members are destroyed after this body in reverse order: host_ goes before reader_, so the link
// is torn down before the simulator stops.
ReaderHarness::~ReaderHarness() { host_.Disconnect(); }

bool ReaderHarness::Connect(BAUD_BITS_MASK mask, std::chrono::milliseconds within) {
    // Fails at once if Connect refuses; otherwise waits up to `within` for the connected state.
    if (host_.Connect(reader_->DevicePath().c_str(), mask) != EB_ERR_SUCCESS) return false;
    return host_.WaitForState(EB_ERR_STATUS_CONNECTED, within);
}

EB_ERR_STATUS ReaderHarness::Send(const std::filesystem::path& local, const std::string& remote) {
    CLumoConnectTransfer transfer(local.c_str(), remote.c_str(), PPP_CONN_XFER_DIR_SEND, 1,
                                  LUMO_FILE_TYPE_DEFAULT, kContext);
    return host_.TransferFile(&transfer);
}

EB_ERR_STATUS ReaderHarness::Fetch(const std::string& remote, const std::filesystem::path& local) {
    CLumoConnectTransfer transfer(local.c_str(), remote.c_str(), PPP_CONN_XFER_DIR_RECEIVE, 1,
                                  LUMO_FILE_TYPE_DEFAULT, kContext);
    return host_.TransferFile(&transfer);
}

}  // namespace lumotest
