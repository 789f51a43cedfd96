/*
 * Draws the bar with direct write() calls to standard error, so no stdio buffer delays it.
 * update() redraws only when the rounded-down thousandths change, and finish() wipes the line,
 * doing nothing if no bar is showing.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace quill::cli {
namespace {

void writeAll(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (n <= 0) return;  // a progress bar is not worth failing the run over
        at += static_cast<size_t>(n);
    }
}

}  // namespace

bool ProgressBar::wanted(size_t rows) { return rows > kMinimumRows && ::isatty(STDERR_FILENO) == 1; }

void ProgressBar::update(size_t done) {
    if (!m_enabled) return;
    // With 250 of 1000 rows done, this gives 250 and fills 10 of 40 cells. The cap keeps `kWidth -
    // filled` from wrapping around.
    const size_t permille = done >= m_total ? 1000 : done * 1000 / m_total;
    if (permille == m_lastPermille) return;
    m_lastPermille = permille;

    const size_t filled = permille * kWidth / 1000;
    m_line.assign("\r[");
    m_line.append(filled, '#');
    m_line.append(kWidth - filled, '.');
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "] %zu/%zu", done, m_total);
    m_line.append(numbers);
    writeAll(m_line);
    m_drawn = true;
}

void ProgressBar::finish() {
    if (!m_drawn) return;
    m_drawn = false;
    writeAll("\r\033[K");
}

}  // namespace quill::cli
