#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "actions/json_text.h"

namespace quill::cli {

// Appends a name as the bytes it stands for: the lossless decoding reversed, so undecodable bytes
// come out as they were on disk. A unit no byte string decodes to (a surrogate half that a
// replacement cut from its pair) is written as U+FFFD, the one case where output cannot be exact.
void appendBytes(std::string& out, std::u16string_view text);

using quill::appendJsonString;

// Writes UTF-8 text to `stream`; false when the write failed. On Windows a console window gets it as
// characters, not bytes.
bool writeText(std::FILE* stream, std::string_view text);

// Collects output and writes it in large blocks; remembers whether any write failed.
class OutputBuffer {
public:
    explicit OutputBuffer(std::FILE* stream) : m_stream(stream) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer() { flush(); }

    std::string& text() { return m_text; }

    // Writes once enough has gathered.
    void maybeFlush() {
        if (m_text.size() >= kBlock) flush();
    }
    void flush();
    bool failed() const { return m_failed; }

private:
    static constexpr size_t kBlock = 1 << 16;
    std::FILE* m_stream;
    std::string m_text;
    bool m_failed = false;
};

struct RowCells {
    std::u16string_view original;
    std::u16string_view newName;
    std::u16string_view status;
    std::u16string_view folder;
};

// original<TAB>new<TAB>status<TAB>folder, or one JSON object; a line each.
void appendRow(std::string& out, const RowCells& row, bool json);

// appendRow() for a run of rows: rows of one folder follow each other, and its cell is encoded once;
// so is a status text while the rows repeat it.
class RowWriter {
public:
    explicit RowWriter(bool json) : m_json(json) {}
    void append(std::string& out, const RowCells& row);

private:
    bool m_json;
    std::u16string m_folder;
    std::string m_folderBytes;
    std::u16string m_status;
    std::string m_statusBytes;
};

}  // namespace quill::cli
