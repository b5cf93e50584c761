/*
 * Forwards each facade command to the link engine and turns the engine's PPP_CONN_ERR codes into
 * EB_ERR_STATUS through ConvertPppToEb. The constructor builds the engine, whose thread starts at
 * once, then the status cache and command object, and registers two static handlers with this
 * object as context. The engine's thread calls those handlers, which cast the context back and
 * dispatch to the virtual OnConnect and OnProgress; the progress handler first records the last
 * errors in atomics that other threads read. The port and mask of the last Connect are kept in the
 * settings object.
 */
#include "lumolink/LumoConnect.h"

#include <array>
#include <string>

#include "lumolink/LinkLog.h"
#include "lumolink/LinkNames.h"
#include "lumolink/PPPConn.h"

using lumolink::DebugOutput;

// The port and speed mask of the last Connect.
class CLumoConnectSettings {
public:
    virtual ~CLumoConnectSettings() = default;

    std::string port;
    BAUD_BITS_MASK mask = BAUD_BITS_ALL;
};

CLumoConnect::CLumoConnect(Key)
    : m_engine((DebugOutput("CLumoConnect::CLumoConnect\n"), std::make_unique<CPPPConn>())),
      m_settings(std::make_unique<CLumoConnectSettings>()),
      m_status(std::make_unique<CLumoStatus>(m_engine.get())),
      m_cmds(std::make_unique<CLumoCmd>(this)) {
    // Each registration is a command that blocks until the engine's thread has installed the
    // handler; this object is the context the static handlers cast back.
    m_engine->RegisterConnectionCallback(&CLumoConnect::OnConnectHandler, this);
    m_engine->RegisterProgressCallback(&CLumoConnect::OnProgressHandler, this);
}

// Shutdown returns at once when the thread is already joined, so this stop after the one in
// CLumoConnectFinal's destructor does nothing more.
CLumoConnect::~CLumoConnect() { StopLink(); }

void CLumoConnect::StopLink() { m_engine->Shutdown(); }

EB_ERR_STATUS CLumoConnect::Connect(const char* port, BAUD_BITS_MASK mask) {
    DebugOutput("CLumoConnect::Connect (%s)\n", port ? port : "");
    // A null port is stored as the empty string. The engine gets the stored copy and refuses names
    // of 200 characters or more as a port it cannot access.
    m_settings->port = port ? port : "";
    m_settings->mask = mask;
    return ConvertPppToEb(m_engine->Connect(m_settings->port.c_str(), mask));
}

EB_ERR_STATUS CLumoConnect::Disconnect() {
    DebugOutput("CLumoConnect::Disconnect\n");
    return ConvertPppToEb(m_engine->Disconnect());
}

// A busy link counts as connected, so this gives 1 during a transfer too.
int CLumoConnect::IsConnected() {
    const EB_ERR_STATUS state = GetEbConnectState();
    return state == EB_ERR_STATUS_CONNECTED || state == EB_ERR_STATUS_CONNECTED_BUSY;
}

EB_ERR_STATUS CLumoConnect::GetEbConnectState() { return ConvertPppToEb(m_engine->GetConnState()); }

EB_ERR_STATUS CLumoConnect::GetVersionAndRemoteId(char* buffer, int length) {
    return ConvertPppToEb(m_engine->GetRemoteId(buffer, length));
}

EB_ERR_STATUS CLumoConnect::TransferFile(CLumoConnectTransfer* transfer) {
    return ConvertPppToEb(m_engine->TransferFile(transfer));
}

EB_ERR_STATUS CLumoConnect::CancelFileTransfer() {
    return ConvertPppToEb(m_engine->CancelFileTransfer());
}

EB_ERR_STATUS CLumoConnect::EnableLogging(const char* path) {
    return ConvertPppToEb(m_engine->EnableLogging(path));
}

int CLumoConnect::LinkLogOpenError() const { return m_engine->LogOpenError(); }

EB_ERR_STATUS CLumoConnect::DisableLogging() { return ConvertPppToEb(m_engine->DisableLogging()); }

EB_ERR_STATUS CLumoConnect::GetPortName(tPI_STRING&) { return EB_ERR_SUCCESS; }

EB_ERR_STATUS CLumoConnect::GetConnectedBaud(unsigned long) { return EB_ERR_SUCCESS; }

const char* CLumoConnect::GetEbErrMsg(EB_ERR_STATUS status) {
    // Indexed by the status's numeric value, so the order must follow the enum: value 13, for
    // instance, gives "EB_ERR_TIMEOUT".
    static constexpr std::array<const char*, 19> names = {"EB_ERR_SUCCESS",
                                                          "EB_ERR_LOAD_FAILED",
                                                          "EB_ERR_LOAD_FAILED_BAD_ARGS",
                                                          "EB_ERR_LOAD_FAILED_BAD_KW",
                                                          "EB_ERR_DUMP_FAILED",
                                                          "EB_ERR_NO_PPPCONN_HANDLE",
                                                          "EB_ERR_LX_STATUS_FILE_RETRIEVE_FAILED",
                                                          "EB_ERR_CANT_ACCESS_LOCAL_FILE",
                                                          "EB_ERR_CANT_ACCESS_REMOTE_FILE",
                                                          "EB_ERR_SEND_FAILED",
                                                          "EB_ERR_STATUS_CONNECTED",
                                                          "EB_ERR_STATUS_NOT_CONNECTED",
                                                          "EB_ERR_STATUS_CONNECTED_BUSY",
                                                          "EB_ERR_TIMEOUT",
                                                          "EB_ERR_GENERAL_ERROR",
                                                          "EB_ERR_CANT_ACCESS_PORT",
                                                          "EB_ERR_PROTOCOL",
                                                          "EB_ERR_OPERATION_CANCELLED",
                                                          "EB_ERR_EOF_ON_SEND"};
    // A negative status becomes a huge size_t here, so the one bounds check covers both ends and
    // answers any out-of-range value with the empty string.
    const auto index = static_cast<size_t>(status);
    return index < names.size() ? names[index] : "";
}

// Only traces; a subclass overrides it to learn of state changes, which arrive on the engine's
// thread.
void CLumoConnect::OnConnect(EB_ERR_STATUS) {
    DebugOutput("CLumoConnect::OnConnect: Don't you want to override this virtual method?\n");
}

void CLumoConnect::OnProgress(CLumoConnectTransfer*) {
    DebugOutput("CLumoConnect::OnProgress: Don't you want to override this virtual method?\n");
}

// Several engine codes fold into one facade code. Anything unlisted becomes EB_ERR_GENERAL_ERROR,
// including PPP_CONN_ERR_UNKNOWN, which the engine gives after it has stopped, after a failed log
// open, or after an unexpected failure on its thread.
EB_ERR_STATUS CLumoConnect::ConvertPppToEb(PPP_CONN_ERR error) {
    switch (error) {
        case PPP_CONN_ERR_SUCCESS:
            return EB_ERR_SUCCESS;
        case PPP_CONN_ERR_CANT_ACCESS_PORT:
        case PPP_CONN_ERR_SETUPCOM_GETSTATE:
        case PPP_CONN_ERR_SETUPCOM_SETSTATE:
        case PPP_CONN_ERR_SETUPCOM_SETTIME:
            return EB_ERR_CANT_ACCESS_PORT;
        case PPP_CONN_ERR_BAD_FCS:
        case PPP_CONN_ERR_RUNT:
            return EB_ERR_PROTOCOL;
        case PPP_CONN_ERR_PROTO_TIMEOUT:
        case PPP_CONN_ERR_TIMEOUT:
            return EB_ERR_TIMEOUT;
        case PPP_CONN_ERR_REMOTE_ABORT:
        case PPP_CONN_ERR_REMOTE_FILE_OPEN:
            return EB_ERR_CANT_ACCESS_REMOTE_FILE;
        case PPP_CONN_ERR_LOCAL_FILE_OPEN:
            return EB_ERR_CANT_ACCESS_LOCAL_FILE;
        case PPP_CONN_ERR_EOF_ON_SEND:
            return EB_ERR_EOF_ON_SEND;
        case PPP_CONN_ERR_CANCELLED:
            return EB_ERR_OPERATION_CANCELLED;
        case PPP_CONN_ERR_NOT_CONNECTED:
            return EB_ERR_STATUS_NOT_CONNECTED;
        case PPP_CONN_ERR_CONNECTED:
            return EB_ERR_STATUS_CONNECTED;
        case PPP_CONN_ERR_CONNECTED_BUSY:
            return EB_ERR_STATUS_CONNECTED_BUSY;
        default:
            return EB_ERR_GENERAL_ERROR;
    }
}

void CLumoConnect::OnConnectHandler(void* context, PPP_CONN_ERR state) {
    // Runs on the engine's thread after each real state change, with the engine's GetConnState
    // code, so OnConnect sees connected, busy, not connected or port-not-accessible.
    DebugOutput("CLumoConnect::OnConnectHandler: ppp_err (%s)\n", lumolink::PppErrName(state));
    static_cast<CLumoConnect*>(context)->OnConnect(ConvertPppToEb(state));
}

void CLumoConnect::OnProgressHandler(void* context, CPPPTransfer* transfer) {
    auto* self = static_cast<CLumoConnect*>(context);
    // The errors are stored before OnProgress runs, so a subclass reading GetLastEbError inside it
    // sees this report's outcome. A transfer whose context is 0 updates them but reaches no
    // OnProgress.
    self->SetLastError(ConvertPppToEb(transfer->GetPppError()));
    self->SetLastOsError(transfer->GetOsError());
    if (transfer->GetContext() != 0) self->OnProgress(static_cast<CLumoConnectTransfer*>(transfer));
}
