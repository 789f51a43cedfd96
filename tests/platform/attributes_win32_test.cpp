/*
 * Checks reading and writing of file attributes on a real Windows file system, in a temporary
 * folder that the fixture holds for each test. A change goes through the whole word: it is read,
 * one bit is altered, and the result is written back and read again. Where a read through the
 * module would not be independent proof, the test asks the Windows API itself. Some checks are
 * skipped under Wine, so a full result needs real Windows.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/attributes.h"
#include "platform/file_name_encoding.h"
#include "tests/support/temp_folder.h"

namespace quill::platform {
namespace {

using quill::testing::TempFolder;

// Wine's ntdll exports wine_get_version and the one in Windows does not. The library is mapped
// into every process, so its handle needs neither loading nor freeing.
bool underWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

constexpr uint32_t kRO = kAttributeReadOnly, kH = kAttributeHidden, kS = kAttributeSystem, kA = kAttributeArchive,
                   kDir = kAttributeDirectory;

class WindowsAttributes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_t.valid()); }
    std::u16string path(const std::string& name) const { return decodeFileName(m_t.path(name)); }
    // What the system itself says, past the code under test.
    DWORD systemWord(const std::string& name) const {
        return ::GetFileAttributesW(quill::testing::nativePath(m_t.path(name)).c_str());
    }
    // Sets or clears one bit the way the attribute commands do: read, change, write back.
    void change(const std::string& name, uint32_t bit, bool on) const {
        // The write takes a full word, so the bits to keep must come from a fresh read: clearing
        // kH from kH | kS writes kS.
        const auto word = readAttributes(path(name));
        ASSERT_TRUE(word.has_value());
        ASSERT_TRUE(writeAttributes(path(name), on ? *word | bit : *word & ~bit));
    }

    TempFolder m_t;
};

TEST_F(WindowsAttributes, EachBitSetAndClearedKeepsTheOthers) {
    m_t.write("f", "x");
    m_t.makeFolder("d");
    const struct {
        const char* name;
        uint32_t bit, other;
    } cases[] = {
        {"f", kH, kS}, {"f", kS, kRO}, {"f", kRO, kH}, {"d", kH, kS}, {"d", kS, kH},
    };
    // For {"f", kH, kS} the word goes start, start | kH, start | kH | kS, start | kS, start. The
    // last two checks hold only if start has neither bit, so a bit that a new file may already
    // carry, such as archive, does not fit in this table.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bit));
        const uint32_t start = readAttributes(path(c.name)).value_or(~0u);
        change(c.name, c.bit, true);
        EXPECT_EQ(readAttributes(path(c.name)), start | c.bit);
        change(c.name, c.other, true);
        EXPECT_EQ(readAttributes(path(c.name)), start | c.bit | c.other);
        change(c.name, c.bit, false);
        EXPECT_EQ(readAttributes(path(c.name)), start | c.other);
        change(c.name, c.other, false);
        EXPECT_EQ(readAttributes(path(c.name)), start);
    }
    EXPECT_EQ(*readAttributes(path("d")) & kDir, kDir);
    EXPECT_EQ(*readAttributes(path("f")) & kDir, 0u);
    EXPECT_EQ(m_t.read("f"), "x");
}

TEST_F(WindowsAttributes, ReadOnlyFolder) {
    if (underWine()) GTEST_SKIP() << "Wine ignores read-only on folders";
    m_t.makeFolder("d");
    change("d", kRO, true);
    EXPECT_EQ(readAttributes(path("d")), kDir | kRO);
    change("d", kRO, false);
    EXPECT_EQ(readAttributes(path("d")), kDir);
}

TEST_F(WindowsAttributes, NoWordHoldsTheNormalMarker) {
    m_t.write("f", "x");
    ASSERT_TRUE(writeAttributes(path("f"), 0));
    // Windows reports FILE_ATTRIBUTE_NORMAL when a file has no other attribute, so the marker
    // could show up after writing 0.
    EXPECT_EQ(*readAttributes(path("f")) & FILE_ATTRIBUTE_NORMAL, 0u);
    // A failed query gives INVALID_FILE_ATTRIBUTES, with all bits set, and so fails this check
    // too.
    EXPECT_EQ(systemWord("f") & (kRO | kH | kS), 0u);
    ASSERT_TRUE(writeAttributes(path("f"), kDir));  // the directory bit is never written
    EXPECT_EQ(*readAttributes(path("f")) & kDir, 0u);
}

TEST_F(WindowsAttributes, BitsBeyondTheFourAreKept) {
    m_t.write("f", "x");
    if (underWine()) GTEST_SKIP() << "Wine keeps only read-only, hidden and system";
    ASSERT_TRUE(::SetFileAttributesW(quill::testing::nativePath(m_t.path("f")).c_str(), FILE_ATTRIBUTE_TEMPORARY));
    // The word passed names only kH. The temporary bit, set behind the module's back, can survive
    // only if the write merges in what the file already has.
    ASSERT_TRUE(writeAttributes(path("f"), kH));
    EXPECT_EQ(systemWord("f") & (FILE_ATTRIBUTE_TEMPORARY | kH), FILE_ATTRIBUTE_TEMPORARY | kH);
}

TEST_F(WindowsAttributes, ArchiveCanBeCleared) {
    m_t.write("f", "x");
    change("f", kA, true);
    EXPECT_EQ(*readAttributes(path("f")) & kA, kA);
    change("f", kA, false);
    // The skip comes after the change, so under Wine the write must still report success; only its
    // effect goes unchecked.
    if (underWine()) GTEST_SKIP() << "Wine reports archive on every file and cannot clear it";
    EXPECT_EQ(*readAttributes(path("f")) & kA, 0u);
}

TEST_F(WindowsAttributes, DeletedFileFails) {
    m_t.write("f", "x");
    const std::u16string f = path("f");
    ASSERT_TRUE(readAttributes(f).has_value());
    ASSERT_TRUE(::DeleteFileW(quill::testing::nativePath(m_t.path("f")).c_str()));
    EXPECT_EQ(readAttributes(f), std::nullopt);
    EXPECT_FALSE(writeAttributes(f, kH));
    // A word of 0 must not pass as "nothing to change" when the file is gone.
    EXPECT_FALSE(writeAttributes(f, 0));
    EXPECT_EQ(readAttributes(u""), std::nullopt);
}

}  // namespace
}  // namespace quill::platform
