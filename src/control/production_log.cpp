#include "control/production_log.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "util/cp437.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

constexpr const char* header = "time,serial,part,signature,file,crc32,result,seconds\r\n";

std::string twoDigits(long value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// A field with a comma, a quote or a line end goes in quotes, its quotes doubled.
std::string quotedField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char character : text)
        quoted += character == '"' ? "\"\"" : std::string(1, character);
    return quoted + "\"";
}

std::string csvField(const std::string& cp437Text) {
    return quotedField(cp437TextUtf8(cp437Text));
}

// A Linux path is in the bytes Linux names it by already.
std::string fileNameField(const std::string& name) {
    return isLinuxPath(name) ? quotedField(name) : csvField(name);
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

}  // namespace

std::string logHeader() {
    return header;
}

std::string isoLocalTime(const WallTime& time) {
    using namespace std::chrono;
    const auto local = sys_seconds(seconds(
        static_cast<long long>(std::floor(time.secondsSinceEpoch)) + time.utcOffsetSeconds));
    const auto day = floor<days>(local);
    const year_month_day date(day);
    const hh_mm_ss clock(local - day);
    const long offsetMinutes = std::labs(time.utcOffsetSeconds) / 60;
    return std::to_string(static_cast<int>(date.year())) + "-" +
           twoDigits(static_cast<unsigned>(date.month())) + "-" +
           twoDigits(static_cast<unsigned>(date.day())) + "T" + twoDigits(clock.hours().count()) +
           ":" + twoDigits(clock.minutes().count()) + ":" + twoDigits(clock.seconds().count()) +
           (time.utcOffsetSeconds < 0 ? "-" : "+") + twoDigits(offsetMinutes / 60) + ":" +
           twoDigits(offsetMinutes % 60);
}

std::string logLine(const ChipRecord& record) {
    const std::vector<std::string> fields{
        isoLocalTime(record.started),
        record.serialNumber ? std::to_string(*record.serialNumber) : "",
        csvField(record.part),
        record.signature,
        fileNameField(record.hexFileName),
        record.crc ? hexDigits(*record.crc, 8) : "",
        csvField(record.result),
        secondsText(record.seconds),
    };
    std::string line = fields.front();
    for (std::size_t index = 1; index < fields.size(); ++index) line += "," + fields[index];
    return line + "\r\n";
}

void appendToLog(FileSystem& files, const std::string& name, const ChipRecord& record) {
    const std::unique_ptr<SharedFile> log = files.openShared(name);
    // A line that a power failure cut short stays alone: the next begins on a line of its own.
    const std::string end = log->readEnd(1);
    const std::string before = end.empty() ? header : end == "\n" ? "" : "\r\n";
    log->append(before + logLine(record));
}

}  // namespace pelorin
