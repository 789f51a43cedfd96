/*
 * Formats rows of UTF-16 cells as tab-separated or JSON lines and writes gathered text to a stdio
 * stream. appendRow() encodes each cell afresh, while RowWriter gives the same lines but keeps the
 * last folder and status in encoded form. Both only append to a string; OutputBuffer::flush() is
 * what writes and notes a failure.
 */
#include "cli/output.h"

#include <cstring>

#include "platform/file_name_encoding.h"

namespace quill::cli {
namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void appendBytes(std::string& out, std::u16string_view text) {
    if (platform::appendFileName(out, text)) return;
    std::u16string mended(text);
    // A whole pair is stepped over so that its low half is not taken for a lone one: D83D DE00
    // stays, while D83D before a letter becomes FFFD. A lone DC80 to DCFF is kept.
    for (size_t i = 0; i < mended.size(); ++i) {
        const char16_t c = mended[i];
        if (isHigh(c) && i + 1 < mended.size() && isLow(mended[i + 1])) {
            ++i;
        } else if ((isHigh(c) || isLow(c)) && !(c >= 0xDC80 && c <= 0xDCFF)) {
            mended[i] = u'\uFFFD';
        }
    }
    platform::appendFileName(out, mended);
}

#ifndef _WIN32
bool writeText(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}
#endif

void OutputBuffer::flush() {
    // A failure sticks: later text is dropped unwritten, yet still cleared so that it cannot pile
    // up.
    if (!m_text.empty() && !m_failed && !writeText(m_stream, m_text)) m_failed = true;
    m_text.clear();
    if (!m_failed && std::fflush(m_stream) != 0) m_failed = true;
}

void appendRow(std::string& out, const RowCells& row, bool json) {
    if (json) {
        out.append("{\"original\":");
        appendJsonString(out, row.original);
        out.append(",\"new\":");
        appendJsonString(out, row.newName);
        out.append(",\"status\":");
        appendJsonString(out, row.status);
        out.append(",\"folder\":");
        appendJsonString(out, row.folder);
        out.append("}\n");
    } else {
        appendBytes(out, row.original);
        out.push_back('\t');
        appendBytes(out, row.newName);
        out.push_back('\t');
        appendBytes(out, row.status);
        out.push_back('\t');
        appendBytes(out, row.folder);
        out.push_back('\n');
    }
}

void RowWriter::append(std::string& out, const RowCells& row) {
    if (m_json) {
        appendRow(out, row, true);
        return;
    }
    // memcmp: char_traits<char16_t> compares unit by unit.
    if (row.folder.size() != m_folder.size() ||
        std::memcmp(row.folder.data(), m_folder.data(), row.folder.size() * sizeof(char16_t)) != 0) {
        // A copy is kept because the cell is only a view and may be gone by the next row. Text and
        // bytes both start empty, so a first row with an empty folder rightly matches.
        m_folder.assign(row.folder);
        m_folderBytes.clear();
        appendBytes(m_folderBytes, row.folder);
    }
    // The last status text's bytes serve while the rows repeat it, as most rows do.
    if (row.status != m_status) {
        m_status.assign(row.status);
        m_statusBytes.clear();
        appendBytes(m_statusBytes, row.status);
    }
    appendBytes(out, row.original);
    out.push_back('\t');
    appendBytes(out, row.newName);
    out.push_back('\t');
    out.append(m_statusBytes);
    out.push_back('\t');
    out.append(m_folderBytes);
    out.push_back('\n');
}

}  // namespace quill::cli
