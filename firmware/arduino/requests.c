#include "requests.h"

#include <util/crc16.h>

#include "board_clock.h"
#include "firmware_protocol.h"
#include "serial_line.h"
#include "target_lines.h"

enum {
    firmwareMajor = 1,
    firmwareMinor = 0,
    /* Start byte and the two length bytes before the body, the check after it. */
    headerBytes = 3,
    checkBytes = 1,
    /* A frame whose next byte has not come for this long is given up: 50 ms. */
    quietTicks = 50000u * ticksPerMicrosecond,
};

static uint16_t bodyLength;
static uint32_t settleUs = 10000;

static uint8_t body(uint16_t offset) {
    return line_peek(headerBytes + offset);
}

static uint16_t body16(uint16_t offset) {
    return (uint16_t)(body(offset) | (uint16_t)body(offset + 1) << 8);
}

static uint32_t body32(uint16_t offset) {
    return (uint32_t)body16(offset) | (uint32_t)body16(offset + 2) << 16;
}

static void answer_status(uint8_t status) {
    answer_begin(1);
    answer_byte(status);
    answer_end();
}

static void answer_number(uint32_t value, uint8_t bytes) {
    for (uint8_t index = 0; index < bytes; ++index) answer_byte((uint8_t)(value >> (8 * index)));
}

static void version(void) {
    answer_begin(6);
    answer_byte(statusOk);
    answer_byte(protocolVersion);
    answer_byte(firmwareMajor);
    answer_byte(firmwareMinor);
    answer_number(largestRequestBody, 2);
    answer_end();
}

static void set_target(void) {
    if (bodyLength != 10) {
        answer_status(statusBadArguments);
        return;
    }
    uint32_t givenNs = 0;
    lines_set_reset_level(body(1));
    const uint8_t mode = lines_choose_sck(body32(2), &givenNs);
    settleUs = body32(6);
    answer_begin(6);
    answer_byte(statusOk);
    answer_byte(mode);
    answer_number(givenNs, 4);
    answer_end();
}

static void enter_programming(void) {
    lines_enter_programming(settleUs);
    answer_status(statusOk);
}

static void release(void) {
    lines_release();
    answer_status(statusOk);
}

/* One frame of an exchange: where it starts in the body, what it holds. */
struct ExchangeFrame {
    uint8_t sent;
    uint16_t answered;
    uint32_t waitUs;
    uint16_t sentAt;
};

/* Reads the frame at offset; returns the offset after it, or 0 where the body ends inside it. */
static uint16_t exchange_frame(uint16_t offset, struct ExchangeFrame* frame) {
    const uint8_t flags = body(offset++);
    frame->sent = flags & frameSentBytes;
    frame->answered = flags & frameAnswersByte ? 1 : 0;
    frame->waitUs = 0;
    if (flags & frameAnswersLong) {
        if (offset + 2u > bodyLength) return 0;
        frame->answered += body16(offset);
        offset += 2;
    }
    if (flags & frameWaits) {
        if (offset + 4u > bodyLength) return 0;
        frame->waitUs = body32(offset);
        offset += 4;
    }
    frame->sentAt = offset;
    offset += frame->sent;
    if (frame->sent == 0 || frame->sent > 4 || offset > bodyLength) return 0;
    return offset;
}

/* The bytes every frame answers, or 0 for a body that does not hold whole frames. */
static uint16_t exchange_answer_bytes(void) {
    uint16_t answered = 0;
    struct ExchangeFrame frame;
    for (uint16_t offset = 1; offset < bodyLength;) {
        offset = exchange_frame(offset, &frame);
        if (offset == 0) return 0;
        answered += frame.answered;
        if (answered >= largestAnswerBody) return 0;
    }
    return answered + 1;
}

static void exchange(void) {
    const uint16_t answerLength = exchange_answer_bytes();
    if (answerLength == 0) {
        answer_status(statusBadArguments);
        return;
    }
    if (!lines_programming()) {
        answer_status(statusNotProgramming);
        return;
    }
    answer_begin(answerLength);
    answer_byte(statusOk);
    struct ExchangeFrame frame;
    for (uint16_t offset = 1; offset < bodyLength;) {
        offset = exchange_frame(offset, &frame);
        for (uint8_t index = 0; index < frame.sent; ++index) lines_shift(body(frame.sentAt + index));
        for (uint16_t index = 0; index < frame.answered; ++index) answer_byte(lines_shift(0));
        if (frame.waitUs > 0) clock_wait_us(frame.waitUs);
    }
    answer_end();
}

/* The items of a block: how many the body holds, or 0 where it holds no whole ones. */
static uint16_t block_items(uint8_t frameLength) {
    uint16_t items = 0;
    for (uint16_t offset = 10; offset < bodyLength; ++items) {
        const uint8_t flags = body(offset);
        offset += 1 + (flags & itemWrites ? frameLength : 0) + frameLength;
        if (offset > bodyLength) return 0;
    }
    return items;
}

/* The read frame at offset, again and again, until it answers the value or the window has
 * passed since the first. */
static uint8_t read_back(uint16_t offset, uint8_t frameLength, uint32_t windowTicks) {
    const uint8_t value = body(offset + frameLength - 1);
    const uint32_t start = clock_ticks();
    for (;;) {
        for (uint8_t index = 0; index + 1u < frameLength; ++index) lines_shift(body(offset + index));
        if (lines_shift(0) == value) return 1;
        if (clock_passed(start, windowTicks)) return 0;
    }
}

static void write_block(void) {
    const uint8_t frameLength = bodyLength > 1 ? body(1) : 0;
    const uint16_t items = block_items(frameLength);
    if ((frameLength != 3 && frameLength != 4) || items == 0) {
        answer_status(statusBadArguments);
        return;
    }
    if (!lines_programming()) {
        answer_status(statusNotProgramming);
        return;
    }
    const uint32_t writeTicks = body32(2) * ticksPerMicrosecond;
    const uint32_t windowTicks = body32(6) * ticksPerMicrosecond;
    uint16_t verified = 0;
    for (uint16_t offset = 10; verified < items; ++verified) {
        const uint8_t writes = body(offset++) & itemWrites;
        if (writes) {
            for (uint8_t index = 0; index < frameLength; ++index) lines_shift(body(offset + index));
            clock_wait_until(clock_ticks(), writeTicks);
            offset += frameLength;
        }
        if (!read_back(offset, frameLength, windowTicks)) break;
        offset += frameLength;
    }
    answer_begin(3);
    answer_byte(statusOk);
    answer_number(verified, 2);
    answer_end();
}

static void carry_out(void) {
    switch (body(0)) {
        case commandVersion: version(); break;
        case commandSetTarget: set_target(); break;
        case commandEnterProgramming: enter_programming(); break;
        case commandExchange: exchange(); break;
        case commandWriteBlock: write_block(); break;
        case commandRelease: release(); break;
        default: answer_status(statusUnknownCommand); break;
    }
}

static uint8_t check_matches(void) {
    uint8_t check = 0;
    for (uint16_t offset = 1; offset < headerBytes + bodyLength; ++offset)
        check = _crc8_ccitt_update(check, line_peek(offset));
    return check == line_peek(headerBytes + bodyLength);
}

/* Bytes before a start byte are no frame's (a host that gave up on one): they are skipped. */
static uint8_t at_start(void) {
    while (line_available() > 0 && line_peek(0) != requestStart) line_drop(1);
    return line_available() > 0;
}

void requests_serve(void) {
    if (line_overran()) {
        line_drop(line_available());
        answer_status(statusOverrun);
        return;
    }
    line_follow_rate();
    if (!at_start()) return;
    const uint16_t available = line_available();
    if (available >= headerBytes) {
        bodyLength = (uint16_t)(line_peek(1) | (uint16_t)line_peek(2) << 8);
        if (bodyLength == 0 || bodyLength > largestRequestBody) {
            line_drop(1);
            answer_status(statusBadLength);
            return;
        }
        if (available >= headerBytes + bodyLength + checkBytes) {
            if (check_matches())
                carry_out();
            else
                answer_status(statusBadCheck);
            line_drop(headerBytes + bodyLength + checkBytes);
            return;
        }
    }
    if (clock_passed(line_last_byte_ticks(), quietTicks)) {
        line_drop(available);
        answer_status(statusIncomplete);
    }
}
