#pragma once
// The robot car's board, simulated: the firmware's ELF running on simavr's
// ATmega328P at 16 MHz, bytes fed into its UART, and the motor driver's six
// inputs read back from the pins and the PWM timer.

#include "pseudo_terminal.hpp"
#include "robot_serial.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

struct avr_t;
struct avr_irq_t;

namespace rt_test {

/// One motor as its H-bridge channel sees it.
struct Motor {
    int direction = 0;  ///< 1 forward, -1 backward, 0 off (both direction inputs alike)
    int duty = 0;       ///< PWM duty on the enable input, 0..255 (255: held high)
    bool operator==(const Motor& o) const { return direction == o.direction && duty == o.duty; }
};

struct Motors {
    Motor left;
    Motor right;
    bool operator==(const Motors& o) const { return left == o.left && right == o.right; }
    bool operator!=(const Motors& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& os, const Motors& motors);

using SimTime = std::chrono::microseconds;

/// A board that runs only while run() is called, as fast as the host allows.
class SimulatedBoard {
public:
    /// Powers up a board with the firmware in elfPath, its serial line sending
    /// at lineBaud (robot_tracker's default unless told); check ok().
    explicit SimulatedBoard(const std::string& elfPath, int lineBaud = kRobotSerialBaud);
    ~SimulatedBoard();
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    bool ok() const { return avr_ != nullptr; }
    const std::string& error() const { return error_; }

    /// Queues bytes for the serial line, which sends them back to back at its speed.
    void send(const std::string& bytes);
    /// True while bytes are still on their way through the line.
    bool sending() const { return lineBusy_; }
    /// Runs the board for a span of simulated time; false, early, when its CPU
    /// has stopped for good (crashed, or asleep with interrupts off).
    bool run(SimTime duration);
    /// Simulated time since power-up.
    SimTime now() const;
    /// Simulated time the last byte was whole in the UART (zero before any).
    SimTime lastByteAt() const { return lastByteAt_; }
    /// The speed the firmware set its UART to, in bits per second.
    int uartBaud() const;
    /// Bytes that have reached the UART since power-up.
    long delivered() const { return delivered_; }

    /// The motor driver's inputs as the pins drive them now.
    Motors motors() const;
    /// True when the hardware watchdog would reset a board that stopped resetting it.
    bool watchdogArmed() const;
    /// Makes the firmware hang: the instruction it is about to run becomes a jump to itself.
    void hang();

private:
    static uint64_t onByteTime(avr_t* avr, uint64_t when, void* param);
    void sendNextByte();

    avr_t* avr_ = nullptr;
    avr_irq_t* uartInput_ = nullptr;
    uint64_t byteCycles_ = 0;
    bool lineBusy_ = false;
    std::deque<unsigned char> pending_;
    SimTime lastByteAt_{0};
    long delivered_ = 0;
    std::string error_;
};

/// The board at the far end of a pseudo-terminal, as a robot on a serial
/// cable: a thread runs it in step with the wall clock and feeds it what the
/// program under test writes to devicePath(). The newest motor state is handed
/// over under one lock.
class PtyBoard {
public:
    explicit PtyBoard(const std::string& elfPath);
    ~PtyBoard();
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    /// The device a serial robot link opens (/dev/pts/N).
    const std::string& devicePath() const { return terminal_.slavePath(); }

    struct Snapshot {
        Motors motors;
        SimTime now{0};         ///< simulated time of this snapshot
        SimTime lastByteAt{0};  ///< when the last byte was whole in the UART
        SimTime changedAt{0};   ///< when the motors last changed
        long bytes = 0;         ///< bytes delivered to the UART so far
    };
    Snapshot snapshot() const;
    /// Waits (wall time) until the motors are in the wanted state; false on timeout.
    bool waitForMotors(const Motors& wanted, std::chrono::milliseconds timeout);

private:
    void run();

    PseudoTerminal terminal_;
    std::unique_ptr<SimulatedBoard> board_;  // the thread's alone once it runs
    std::string error_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Snapshot snapshot_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace rt_test
