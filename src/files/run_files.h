#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// One file that a run reads or writes, as the command line or a setting names it.
struct RunFile {
    std::string shown{};           // how a refusal names it, code page 437: "--log=chips.csv"
    std::filesystem::path path{};  // where the run opens it, links not yet followed
    // Checked as an output here; an output that checks itself as it opens, before anything
    // else does (the parameter file, the simulated memory), is only compared with the others.
    bool output = false;
    bool replaced = false;    // written anew beside itself and renamed over it
    bool shared = false;      // read and written in turns (a log, a counter)
    std::string begins{};     // what an existing file that is not empty begins with; "" any
    std::string otherwise{};  // what a file that begins otherwise is, after "ist": "kein Trace"
};

// Looks at every file of a run before any of them opens, and raises a Refusal (German, the
// files by name) for
// - two that are one file: the same file by device and inode (links, hard links, another
//   spelling of its directory), or the same path for files not yet made;
// - an output that can never be written: no regular file (a directory, a device such as
//   /dev/full, a FIFO), no write permission, a directory that is missing or can't be written,
//   a name too long for its temporary file beside it;
// - an existing file that does not begin as a file of its kind: it is left as it is.
// Nothing is opened for writing, and nothing that could wait (a FIFO) is opened at all.
void refuseUnusableRunFiles(const std::vector<RunFile>& files);

}  // namespace pelorin
