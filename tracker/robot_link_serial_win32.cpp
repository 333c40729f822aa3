// The robot link over a serial port on Windows: COM3, \\.\COM12, a board on a
// USB cable or a Bluetooth serial link. The port is opened for overlapped I/O,
// so that a write is handed to the driver and the caller goes on at once; while
// one is still under way, the next word is dropped. A port handle is a kernel
// handle, whose value Windows keeps within 32 bits, so it travels as an int.

#include "printable_text.hpp"
#include "robot_transport.hpp"

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {

// The write under way on a port, with the bytes the driver reads from.
struct PendingWrite {
    OVERLAPPED overlapped{};
    char bytes[8]{};
    bool underWay = false;
};

// One entry per open port (robot_tracker has one; tests may open more).
std::map<int, std::unique_ptr<PendingWrite>> pendingWrites;

HANDLE handleOf(int port) { return LongToHandle(port); }

std::string lastErrorText() {
    char* text = nullptr;
    const DWORD error = ::GetLastError();
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// Raw 8N1 at baud: every byte as it is, no flow control in either direction, no
// character that means anything; the modem lines do not matter.
bool makeRaw(HANDLE port, int baud) {
    DCB mode{};
    mode.DCBlength = sizeof(mode);
    if (!::GetCommState(port, &mode)) return false;
    mode.BaudRate = static_cast<DWORD>(baud);
    mode.ByteSize = 8;
    mode.Parity = NOPARITY;
    mode.StopBits = ONESTOPBIT;
    mode.fBinary = TRUE;
    mode.fParity = FALSE;
    mode.fOutxCtsFlow = FALSE;
    mode.fOutxDsrFlow = FALSE;
    mode.fDtrControl = DTR_CONTROL_ENABLE;
    mode.fRtsControl = RTS_CONTROL_ENABLE;
    mode.fDsrSensitivity = FALSE;
    mode.fOutX = FALSE;
    mode.fInX = FALSE;
    mode.fErrorChar = FALSE;
    mode.fNull = FALSE;
    mode.fAbortOnError = FALSE;
    if (!::SetCommState(port, &mode)) return false;
    // Reads (none are made) return at once; writes have no time limit of their
    // own, since an overlapped write never holds the caller.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    return ::SetCommTimeouts(port, &timeouts) != 0;
}

// "COM3" opens as "\\.\COM3": COM10 and above exist only under that name.
std::string pathOf(const std::string& device) {
    using settings::kDeviceNamespace;
    return device.rfind(kDeviceNamespace, 0) == 0 ? device : kDeviceNamespace + device;
}

// A port that has gone (cable pulled) fails its writes and their results.
long serialWrite(RobotLink& link, const char* bytes, std::size_t n) {
    PendingWrite& pending = *pendingWrites.at(link.socket);
    const HANDLE port = handleOf(link.socket);
    if (pending.underWay) {
        DWORD done = 0;
        if (!::GetOverlappedResult(port, &pending.overlapped, &done, FALSE))
            return ::GetLastError() == ERROR_IO_INCOMPLETE ? 0 : -1;
        pending.underWay = false;
    }
    if (n > sizeof(pending.bytes)) n = sizeof(pending.bytes);
    std::copy(bytes, bytes + n, pending.bytes);
    pending.overlapped = OVERLAPPED{};
    DWORD written = 0;
    if (::WriteFile(port, pending.bytes, static_cast<DWORD>(n), &written, &pending.overlapped))
        return static_cast<long>(written);
    if (::GetLastError() != ERROR_IO_PENDING) return -1;
    pending.underWay = true;  // the driver has the bytes; the caller goes on
    return static_cast<long>(n);
}

// A port that comes back appears under the same name; opening it is quick either way.
Reopen serialReopen(RobotLink& link) {
    std::string ignored;
    link.socket = openSerialPort(link.device, link.baud, &ignored);
    return link.socket >= 0 ? Reopen::Open : Reopen::Failed;
}

void serialDrop(RobotLink& link) {
    if (link.socket < 0) return;
    const HANDLE port = handleOf(link.socket);
    const auto found = pendingWrites.find(link.socket);
    if (found != pendingWrites.end() && found->second->underWay) {
        // The driver must be done with the bytes before they are freed.
        ::CancelIoEx(port, &found->second->overlapped);
        DWORD ignored = 0;
        ::GetOverlappedResult(port, &found->second->overlapped, &ignored, TRUE);
    }
    if (found != pendingWrites.end()) pendingWrites.erase(found);
    ::CloseHandle(port);
    link.socket = -1;
}

}  // namespace

int openSerialPort(const std::string& device, int baud, std::string* err) {
    const HANDLE port = ::CreateFileA(pathOf(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        *err = text::printable(device) + ": " + lastErrorText();
        return -1;
    }
    if (!makeRaw(port, baud)) {
        *err = text::printable(device) + ": not a serial port (" + lastErrorText() + ")";
        ::CloseHandle(port);
        return -1;
    }
    const int id = static_cast<int>(HandleToLong(port));
    pendingWrites[id] = std::make_unique<PendingWrite>();
    return id;
}

const RobotTransport kSerialTransport{serialWrite, serialReopen, serialDrop, serialDrop};
