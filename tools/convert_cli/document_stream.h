// --documents: an input read in pieces as a sequence of JSON values or YAML documents, each handed
// on as soon as it is complete, so memory follows the largest document rather than the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input.h"

namespace lumatrove::cli {

// An input decoded from UTF-8 a piece at a time, with readInput's rules: a byte-order mark at the
// start skipped, bad sequences replaced with U+FFFD (as decoding the whole would), UTF-16 and
// UTF-32 refused.
class StreamInput {
public:
    StreamInput() = default;
    StreamInput(const StreamInput&) = delete;
    StreamInput& operator=(const StreamInput&) = delete;
    ~StreamInput();

    // "-" is standard input. False, with the reason, when the file cannot be opened.
    bool open(const std::string& name, std::string& error);
    // Appends the next piece's text; false, with the reason, when reading failed.
    bool readMore(std::u16string& text, std::string& error);
    bool atEnd() const noexcept { return atEnd_; }
    // A pipe or terminal: its documents are printed as they come, not a full piece at a time.
    bool live() const noexcept { return live_; }
    const InputNotes& notes() const noexcept { return notes_; }

private:
    int fd_ = -1;
    bool ownsFd_ = false;
    bool atEnd_ = false;
    bool started_ = false;
    bool live_ = false;
    // Undecoded bytes: the first held_ are the start of a sequence that the last piece cut.
    std::unique_ptr<char[]> buffer_;
    std::size_t held_ = 0;
    InputNotes notes_;
};

// One document of a stream: where its text lies in the buffer, and where it starts in the input.
struct StreamDocument {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t line = 1;    // of its first character, from 1
    std::size_t column = 1;  // likewise, in UTF-16 code units
    // Whether positions in a reading of it are shifted by its first line's column as well.
    bool shiftColumns = false;
};

// Finds documents in a buffer that grows at its end and is cut at its start. Each call of next
// continues where the last stopped.
class DocumentSplitter {
public:
    virtual ~DocumentSplitter() = default;
    // The next complete document, true; false when the buffer holds no complete one yet (at the end
    // of the input: none is left).
    virtual bool next(std::u16string_view text, bool atEnd, StreamDocument& document) = 0;
    // Where the text still needed starts: everything before it may be dropped.
    virtual std::size_t keepFrom() const noexcept = 0;
    // The first n units of the buffer were dropped.
    virtual void dropped(std::size_t n) noexcept = 0;
};

// JSON values one after another, separated by white space (JSON Lines is the common case). Only
// the structure is followed here; the engine's reader reads each value. A value that breaks the
// structure ends at the end of that line, and the search goes on from the next line that starts
// in its first column with anything but a closing bracket (the next line of JSON Lines, the next
// value of pretty-printed ones).
std::unique_ptr<DocumentSplitter> makeJsonSplitter();

// YAML documents separated by "---" and "..." lines; directives before a "---" belong to its
// document, and stretches of only comments and blank lines are no document.
std::unique_ptr<DocumentSplitter> makeYamlSplitter();

// A reader's message with its "line L, column C" positions moved from the document's own to the
// input's.
std::string inputPositions(std::string_view message, const StreamDocument& document);

}  // namespace lumatrove::cli
