/* Robot car firmware: an ATmega328P at 16 MHz (Arduino Uno class) driving a
 * dual H-bridge (L298N class) from robot_tracker's command words on the
 * serial port. Wiring and build: docs/firmware.md.
 *
 * Safety first: the motors are stopped at power-up until the first word, they
 * stop when no whole word has arrived for SILENCE_STOP_MS, and the hardware
 * watchdog resets the board (motors stopped again) if this loop ever hangs.
 *
 * The serial interrupt reads the words; the main loop drives the motors and
 * sleeps between interrupts (a received byte, or Timer0's 1 ms PWM period).
 */
#include "command_word.h"
#include "robot_serial.hpp"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <stdint.h>

/* ---- Serial link: 8N1 at robot_tracker's default speed, unless make sets BAUD. ---- */
#ifndef BAUD
#define BAUD ROBOT_SERIAL_BAUD
#endif

/* ---- Wiring (see docs/firmware.md) ----
 * The enable pins are Timer0's PWM outputs, so they cannot move; D2 and D3
 * (the external interrupts) stay free for wheel encoders. */
#define DIRECTION_PORT PORTB
#define DIRECTION_DDR DDRB
enum {
    LEFT_FORWARD_PIN = PB0,   /* Uno D8  -> IN1 */
    LEFT_BACKWARD_PIN = PB1,  /* Uno D9  -> IN2 */
    RIGHT_FORWARD_PIN = PB2,  /* Uno D10 -> IN3 */
    RIGHT_BACKWARD_PIN = PB3  /* Uno D11 -> IN4 */
};
#define ENABLE_PORT PORTD
#define ENABLE_DDR DDRD
enum {
    LEFT_ENABLE_PIN = PD5,    /* Uno D5 -> ENA, PWM output OC0B */
    RIGHT_ENABLE_PIN = PD6    /* Uno D6 -> ENB, PWM output OC0A */
};
#define LEFT_DUTY OCR0B
#define RIGHT_DUTY OCR0A
#define LEFT_PWM_OUTPUT _BV(COM0B1)
#define RIGHT_PWM_OUTPUT _BV(COM0A1)

/* ---- Speeds: PWM duty out of 255. Turning in place at a lower speed keeps
 * the camera's target from swinging past the middle between two frames. ---- */
enum {
    DRIVE_DUTY = 200,
    TURN_DUTY = 160
};

/* ---- Timings ---- */
/* Longer than a few camera frames, shorter than the car takes to hit something. */
#define SILENCE_STOP_MS 300
/* The main loop takes microseconds; a loop stuck for this long is a hang, and
 * the hardware watchdog resets the board. */
#define WATCHDOG_TIMEOUT WDTO_120MS

/* Timer1 counts F_CPU / 1024 ticks a second and flags when the silence is over. */
#define SILENCE_PRESCALER 1024UL
#define SILENCE_TICKS (F_CPU / SILENCE_PRESCALER * SILENCE_STOP_MS / 1000)
_Static_assert(SILENCE_TICKS >= 1 && SILENCE_TICKS <= 65536, "SILENCE_STOP_MS does not fit Timer1");

#define DIRECTION_PINS \
    (_BV(LEFT_FORWARD_PIN) | _BV(LEFT_BACKWARD_PIN) | _BV(RIGHT_FORWARD_PIN) | _BV(RIGHT_BACKWARD_PIN))
#define ENABLE_PINS (_BV(LEFT_ENABLE_PIN) | _BV(RIGHT_ENABLE_PIN))

/* -1 backward, 0 off, 1 forward, for one motor's pair of direction pins. */
static uint8_t direction_bits(int8_t direction, uint8_t forward_pin, uint8_t backward_pin)
{
    if (direction > 0) return _BV(forward_pin);
    if (direction < 0) return _BV(backward_pin);
    return 0;
}

/* Fast PWM still gives a one-tick pulse at duty 0, so a motor at rest has its
 * enable pin taken off the timer, where the port holds it low. */
static void set_duty(volatile uint8_t *compare, uint8_t pwm_output, uint8_t duty)
{
    *compare = duty;
    if (duty)
        TCCR0A |= pwm_output;
    else
        TCCR0A &= ~pwm_output;
}

static void set_motors(int8_t left, int8_t right, uint8_t duty)
{
    set_duty(&LEFT_DUTY, LEFT_PWM_OUTPUT, left ? duty : 0);
    set_duty(&RIGHT_DUTY, RIGHT_PWM_OUTPUT, right ? duty : 0);
    DIRECTION_PORT = (DIRECTION_PORT & ~DIRECTION_PINS) | direction_bits(left, LEFT_FORWARD_PIN, LEFT_BACKWARD_PIN) |
                     direction_bits(right, RIGHT_FORWARD_PIN, RIGHT_BACKWARD_PIN);
}

static void drive(enum command command)
{
    switch (command) {
    case COMMAND_FORWARD: set_motors(1, 1, DRIVE_DUTY); break;
    case COMMAND_BACKWARD: set_motors(-1, -1, DRIVE_DUTY); break;
    case COMMAND_LEFT: set_motors(-1, 1, TURN_DUTY); break;
    case COMMAND_RIGHT: set_motors(1, -1, TURN_DUTY); break;
    default: set_motors(0, 0, 0); break;
    }
}

/* Every motor pin low before it becomes an output; Timer0 in fast PWM mode,
 * clock / 64: 976 Hz on the enable pins. */
static void motors_init(void)
{
    TCCR0A = _BV(WGM01) | _BV(WGM00);
    TCCR0B = _BV(CS01) | _BV(CS00);
    drive(COMMAND_STOP);
    ENABLE_PORT &= ~ENABLE_PINS;
    DIRECTION_DDR |= DIRECTION_PINS;
    ENABLE_DDR |= ENABLE_PINS;
}

/* The newest whole word's command, left by the serial interrupt for the loop. */
static volatile enum command received = COMMAND_NONE;
static struct word_parser parser;

ISR(USART_RX_vect)
{
    const uint8_t status = UCSR0A;
    const uint8_t byte = UDR0;
    /* A byte with a framing error, or one after a lost byte, breaks the word. */
    if (status & (_BV(FE0) | _BV(DOR0))) {
        word_parser_reset(&parser);
        return;
    }
    const enum command command = word_parser_feed(&parser, byte);
    if (command != COMMAND_NONE) received = command;
}

/* Only wakes the loop, so the watchdog is reset and the silence checked every millisecond. */
EMPTY_INTERRUPT(TIMER0_OVF_vect);

static enum command take_command(void)
{
    cli();
    const enum command command = received;
    received = COMMAND_NONE;
    sei();
    return command;
}

static void serial_init(void)
{
#include <util/setbaud.h>
    UBRR0H = UBRRH_VALUE;
    UBRR0L = UBRRL_VALUE;
#if USE_2X
    UCSR0A = _BV(U2X0);
#else
    UCSR0A = 0;
#endif
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8 data bits, no parity, 1 stop bit */
    UCSR0B = _BV(RXEN0) | _BV(RXCIE0);  /* receive only: the tracker never reads */
}

static void silence_timer_init(void)
{
    OCR1A = SILENCE_TICKS - 1;
    TCCR1B = _BV(WGM12) | _BV(CS12) | _BV(CS10); /* CTC mode, clock / 1024 */
}

static void silence_timer_restart(void)
{
    TCNT1 = 0;
    TIFR1 = _BV(OCF1A); /* writing 1 clears the flag */
}

static uint8_t silence_is_over(void) { return TIFR1 & _BV(OCF1A); }

/* Sleeps unless a word came in since take_command(); sei right before sleep
 * lets no interrupt slip in between. */
static void sleep_until_interrupt(void)
{
    cli();
    if (received == COMMAND_NONE) {
        sleep_enable();
        sei();
        sleep_cpu();
        sleep_disable();
    }
    sei();
}

int main(void)
{
    motors_init();
    wdt_enable(WATCHDOG_TIMEOUT);
    serial_init();
    silence_timer_init();
    TIMSK0 = _BV(TOIE0);
    set_sleep_mode(SLEEP_MODE_IDLE); /* timers and UART keep running */
    sei();

    for (;;) {
        wdt_reset();
        const enum command command = take_command();
        if (command != COMMAND_NONE) {
            drive(command);
            silence_timer_restart();
        } else if (silence_is_over()) {
            drive(COMMAND_STOP);
        }
        sleep_until_interrupt();
    }
}
