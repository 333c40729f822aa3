#include "simulated_board.hpp"

#include <simavr/avr_ioport.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_io.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace rt_test {

namespace {

constexpr const char* kMcu = "atmega328p";
constexpr uint32_t kClockHz = 16000000;
constexpr uint64_t kCyclesPerMicrosecond = kClockHz / 1000000;

// The board's wiring, as docs/firmware.md's table gives it.
constexpr char kDirectionPort = 'B';
constexpr int kLeftForwardPin = 0;    // IN1
constexpr int kLeftBackwardPin = 1;   // IN2
constexpr int kRightForwardPin = 2;   // IN3
constexpr int kRightBackwardPin = 3;  // IN4
constexpr char kEnablePort = 'D';
constexpr int kLeftEnablePin = 5;     // ENA, Timer0 output B
constexpr int kRightEnablePin = 6;    // ENB, Timer0 output A

// Registers and bits (data-space addresses from the ATmega328P datasheet).
constexpr uint16_t kTccr0a = 0x44;
constexpr uint16_t kTccr0b = 0x45;
constexpr uint16_t kOcr0a = 0x47;
constexpr uint16_t kOcr0b = 0x48;
constexpr uint8_t kCom0a1 = 1 << 7;
constexpr uint8_t kCom0b1 = 1 << 5;
constexpr uint8_t kClockSelect = 0x07;
constexpr uint8_t kWaveform = 0x03;  // WGM01 and WGM00 both set: fast PWM
constexpr uint16_t kWdtcsr = 0x60;
constexpr uint8_t kWde = 1 << 3;
constexpr uint16_t kUcsr0a = 0xC0;
constexpr uint16_t kUbrr0l = 0xC4;
constexpr uint16_t kUbrr0h = 0xC5;
constexpr uint8_t kU2x0 = 1 << 1;
// simavr's receiver takes 11 bit times a byte (start, 8 data, parity, stop) whatever
// the frame; a line at that pace never overfills its buffer.
constexpr int kBitsPerByte = 11;

constexpr uint16_t kRelativeJumpToItself = 0xCFFF;  // rjmp .-2

bool bit(uint8_t value, int n) { return (value >> n) & 1; }

uint64_t cyclesFor(SimTime t) { return static_cast<uint64_t>(t.count()) * kCyclesPerMicrosecond; }

// simavr's own logger prints every message without a board (such as each
// section the ELF reader loads) on standard output; only errors are news here.
void logErrorsOnly(avr_t*, const int level, const char* format, va_list args) {
    if (level <= LOG_ERROR) std::vfprintf(stderr, format, args);
}

// What elf_read_firmware allocated; the board keeps copies of its own.
void freeFirmware(elf_firmware_t& firmware) {
    std::free(firmware.flash);
    std::free(firmware.eeprom);
    for (uint32_t i = 0; i < firmware.symbolcount; ++i) std::free(firmware.symbol[i]);
    std::free(firmware.symbol);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Motors& m) {
    return os << "left " << m.left.direction << " at " << m.left.duty << ", right " << m.right.direction << " at "
              << m.right.duty;
}

SimulatedBoard::SimulatedBoard(const std::string& elfPath, int lineBaud)
    : byteCycles_(uint64_t(kClockHz) * kBitsPerByte / lineBaud) {
    avr_global_logger_set(logErrorsOnly);
    elf_firmware_t firmware{};
    if (elf_read_firmware(elfPath.c_str(), &firmware) != 0) {
        error_ = "cannot read the firmware " + elfPath;
        return;
    }
    avr_ = avr_make_mcu_by_name(kMcu);
    if (!avr_) {
        error_ = std::string("simavr has no ") + kMcu;
        freeFirmware(firmware);
        return;
    }
    avr_init(avr_);
    avr_->frequency = kClockHz;
    avr_->log = LOG_ERROR;
    avr_load_firmware(avr_, &firmware);
    freeFirmware(firmware);

    // Run flat out: a sleeping firmware skips to its next event instead of
    // waiting for the host clock; no host sleep in UART polls, no console echo.
    avr_->sleep = [](avr_t*, avr_cycle_count_t) {};
    uint32_t flags = 0;
    avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    uartInput_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
}

SimulatedBoard::~SimulatedBoard() {
    if (avr_) {
        avr_terminate(avr_);
        std::free(avr_);
    }
}

void SimulatedBoard::send(const std::string& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    if (lineBusy_ || pending_.empty()) return;
    lineBusy_ = true;
    sendNextByte();
    avr_cycle_timer_register(avr_, byteCycles_, onByteTime, this);
}

// A byte goes to simavr's receiver as it starts on the line; the receiver
// holds it back for one byte time, so it is whole one byte time from now.
void SimulatedBoard::sendNextByte() {
    const unsigned char byte = pending_.front();
    pending_.pop_front();
    ++delivered_;
    lastByteAt_ = now() + SimTime(byteCycles_ / kCyclesPerMicrosecond);
    avr_raise_irq(uartInput_, byte);
}

// Called at the end of each byte time: the next byte, or the line goes idle.
uint64_t SimulatedBoard::onByteTime(avr_t*, uint64_t when, void* param) {
    auto* board = static_cast<SimulatedBoard*>(param);
    if (board->pending_.empty()) {
        board->lineBusy_ = false;
        return 0;
    }
    board->sendNextByte();
    return when + board->byteCycles_;
}

bool SimulatedBoard::run(SimTime duration) {
    const uint64_t end = avr_->cycle + cyclesFor(duration);
    while (avr_->cycle < end) {
        const int state = avr_run(avr_);
        if (state == cpu_Done || state == cpu_Crashed) return false;
    }
    return true;
}

SimTime SimulatedBoard::now() const { return SimTime(avr_->cycle / kCyclesPerMicrosecond); }

Motors SimulatedBoard::motors() const {
    avr_ioport_state_t directions{};
    avr_ioport_state_t enables{};
    avr_ioctl(avr_, AVR_IOCTL_IOPORT_GETSTATE(kDirectionPort), &directions);
    avr_ioctl(avr_, AVR_IOCTL_IOPORT_GETSTATE(kEnablePort), &enables);
    // An input pin drives nothing.
    const uint8_t directionOut = directions.port & directions.ddr;
    const uint8_t enableOut = enables.port & enables.ddr;
    const uint8_t control = avr_->data[kTccr0a];
    const bool timerRuns = (avr_->data[kTccr0b] & kClockSelect) != 0;
    const bool fastPwm = (control & kWaveform) == kWaveform;

    auto direction = [&](int forwardPin, int backwardPin) {
        return bit(directionOut, forwardPin) - bit(directionOut, backwardPin);
    };
    auto duty = [&](int enablePin, uint8_t pwmOutput, uint16_t compareRegister) {
        if (!bit(enables.ddr, enablePin)) return 0;
        // Fast PWM holds the pin high for OCR + 1 ticks of 256: a connected
        // output at 0 still pulses, which a motor driver sees as a little speed.
        if (timerRuns && (control & pwmOutput)) return std::max(int(avr_->data[compareRegister]), fastPwm ? 1 : 0);
        return bit(enableOut, enablePin) ? 255 : 0;
    };
    return {{direction(kLeftForwardPin, kLeftBackwardPin), duty(kLeftEnablePin, kCom0b1, kOcr0b)},
            {direction(kRightForwardPin, kRightBackwardPin), duty(kRightEnablePin, kCom0a1, kOcr0a)}};
}

int SimulatedBoard::uartBaud() const {
    const int divider = avr_->data[kUbrr0l] | (avr_->data[kUbrr0h] & 0x0F) << 8;
    const int samplesPerBit = (avr_->data[kUcsr0a] & kU2x0) ? 8 : 16;
    return int(kClockHz / (samplesPerBit * (divider + 1)));
}

bool SimulatedBoard::watchdogArmed() const { return avr_->data[kWdtcsr] & kWde; }

void SimulatedBoard::hang() {
    avr_->flash[avr_->pc] = kRelativeJumpToItself & 0xFF;
    avr_->flash[avr_->pc + 1] = kRelativeJumpToItself >> 8;
}

PtyBoard::PtyBoard(const std::string& elfPath) : board_(std::make_unique<SimulatedBoard>(elfPath)) {
    if (!board_->ok()) {
        error_ = board_->error();
        return;
    }
    if (!terminal_.ok()) {
        error_ = "no pseudo-terminal";
        return;
    }
    snapshot_.motors = board_->motors();
    thread_ = std::thread([this] { run(); });
}

PtyBoard::~PtyBoard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) thread_.join();
}

void PtyBoard::run() {
    constexpr SimTime kStep = std::chrono::milliseconds(1);
    const auto wallStart = std::chrono::steady_clock::now();
    const SimTime simStart = board_->now();
    size_t taken = 0;
    for (;;) {
        const std::string written = terminal_.bytes();
        if (written.size() > taken) board_->send(written.substr(taken));
        taken = written.size();
        // A board that has stopped for good (it slept with interrupts off) only waits.
        if (!board_->run(kStep)) std::this_thread::sleep_for(kStep);

        const Motors motors = board_->motors();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            if (motors != snapshot_.motors) snapshot_.changedAt = board_->now();
            snapshot_.motors = motors;
            snapshot_.now = board_->now();
            snapshot_.lastByteAt = board_->lastByteAt();
            snapshot_.bytes = board_->delivered();
        }
        changed_.notify_all();
        // Never ahead of the wall clock: the program at the other end lives in real time.
        std::this_thread::sleep_until(wallStart + (board_->now() - simStart));
    }
}

PtyBoard::Snapshot PtyBoard::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshot_;
}

bool PtyBoard::waitForMotors(const Motors& wanted, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return snapshot_.motors == wanted; });
}

}  // namespace rt_test
