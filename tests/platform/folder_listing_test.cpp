// The picker's folder listing on real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/file_name_encoding.h"
#include "platform/folder_listing.h"
#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quill::platform {
namespace {

using quill::testing::TempFolder;

// TempFolder hands out byte paths while the listing takes UTF-16, so paths pass through the
// decoder on their way in.
std::u16string u16(const std::string& utf8) { return decodeFileName(utf8); }

// Each entry becomes one string, "sub/" for a folder or "a.txt=5" for a file of five bytes, so a
// wrong name, kind or size shows up as a differing line in a single comparison.
TEST(FolderListing, EveryEntryWithItsKindSizeAndDate) {
    TempFolder dir;
    ASSERT_TRUE(dir.valid());
    dir.makeFolder("sub");
    dir.write("a.txt", "12345");
    dir.write(".hidden", "");
    dir.write("中文.txt", "x");
    // The same moment is taken from two clocks, because the file clock may count from another
    // epoch: the file clock's value sets the date, the system clock's value is what the listing is
    // compared with. Going 50 hours back keeps the date well apart from the moment the file was
    // made.
    const auto written = std::chrono::system_clock::now() - std::chrono::hours(50);
    std::filesystem::last_write_time(quill::testing::nativePath(dir.path("a.txt")),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
#ifndef _WIN32
    dir.write("caf\xe9", "ab");  // not UTF-8
    ASSERT_EQ(::symlink("sub", dir.path("to-sub").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", dir.path("to-a").c_str()), 0);
    // The link's target does not exist, so its size is that of the link itself: "nowhere" has 7
    // bytes, hence "broken=7" below.
    ASSERT_EQ(::symlink("nowhere", dir.path("broken").c_str()), 0);
#endif

    const auto entries = listFolder(u16(dir.path()));
    ASSERT_TRUE(entries.has_value());
    std::vector<std::string> seen;
    for (const FolderEntry& e : *entries) {
        // Appended piece by piece: GCC 12 at -O3 takes "=" + std::string for an overlapping copy.
        std::string& entry = seen.emplace_back(*encodeFileName(e.name));
        entry += e.isFolder ? "/" : "=";
        if (!e.isFolder) entry += std::to_string(e.size);
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected = {".hidden=0", "a.txt=5", "sub/", "中文.txt=1"};
#ifndef _WIN32
    // A link shows what it leads to; one that leads nowhere is a file.
    for (const char* link : {"broken=7", "caf\xe9=2", "to-a=5", "to-sub/"}) expected.push_back(link);
#endif
    // The link rows were appended at the end, so this list needs the same byte-wise sort as the
    // one seen before the two can be compared.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    const auto a =
        std::find_if(entries->begin(), entries->end(), [](const FolderEntry& e) { return e.name == u"a.txt"; });
    ASSERT_NE(a, entries->end());
    const int64_t expectedSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count();
    // The two clocks are read one after the other and the expected time is cut to whole seconds,
    // so a few seconds of difference are allowed.
    EXPECT_NEAR(static_cast<double>(a->modified), static_cast<double>(expectedSeconds), 5.0);
}

// An absent result means there is no folder to list, and an empty vector means a folder without
// entries; callers rely on telling the two apart.
TEST(FolderListing, WhatIsNoFolder) {
    TempFolder dir;
    ASSERT_TRUE(dir.valid());
    dir.write("file", "");
    EXPECT_TRUE(isFolder(u16(dir.path())));
    EXPECT_FALSE(isFolder(u16(dir.path("file"))));
    EXPECT_FALSE(isFolder(u16(dir.path("missing"))));
    EXPECT_FALSE(isFolder(u""));
    EXPECT_FALSE(listFolder(u16(dir.path("missing"))).has_value());
    EXPECT_FALSE(listFolder(u16(dir.path("file"))).has_value());
    EXPECT_FALSE(listFolder(u"").has_value());
    dir.makeFolder("empty");
    const auto empty = listFolder(u16(dir.path("empty")));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace quill::platform
