#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quill::cli {

// A one-line bar on standard error, redrawn in place only when its text would change, so updating
// it after every row costs next to nothing. Shown only when enabled; cleared by finish().
class ProgressBar {
public:
    ProgressBar(size_t total, bool enabled) : m_total(total), m_enabled(enabled && total > 0) {}
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar() { finish(); }

    void update(size_t done);
    void finish();

    // Worth showing: standard error is a terminal and there are more than a few hundred rows.
    static bool wanted(size_t rows);

private:
    static constexpr size_t kWidth = 40;
    static constexpr size_t kMinimumRows = 500;

    size_t m_total;
    bool m_enabled;
    bool m_drawn = false;
    size_t m_lastPermille = SIZE_MAX;
    std::string m_line;
};

}  // namespace quill::cli
