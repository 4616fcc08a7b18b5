/* The protocol between pelorin and its own Arduino firmware (firmware/arduino/), written once
 * for both: the firmware includes this file as C, the host link as C++.
 *
 * Every message, either way, is a frame:
 *     start, body length (2 bytes, low first), body, check
 * The start byte tells the direction; the check is the CRC-8 (polynomial 07h, start 00h, as
 * avr-libc's _crc8_ccitt_update) of the length bytes and the body. A request's body is its
 * command and the command's bytes; an answer's body is a status and what the command returns.
 * The board answers every request, in order, with one frame; one whose check fails is answered
 * statusBadCheck and not carried out. Numbers of two and four bytes go low byte first.
 *
 *   commandVersion        (protocolVersion)     -> protocol version, firmware major, minor,
 *                                                  largest request body (2 bytes)
 *   commandSetTarget      RST active level (1 high, 0 low), SCK phase in ns (4), settle time
 *                         after RST in us (4)  -> SCK mode (sckHardware, sckSoftware), the
 *                                                  phase it gives in ns (4)
 *   commandEnterProgramming                     -> nothing; RST pulsed, left active, settled
 *   commandExchange       frames, each: a flag byte (frameSentBytes: bytes sent, 1 to 4;
 *                         frameAnswersByte: one byte shifted in after them; frameAnswersLong:
 *                         a 2-byte count of bytes shifted in follows the flags; frameWaits: a
 *                         4-byte wait in us after the frame follows; frameRepeats: the frame
 *                         sends the frame before's bytes but for its last, and only that one
 *                         follows), then the bytes sent
 *                                               -> every byte shifted in, in order
 *   commandWriteBlock     write frame length (1 to 4), read frame's bytes sent (1 to 3), flags
 *                         (BlockFlags: when to poll, the block going on), the XOR that makes a
 *                         derived read frame's first byte, wait after each write in us (4),
 *                         window in us (4), then up to maximumBlockItems items, each: a flag
 *                         byte (ItemFlags), the write frame where it writes, the read frame's
 *                         bytes sent unless derived, the value it must answer unless written
 *                                               -> how many items verified from the first (2):
 *                         each item's write frame, the wait, its read frame; an item that does
 *                         not answer its value is read again until it does, or until a read
 *                         sent after the window (from its polling's start) has passed does not
 *                         either: before the next item's write, or once every item has been
 *                         written and read once. The first item that does not verify ends the
 *                         block; the items after it stay as they are.
 *   commandRelease                              -> nothing; every target line let go (inputs)
 */
#ifndef PELORIN_FIRMWARE_PROTOCOL_H
#define PELORIN_FIRMWARE_PROTOCOL_H

#ifdef __cplusplus
namespace pelorin::firmware {
#endif

enum FrameStart { requestStart = 0xA5, answerStart = 0x5A };

/* The version this file describes; a board that answers another one is refused. */
enum { protocolVersion = 1 };

/* The firmware's fixed rate, exact from 16 MHz with U2X (UBRR 1), and the rate it falls back
 * to for a USB bridge that cannot carry it. */
enum { fastBaudRate = 1000000, fallbackBaudRate = 115200 };

/* A request's body is at most this long; the board keeps requestWindow bytes of requests that
 * it has not answered yet, so a host may send ahead as far as that. */
enum { largestRequestBody = 480, requestWindow = 1000 };
/* An answer's body (the status and what follows) is at most this long; a write block has at
 * most maximumBlockItems items. */
enum { largestAnswerBody = 520, maximumBlockItems = 64 };

enum Command {
    commandVersion = 0x01,
    commandSetTarget = 0x02,
    commandEnterProgramming = 0x03,
    commandExchange = 0x04,
    commandWriteBlock = 0x05,
    commandRelease = 0x06,
};

enum Status {
    statusOk = 0x00,
    statusBadCheck = 0x01,  /* the check did not match the frame: nothing done */
    statusBadLength = 0x02, /* a length of 0 or above largestRequestBody */
    statusUnknownCommand = 0x03,
    statusBadArguments = 0x04,   /* the body does not hold what the command needs */
    statusNotProgramming = 0x05, /* frames outside programming mode */
    statusIncomplete = 0x06,     /* the line went quiet in the middle of a frame */
    statusOverrun = 0x07,        /* more came than the board keeps */
};

enum FrameFlags {
    frameSentBytes = 0x07,
    frameAnswersByte = 0x08,
    frameAnswersLong = 0x10,
    frameWaits = 0x20,
    frameRepeats = 0x40,
};

/* An item's flag byte: whether its write frame comes first; whether its read frame is not sent
 * but the write frame's first bytes, the first of them XORed with the header's value; whether
 * the value it must answer is not sent but the write frame's last byte. */
enum ItemFlags { itemWrites = 0x01, itemReadDerived = 0x02, itemExpectsWritten = 0x04 };

/* The write block's third byte: when to poll, and whether the request goes on with the block
 * of the request before it. A request that goes on after one whose item failed is not carried
 * out: it answers 0 items verified and writes nothing, so that a host may send a block's
 * requests ahead and still no byte after the first that failed is written. */
enum BlockFlags { pollAfterEveryByte = 0x01, blockGoesOn = 0x02 };

enum SckMode { sckHardware = 0, sckSoftware = 1 };

#ifdef __cplusplus
}  // namespace pelorin::firmware
#endif

#endif
