#include "requests.h"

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
};

/* A frame whose next byte has not come for this long is given up, so that the board takes the
 * next whole one: half a second, far beyond a USB bus's hiccup. */
static const uint32_t quietTicks = 500000ul * ticksPerMicrosecond;

static uint16_t bodyLength;
/* How many bytes of an incomplete frame were in at the last look, and when that changed. */
static uint16_t seenAvailable;
static uint32_t seenAt;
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
    uint8_t repeats; /* only the last byte sent is in the body, the others are the last frame's */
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
    frame->repeats = (flags & frameRepeats) != 0;
    frame->sentAt = offset;
    offset += frame->repeats ? 1 : frame->sent;
    if (frame->sent == 0 || frame->sent > 4 || offset > bodyLength) return 0;
    return offset;
}

/* The bytes every frame answers, or 0 for a body that does not hold whole frames. */
static uint16_t exchange_answer_bytes(void) {
    uint16_t answered = 0;
    uint8_t lastSent = 0;
    struct ExchangeFrame frame;
    for (uint16_t offset = 1; offset < bodyLength;) {
        offset = exchange_frame(offset, &frame);
        if (offset == 0 || (frame.repeats && frame.sent != lastSent)) return 0;
        lastSent = frame.sent;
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
    /* The bytes sent, then a 0 that shifts the first answered in: both go out back to back. */
    uint8_t bytes[5] = {0, 0, 0, 0, 0};
    for (uint16_t offset = 1; offset < bodyLength;) {
        offset = exchange_frame(offset, &frame);
        if (frame.repeats) {
            bytes[frame.sent - 1] = body(frame.sentAt);
        } else {
            for (uint8_t index = 0; index < frame.sent; ++index)
                bytes[index] = body(frame.sentAt + index);
            bytes[frame.sent] = 0;
        }
        const uint8_t first = lines_shift_bytes(bytes, frame.sent + (frame.answered > 0 ? 1 : 0));
        if (frame.answered > 0) answer_byte(first);
        for (uint16_t index = 1; index < frame.answered; ++index) answer_byte(lines_shift(0));
        if (frame.waitUs > 0) clock_wait_us(frame.waitUs);
    }
    answer_end();
}

/* A write block's header: the frames' lengths, its flags, how a derived read frame differs from
 * the write frame, the waits; its items follow. */
enum { blockItemsAt = 13 };
struct BlockShape {
    uint8_t writeBytes;
    uint8_t readBytes;
    uint8_t pollAfterEveryByte;
    uint8_t readXor;
    uint32_t writeTicks;
    uint32_t windowTicks;
};

/* One item, taken out of the ring: its frames and the value its read must answer. */
struct Item {
    uint8_t writes;
    uint8_t write[4];
    uint8_t read[4]; /* the bytes sent, then the 0 bits that shift the answer in */
    uint8_t expected;
};

static uint8_t item_bytes(uint8_t flags, const struct BlockShape* shape) {
    uint8_t bytes = 1;
    if (flags & itemWrites) bytes += shape->writeBytes;
    if (!(flags & itemReadDerived)) bytes += shape->readBytes;
    if (!(flags & itemExpectsWritten)) bytes += 1;
    return bytes;
}

/* The items of a block: how many the body holds, or 0 where it holds no whole ones (or an item
 * derives from a write frame it does not have). */
static uint16_t block_items(const struct BlockShape* shape) {
    uint16_t items = 0;
    for (uint16_t offset = blockItemsAt; offset < bodyLength; ++items) {
        const uint8_t flags = body(offset);
        if ((flags & (itemReadDerived | itemExpectsWritten)) && !(flags & itemWrites)) return 0;
        offset += item_bytes(flags, shape);
        if (offset > bodyLength) return 0;
    }
    return items <= maximumBlockItems ? items : 0;
}

/* The item at offset; returns the offset after it. */
static uint16_t item_at(uint16_t offset, const struct BlockShape* shape, struct Item* item) {
    const uint8_t flags = body(offset++);
    item->writes = flags & itemWrites;
    if (item->writes)
        for (uint8_t index = 0; index < shape->writeBytes; ++index)
            item->write[index] = body(offset++);
    item->read[shape->readBytes] = 0;
    if (flags & itemReadDerived) {
        for (uint8_t index = 0; index < shape->readBytes; ++index)
            item->read[index] = item->write[index];
        item->read[0] ^= shape->readXor;
    } else {
        for (uint8_t index = 0; index < shape->readBytes; ++index)
            item->read[index] = body(offset++);
    }
    item->expected =
        flags & itemExpectsWritten ? item->write[shape->writeBytes - 1] : body(offset++);
    return offset;
}

static uint8_t read_once(const struct Item* item, uint8_t readBytes) {
    return lines_shift_bytes(item->read, readBytes + 1) == item->expected;
}

/* The item's read frame again and again until it answers its value; only a read sent after
 * the window has passed may fail it, so a board held up between two reads still reads once
 * more. */
static uint8_t poll(const struct Item* item, const struct BlockShape* shape) {
    const uint32_t start = clock_ticks();
    uint8_t windowPassed = 0;
    for (;;) {
        const uint8_t sentAfterWindow = windowPassed;
        if (read_once(item, shape->readBytes)) return 1;
        if (sentAfterWindow) return 0;
        windowPassed = clock_passed(start, shape->windowTicks);
    }
}

/* Whether the last write block had an item that failed: a request going on with it is not
 * carried out. */
static uint8_t blockFailed;

/* Where each item stands in the body, and which did not answer at once (polled later). */
static uint16_t itemAt[maximumBlockItems];
static uint8_t pending[maximumBlockItems / 8];

/* Each item's write frame, its wait and its read; the next item is taken out of the ring while
 * the write cycle runs. */
static uint16_t write_items(uint16_t items, const struct BlockShape* shape) {
    struct Item current;
    struct Item next;
    uint16_t offset = blockItemsAt;
    itemAt[0] = offset;
    offset = item_at(offset, shape, &current);
    for (uint16_t item = 0; item < items; ++item) {
        if (current.writes) lines_shift_bytes(current.write, shape->writeBytes);
        const uint32_t writeEnded = clock_ticks();
        if (item + 1u < items) {
            itemAt[item + 1] = offset;
            offset = item_at(offset, shape, &next);
        }
        if (current.writes) clock_wait_until(writeEnded, shape->writeTicks);
        if (!read_once(&current, shape->readBytes)) {
            if (shape->pollAfterEveryByte)
                pending[item / 8] |= (uint8_t)(1u << (item % 8));
            else if (!poll(&current, shape))
                return item;
        }
        current = next;
    }
    return items;
}

static uint16_t poll_pending(uint16_t items, const struct BlockShape* shape) {
    struct Item item;
    for (uint16_t index = 0; index < items; ++index) {
        if (!(pending[index / 8] >> (index % 8) & 1)) continue;
        item_at(itemAt[index], shape, &item);
        if (!poll(&item, shape)) return index;
    }
    return items;
}

static void write_block(void) {
    struct BlockShape shape = {0, 0, 0, 0, 0, 0};
    uint16_t items = 0;
    uint8_t goesOn = 0;
    if (bodyLength > blockItemsAt) {
        shape.writeBytes = body(1);
        shape.readBytes = body(2);
        shape.pollAfterEveryByte = (body(3) & pollAfterEveryByte) != 0;
        goesOn = (body(3) & blockGoesOn) != 0;
        shape.readXor = body(4);
        shape.writeTicks = body32(5) * ticksPerMicrosecond;
        shape.windowTicks = body32(9) * ticksPerMicrosecond;
        items = block_items(&shape);
    }
    if (shape.writeBytes < 1 || shape.writeBytes > 4 || shape.readBytes < 1 ||
        shape.readBytes > 3 || items == 0) {
        answer_status(statusBadArguments);
        return;
    }
    if (!lines_programming()) {
        answer_status(statusNotProgramming);
        return;
    }
    uint16_t verified = 0;
    if (!(goesOn && blockFailed)) {
        for (uint8_t index = 0; index < sizeof pending; ++index) pending[index] = 0;
        verified = write_items(items, &shape);
        if (verified == items && shape.pollAfterEveryByte) verified = poll_pending(items, &shape);
    }
    blockFailed = verified < items;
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
    return line_check(1, headerBytes - 1 + bodyLength) == line_peek(headerBytes + bodyLength);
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
    /* In the middle of a run a framing error is noise, which the check refuses; before it, the
     * host at the other rate. */
    line_follow_rate(!lines_programming());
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
    if (available != seenAvailable) {
        seenAvailable = available;
        seenAt = clock_ticks();
    } else if (clock_passed(seenAt, quietTicks)) {
        line_drop(available);
        seenAvailable = 0;
        answer_status(statusIncomplete);
    }
}
