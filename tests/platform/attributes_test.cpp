#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/attributes.h"
#include "platform/file_name_encoding.h"
#include "platform/posix/attributes_seam.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_attributes.h"

namespace quill::platform {
namespace {

using quill::testing::FuseFat;
using quill::testing::FuseImage;
using quill::testing::TempFolder;

constexpr uint32_t kRO = kAttributeReadOnly, kH = kAttributeHidden, kS = kAttributeSystem, kA = kAttributeArchive,
                   kDir = kAttributeDirectory;

class Attributes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_t.valid());
        if (const std::string missing = quill::testing::userAttributesMissing(m_t); !missing.empty())
            GTEST_SKIP() << missing;
    }
    std::u16string path(const std::string& name) const { return decodeFileName(m_t.path(name)); }
    mode_t mode(const std::string& name) const {
        struct stat st;
        return ::lstat(m_t.path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    std::string dosAttrib(const std::string& name) const {
        char value[256];
        const ssize_t n = ::lgetxattr(m_t.path(name).c_str(), "user.DOSATTRIB", value, sizeof value);
        return n < 0 ? "<none>" : std::string(value, static_cast<size_t>(n));
    }
    void setDosAttrib(const std::string& name, const std::string& value) const {
        ASSERT_EQ(::setxattr(m_t.path(name).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0);
    }

    TempFolder m_t;
};

TEST_F(Attributes, WordsRoundTripOnFilesAndFolders) {
    m_t.write("f", "x");
    m_t.makeFolder("d");
    for (const uint32_t word : {0u, kRO, kH, kS, kA, kH | kS | kA, kRO | kH | kA, kRO | kS, 0u}) {
        SCOPED_TRACE(word);
        ASSERT_TRUE(writeAttributes(path("f"), word));
        EXPECT_EQ(readAttributes(path("f")), word);
        ASSERT_TRUE(writeAttributes(path("d"), word | kDir));
        EXPECT_EQ(readAttributes(path("d")), word | kDir);
    }
    ASSERT_TRUE(writeAttributes(path("f"), kDir));  // the directory bit is never written
    EXPECT_EQ(readAttributes(path("f")), 0u);
    EXPECT_EQ(m_t.read("f"), "x");
}

TEST_F(Attributes, ReadOnlyIsTheWritePermission) {
    m_t.write("f", "x");
    ::chmod(m_t.path("f").c_str(), 0666);
    EXPECT_EQ(readAttributes(path("f")), 0u);
    ASSERT_TRUE(writeAttributes(path("f"), kRO));
    EXPECT_EQ(mode("f"), 0444u);  // every write bit removed
    ASSERT_TRUE(writeAttributes(path("f"), 0));
    EXPECT_EQ(mode("f"), 0644u);  // only the owner gets it back

    ::chmod(m_t.path("f").c_str(), 0464);  // group may write, owner may not
    EXPECT_EQ(readAttributes(path("f")), kRO);
}

TEST_F(Attributes, StoredForms) {
    const struct {
        const char* what;
        std::string stored;
        uint32_t read;
    } cases[] = {
        {"text", "0x22", kH | kA},
        {"upper-case digits", "0X2A", kH | kA | 0x8},
        {"text with its NUL", std::string("0x4\0", 4), kS},
        {"bits of others carried", "0x120", kA | 0x100},
        {"read-only and directory come from the file", "0x11", 0},
        {"not the text form", "hello", 0},
        {"no digits", "0x", 0},
        {"too many digits", "0x123456789", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_t.write("f", "x");
        setDosAttrib("f", c.stored);
        EXPECT_EQ(readAttributes(path("f")), c.read);
    }
}

TEST_F(Attributes, WritingKeepsWhatItDoesNotOwn) {
    m_t.write("f", "x");
    setDosAttrib("f", "0x120");
    ASSERT_TRUE(writeAttributes(path("f"), 0x120 | kH));
    EXPECT_EQ(dosAttrib("f"), "0x122");

    // Samba's record after the text is not ours to rewrite: a change of the three is refused and the
    // value stays byte for byte; a change of read-only alone goes through the mode.
    const std::string record("0x20\0\x03\x00\x11\x22\x33", 10);
    m_t.write("g", "x");
    setDosAttrib("g", record);
    EXPECT_EQ(readAttributes(path("g")), kA);
    EXPECT_FALSE(writeAttributes(path("g"), kA | kH));
    EXPECT_TRUE(writeAttributes(path("g"), kA | kRO));
    EXPECT_EQ(readAttributes(path("g")), kA | kRO);
    EXPECT_EQ(dosAttrib("g"), record);

    m_t.write("h", "x");
    EXPECT_TRUE(writeAttributes(path("h"), kRO));  // nothing to store: no attribute is created
    EXPECT_EQ(dosAttrib("h"), "<none>");
}

TEST_F(Attributes, MissingFileAndLinks) {
    EXPECT_EQ(readAttributes(path("gone")), std::nullopt);
    EXPECT_FALSE(writeAttributes(path("gone"), kH));
    EXPECT_EQ(readAttributes(u""), std::nullopt);

    m_t.write("target", "x");
    ::chmod(m_t.path("target").c_str(), 0644);
    ::symlink("target", m_t.path("link").c_str());
    EXPECT_EQ(readAttributes(path("link")), 0u);
    EXPECT_FALSE(writeAttributes(path("link"), kRO));
    EXPECT_FALSE(writeAttributes(path("link"), kH));
    EXPECT_TRUE(writeAttributes(path("link"), 0));
    EXPECT_EQ(mode("target"), 0644u);  // never followed
    EXPECT_EQ(dosAttrib("target"), "<none>");
}

// Between the check of a listed file and the change, another process puts a link to a file outside the
// list in its place: the change lands on the file that was opened, never on the link's target.
const TempFolder* g_swapFolder = nullptr;
void swapInLink() {
    ::rename(g_swapFolder->path("f").c_str(), g_swapFolder->path("f.moved").c_str());
    ::symlink("outside", g_swapFolder->path("f").c_str());
}

TEST_F(Attributes, ALinkSwappedInDuringTheChangeIsNotFollowed) {
    m_t.write("outside", "secret");
    ::chmod(m_t.path("outside").c_str(), 0644);
    for (const uint32_t word : {kRO, kH | kS}) {
        SCOPED_TRACE(word);
        m_t.write("f", "x");
        ::chmod(m_t.path("f").c_str(), 0644);
        g_swapFolder = &m_t;
        posix::setAttributeFileOpenedHookForTesting(&swapInLink);
        EXPECT_TRUE(writeAttributes(path("f"), word));
        posix::setAttributeFileOpenedHookForTesting(nullptr);
        EXPECT_EQ(mode("outside"), 0644u);
        EXPECT_EQ(dosAttrib("outside"), "<none>");
        EXPECT_EQ(readAttributes(path("f.moved")), word);
        ::unlink(m_t.path("f").c_str());
        ::unlink(m_t.path("f.moved").c_str());
    }
}

// A FIFO is not waited on and a socket, which cannot be opened for reading, is still reached.
TEST_F(Attributes, FifosAndSockets) {
    ASSERT_EQ(::mkfifo(m_t.path("fifo").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = m_t.path("sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::chmod(socketPath.c_str(), 0644);
    for (const char* name : {"fifo", "sock"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readAttributes(path(name)), 0u);
        EXPECT_TRUE(writeAttributes(path(name), kRO));
        EXPECT_EQ(mode(name), 0444u);
        EXPECT_EQ(readAttributes(path(name)), kRO);
        EXPECT_FALSE(writeAttributes(path(name), kRO | kH));  // no user attributes on special files
    }
    ::close(sock);
}

// A read-only file owned by an ordinary user: writing its attribute needs the write permission, which
// the owner lends to themselves for the moment of the write.
TEST_F(Attributes, OwnerChangesHiddenOnReadOnlyFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const uid_t nobody = 65534;
    ::chmod(m_t.path().c_str(), 0777);
    m_t.write("f", "x");
    ASSERT_EQ(::chown(m_t.path("f").c_str(), nobody, nobody), 0);
    ::chmod(m_t.path("f").c_str(), 0444);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        const bool ok = writeAttributes(path("f"), kRO | kH) && readAttributes(path("f")) == (kRO | kH);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(mode("f"), 0444u);
    EXPECT_EQ(dosAttrib("f"), "0x3");
}

TEST(FatAttributes, FailuresAreReported) {
    FuseFat fat;
    if (!fat.skipReason().empty()) GTEST_SKIP() << "FAT through FUSE not available: " << fat.skipReason();
    TempFolder t(fat.mountPoint());
    ASSERT_TRUE(t.valid());
    t.write("f", "x");
    const std::u16string f = decodeFileName(t.path("f"));
    ASSERT_EQ(readAttributes(f), 0u);       // no user attributes there: none of the three
    EXPECT_TRUE(writeAttributes(f, 0));     // nothing to change
    EXPECT_FALSE(writeAttributes(f, kH));   // nowhere to keep it
    EXPECT_FALSE(writeAttributes(f, kRO));  // no chmod through fusefat
    EXPECT_EQ(readAttributes(f), 0u);
    EXPECT_EQ(readAttributes(decodeFileName(t.path())), kDir);
}

// ntfs-3g without its permission mapping answers every chmod with success and keeps the mode as it
// was: read-only is then not made, and the command must say so.
TEST(NtfsAttributes, AModeTheDriverDropsIsAFailure) {
    FuseImage ntfs(FuseImage::Kind::Ntfs, 8192);
    if (!ntfs.skipReason().empty()) GTEST_SKIP() << "NTFS through FUSE not available: " << ntfs.skipReason();
    TempFolder t(ntfs.mountPoint());
    ASSERT_TRUE(t.valid());
    t.write("f", "x");
    const std::u16string f = decodeFileName(t.path("f"));
    ASSERT_EQ(readAttributes(f), 0u);
    EXPECT_FALSE(writeAttributes(f, kRO));
    EXPECT_EQ(readAttributes(f), 0u);
    EXPECT_TRUE(writeAttributes(f, kH | kA));  // user attributes are kept there
    EXPECT_EQ(readAttributes(f), kH | kA);
    EXPECT_EQ(t.read("f"), "x");
}

}  // namespace
}  // namespace quill::platform
