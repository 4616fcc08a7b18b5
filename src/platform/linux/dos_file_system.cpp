#include "platform/linux/dos_file_system.h"

#include <cstdio>
#include <fstream>

#include "control/numbered_error.h"

namespace pelorin {
namespace {

class StreamInput : public InputFile {
public:
    explicit StreamInput(std::ifstream stream) : stream_(std::move(stream)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        stream_.read(buffer, static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(stream_.gcount());
    }

private:
    std::ifstream stream_;
};

class BufferedOutput : public OutputFile {
public:
    explicit BufferedOutput(std::string name) : name_(std::move(name)) {}
    void write(std::string_view bytes) override { bytes_ += bytes; }
    void commit() override { std::ofstream(name_, std::ios::binary) << bytes_; }

private:
    std::string name_;
    std::string bytes_;
};

}  // namespace

std::unique_ptr<InputFile> DosFileSystem::openForReading(const std::string& name) {
    std::ifstream stream(name, std::ios::binary);
    if (!stream) throw NumberedError(53);
    return std::make_unique<StreamInput>(std::move(stream));
}

std::unique_ptr<OutputFile> DosFileSystem::createForWriting(const std::string& name) {
    return std::make_unique<BufferedOutput>(name);
}

void DosFileSystem::remove(const std::string& name) { std::remove(name.c_str()); }

}  // namespace pelorin
