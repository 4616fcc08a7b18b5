#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "errors/numbered_error.h"
#include "platform/file_system.h"

namespace pelorin::testing {

// Files held in memory, by exact name. failOpen and failWrite make chosen names fail with an
// error number; a failed write leaves the stored file as it was. A shared file's turns are
// counted in turns (one program, so nobody waits for one).
class MemoryFiles : public FileSystem {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, ErrorNumber> failOpen;
    std::map<std::string, ErrorNumber> failWrite;
    std::map<std::string, ErrorNumber> failRemove;
    std::set<std::string> removed;
    std::map<std::string, int> turns;

    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        if (const auto failure = failOpen.find(name); failure != failOpen.end())
            throw NumberedError(failure->second);
        const auto found = files.find(name);
        if (found == files.end()) throw NumberedError(ErrorNumber::fileNotFound);
        return std::make_unique<Input>(found->second);
    }
    std::unique_ptr<OutputFile> createForWriting(const std::string& name) override {
        return std::make_unique<Output>(*this, name);
    }
    void remove(const std::string& name) override {
        if (const auto failure = failRemove.find(name); failure != failRemove.end())
            throw NumberedError(failure->second);
        if (files.erase(name) == 0) throw NumberedError(ErrorNumber::fileNotFound);
        removed.insert(name);
    }
    std::unique_ptr<SharedFile> openShared(const std::string& name) override {
        if (const auto failure = failOpen.find(name); failure != failOpen.end())
            throw NumberedError(failure->second);
        ++turns[name];
        files.try_emplace(name);
        return std::make_unique<Shared>(*this, name);
    }

private:
    class Input : public InputFile {
    public:
        explicit Input(std::string bytes) : bytes_(std::move(bytes)) {}
        std::size_t read(char* buffer, std::size_t size) override {
            const std::size_t count = std::min(size, bytes_.size() - position_);
            std::copy_n(bytes_.data() + position_, count, buffer);
            position_ += count;
            return count;
        }

    private:
        std::string bytes_;
        std::size_t position_ = 0;
    };

    class Output : public OutputFile {
    public:
        Output(MemoryFiles& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
        void write(std::string_view bytes) override {
            if (const auto failure = owner_.failWrite.find(name_);
                failure != owner_.failWrite.end())
                throw NumberedError(failure->second);
            bytes_ += bytes;
        }
        void commit() override { owner_.files[name_] = bytes_; }

    private:
        MemoryFiles& owner_;
        std::string name_;
        std::string bytes_;
    };

    class Shared : public SharedFile {
    public:
        Shared(MemoryFiles& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
        std::string read(std::size_t largest) override { return text().substr(0, largest); }
        std::string readEnd(std::size_t largest) override {
            return text().substr(text().size() - std::min(text().size(), largest));
        }
        void replace(std::string_view bytes) override {
            failIfAsked();
            text() = bytes;
        }
        void append(std::string_view bytes) override {
            failIfAsked();
            text() += bytes;
        }

    private:
        std::string& text() { return owner_.files[name_]; }
        void failIfAsked() {
            if (const auto failure = owner_.failWrite.find(name_);
                failure != owner_.failWrite.end())
                throw NumberedError(failure->second);
        }
        MemoryFiles& owner_;
        std::string name_;
    };
};

}  // namespace pelorin::testing
