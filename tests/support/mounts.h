/*
 * Builds a throwaway volume of a chosen kind, mounts it through command line tools and takes it
 * down again. The constructor first prepares the volume and the commands to mount and unmount it,
 * then mounts; a failure on the way becomes a skip reason instead of an exception or a failed
 * test. Remounting and checking reuse those stored commands, and the mounted flag tells whether
 * there is anything to undo. Teardown runs from the outside in: the mount first, then what lies
 * beneath it. Two small subclasses narrow the choice to FAT and NTFS images.
 */
#pragma once

// Real file systems mounted for a test, on POSIX: tmpfs, FAT (fusefat), exFAT (exfat-fuse on a loop
// device), NTFS (ntfs-3g), bindfs over a tmpfs of its own, and sshfs to an sshd started here on 127.0.0.1
// at a free port, with a host key and a client key made for the test (no system configuration is
// read or changed). `skipReason()` says why a kind is not at hand; the destructor unmounts and stops
// what it started, even when the test failed.

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

// Handed to posix_spawn, so that sshd inherits the environment of the test.
extern char** environ;

namespace quill::testing {

class MountedFileSystem {
public:
    enum class Kind { Tmpfs, Fat, Exfat, Ntfs, Bindfs, Sshfs };
    // Lets a test loop over the kinds; a new kind has to be added here by hand as well as in
    // name() and prepare().
    static constexpr Kind kAll[] = {Kind::Tmpfs, Kind::Fat, Kind::Exfat, Kind::Ntfs, Kind::Bindfs, Kind::Sshfs};

    static const char* name(Kind kind) {
        switch (kind) {
            case Kind::Tmpfs: return "tmpfs";
            case Kind::Fat: return "FAT (fusefat)";
            case Kind::Exfat: return "exFAT (exfat-fuse)";
            case Kind::Ntfs: return "NTFS (ntfs-3g)";
            case Kind::Bindfs: return "bindfs";
            case Kind::Sshfs: return "sshfs";
        }
        return "?";
    }

    // Callers must look at skipReason() before using the volume, since construction completes even
    // when nothing could be mounted. The size is in units of 1024 bytes, so the default of 16384
    // gives 16 MiB.
    explicit MountedFileSystem(Kind kind, unsigned kilobytes = 16384) : m_kind(kind) {
        m_skipReason = prepare(kilobytes);
        // Mounting is tried only after prepare() succeeded, because the mount command may not be
        // set before that.
        if (m_skipReason.empty() && !mount()) m_skipReason = std::string(name(kind)) + " could not be mounted here";
        if (!m_skipReason.empty()) m_skipReason = std::string(name(kind)) + ": " + m_skipReason;
    }
    // The order matters: the mount still uses the source tmpfs, the loop device or the sshd, so it
    // has to go before they do. Each later step is skipped when its member was never set, which
    // covers a prepare() that stopped halfway.
    ~MountedFileSystem() {
        unmount();
        if (!m_sourceMount.empty()) runQuietly("umount '" + m_sourceMount + "'");
        if (!m_loopDevice.empty()) runQuietly("losetup -d '" + m_loopDevice + "'");
        if (m_sshd > 0) {
            ::kill(m_sshd, SIGTERM);
            ::waitpid(m_sshd, nullptr, 0);
        }
    }
    // A copy would unmount the same folder and stop the same sshd a second time.
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;

    Kind kind() const { return m_kind; }
    const std::string& skipReason() const { return m_skipReason; }
    // The mounted folder; empty where nothing is mounted.
    const std::string& mountPoint() const { return m_skipReason.empty() ? m_mountPoint : m_none; }

    // Unmounts and mounts the same volume again (tmpfs only remounts, since its content lives in the mount).
    bool remount() {
        if (m_kind == Kind::Tmpfs) return runQuietly("mount -o remount '" + m_mountPoint + "'");
        // The image, loop device, source folder and sshd stay as they are, so files written before
        // are expected to be there afterwards.
        return unmount() && mount();
    }

    // Unmounts, runs the file system's own checker read-only on the image and mounts it again:
    // true when the checker finds nothing to mend (kinds without an image: true).
    bool checkImage() {
        std::string checker;
        if (m_kind == Kind::Fat) checker = findProgram("fsck.vfat") + " -n '" + m_image + "'";
        if (m_kind == Kind::Exfat) checker = findProgram("fsck.exfat") + " -n '" + m_loopDevice + "'";
        if (m_kind == Kind::Ntfs) checker = findProgram("ntfsfix") + " -n '" + m_image + "'";
        // No kind matched above, so there is no image to check and the mount is left alone.
        if (checker.empty()) return true;
        // The checker must not read the image while the driver still has changes to write;
        // unmount() waits for that.
        if (!unmount()) return false;
        const bool clean = runQuietly(checker);
        // mount() stands first so that the volume comes back even when the checker reported a
        // problem.
        return mount() && clean;
    }

private:
    // Creates the mount folder and the volume and fills in both commands, but mounts nothing at
    // the mount point yet. Returns an empty string on success, else the reason to skip.
    std::string prepare(unsigned kilobytes) {
        if (!m_folder.valid()) return "no temporary folder";
        m_mountPoint = m_folder.path("mnt");
        ::mkdir(m_mountPoint.c_str(), 0755);
        const std::string size = std::to_string(kilobytes);
        // Handled ahead of the FUSE checks, since tmpfs is a kernel file system and needs neither
        // /dev/fuse nor fusermount.
        if (m_kind == Kind::Tmpfs) {
            m_mountCommand = "mount -t tmpfs -o size=" + size + "k tmpfs '" + m_mountPoint + "'";
            m_unmountCommand = "umount '" + m_mountPoint + "'";
            return {};
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is missing or not usable";
        std::string fusermount = findProgram("fusermount3");
        if (fusermount.empty()) fusermount = findProgram("fusermount");
        if (fusermount.empty()) return "fusermount (fuse3) is not installed";
        m_unmountCommand = fusermount + " -u '" + m_mountPoint + "'";
        m_image = m_folder.path("volume.img");
        switch (m_kind) {
            case Kind::Fat: {
                const std::string mkfs = findProgram("mkfs.vfat"), driver = findProgram("fusefat");
                if (mkfs.empty() || driver.empty()) return "fusefat or mkfs.vfat (dosfstools) is not installed";
                if (!runQuietly(mkfs + " -C '" + m_image + "' " + size)) return "mkfs.vfat failed";
                m_mountCommand = driver + " -o rw+ '" + m_image + "' '" + m_mountPoint + "'";
                return {};
            }
            case Kind::Exfat: {
                const std::string mkfs = findProgram("mkfs.exfat"), driver = findProgram("mount.exfat-fuse");
                if (mkfs.empty() || driver.empty()) return "exfat-fuse or mkfs.exfat (exfatprogs) is not installed";
                // truncate makes a sparse file of the full size, which mkfs then formats; it takes
                // up disk space only as blocks are written.
                if (!runQuietly("truncate -s " + size + "K '" + m_image + "'") ||
                    !runQuietly(mkfs + " '" + m_image + "'")) {
                    return "mkfs.exfat failed";
                }
                // exfat-fuse mounts block devices only.
                m_loopDevice = commandOutput("losetup -f --show '" + m_image + "'");
                // commandOutput() gives an empty string when losetup fails, so an empty name means
                // there is no device to detach later.
                if (m_loopDevice.empty()) return "no loop device could be set up (losetup needs root and /dev/loop*)";
                m_mountCommand = driver + " '" + m_loopDevice + "' '" + m_mountPoint + "'";
                return {};
            }
            case Kind::Ntfs: {
                const std::string mkfs = findProgram("mkntfs"), driver = findProgram("ntfs-3g");
                if (mkfs.empty() || driver.empty()) return "ntfs-3g (with mkntfs) is not installed";
                if (!runQuietly("truncate -s " + size + "K '" + m_image + "'") ||
                    !runQuietly(mkfs + " -F -Q '" + m_image + "'")) {
                    return "mkntfs failed";
                }
                m_mountCommand = driver + " '" + m_image + "' '" + m_mountPoint + "'";
                return {};
            }
            case Kind::Bindfs: {
                const std::string driver = findProgram("bindfs");
                if (driver.empty()) return "bindfs is not installed";
                // Over a tmpfs of its own where this process may mount one, else over the
                // temporary folder; /dev/shm is shared and may be full.
                m_sourceMount = m_folder.path("source");
                ::mkdir(m_sourceMount.c_str(), 0755);
                std::string source = m_sourceMount;
                if (!runQuietly("mount -t tmpfs -o size=" + size + "k tmpfs '" + m_sourceMount + "'")) {
                    // Cleared because nothing is mounted there, so the destructor must not try to
                    // unmount it. The folder held by m_source takes its place.
                    m_sourceMount.clear();
                    m_source = std::make_unique<TempFolder>();
                    if (!m_source->valid()) return "no folder to bind";
                    source = m_source->path();
                }
                m_mountCommand = driver + " '" + source + "' '" + m_mountPoint + "'";
                return {};
            }
            case Kind::Sshfs: return prepareSshfs();
            case Kind::Tmpfs: break;
        }
        return "unknown kind";
    }

    // Makes both key pairs, starts an sshd that accepts only the client key, and sets the mount
    // command once the server answers. On failure m_sshd stays at -1 and the reason is returned.
    std::string prepareSshfs() {
        const std::string sshd = findProgram("sshd"), keygen = findProgram("ssh-keygen"), sshfs = findProgram("sshfs");
        if (sshd.empty() || keygen.empty() || sshfs.empty()) {
            return "sshfs, openssh-server or openssh-client is not installed";
        }
        const std::string dir = m_folder.path("ssh");
        ::mkdir(dir.c_str(), 0700);
        if (!runQuietly(keygen + " -q -t ed25519 -N '' -f '" + dir + "/host'") ||
            !runQuietly(keygen + " -q -t ed25519 -N '' -f '" + dir + "/client'") ||
            !runQuietly("cp '" + dir + "/client.pub' '" + dir + "/authorized_keys'")) {
            return "ssh-keygen failed";
        }
        ::mkdir("/run/sshd", 0755);  // the privilege separation folder sshd insists on
        m_source = std::make_unique<TempFolder>();
        // The port found by freePort() is free only at that moment and another process may take it
        // before sshd does. Up to five attempts are made, each with a new port and a rewritten
        // configuration.
        for (int attempt = 0; attempt < 5 && m_sshd <= 0; ++attempt) {
            const int port = freePort();
            if (port <= 0) return "no free port on 127.0.0.1";
            // The temporary stream is closed at the end of this statement, so the configuration is
            // completely written before sshd starts.
            std::ofstream(dir + "/sshd_config") << "ListenAddress 127.0.0.1\nPort " << port << "\nHostKey " << dir
                                                << "/host\nAuthorizedKeysFile " << dir
                                                << "/authorized_keys\nPasswordAuthentication no\n"
                                                   "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                                                   "PermitRootLogin prohibit-password\nPidFile none\n"
                                                   "Subsystem sftp internal-sftp\n";
            // With -D sshd stays in the foreground, so the pid from posix_spawn is the server
            // itself and can be signalled and waited for later.
            std::vector<std::string> args = {sshd, "-D", "-e", "-f", dir + "/sshd_config", "-E", dir + "/sshd.log"};
            // These pointers lead into the strings of args, which must stay alive and unchanged
            // until posix_spawn returns.
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            if (::posix_spawn(&pid, sshd.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
                return "sshd did not start";
            if (waitForListener(port, pid)) {
                m_sshd = pid;
                // The host key is new for each instance, so it is accepted unseen and recorded in
                // /dev/null rather than in the user's known hosts. BatchMode makes a failed login
                // end with an error instead of a prompt that would hang the test.
                m_mountCommand = sshfs + " -p " + std::to_string(port) + " -o IdentityFile='" + dir +
                                 "/client',StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes " +
                                 "127.0.0.1:'" + m_source->path() + "' '" + m_mountPoint + "'";
            } else {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        return m_sshd > 0 ? std::string() : "sshd did not listen on 127.0.0.1 (see its log)";
    }

    // Binds to port 0, which lets the kernel choose a free port, and reads the choice back with
    // getsockname. The socket is closed again so that sshd can bind to the port; -1 means failure.
    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = -1;
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(s);
        return port;
    }

    // Until sshd takes connections, or it ended; bounded at 20 s for a loaded machine.
    static bool waitForListener(int port, pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // WNOHANG makes this a mere look: 0 means sshd still runs, its pid means it has ended
            // and waiting on is pointless.
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
            // Each round takes a new socket, because one whose connect failed cannot portably be
            // used for another try.
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(s);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Returns what the command printed, without trailing newlines and spaces so that it can be
    // used as a path. Output of a command that exits with an error is dropped.
    static std::string commandOutput(const std::string& command) {
        std::string out;
        if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            if (::pclose(pipe) != 0) out.clear();
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }

    // A mounted file system has a device number of its own, so the mount point differs from the
    // folder around it only while something is mounted there. A failed lookup counts as not
    // mounted.
    bool isMounted() const {
        struct statfs fs, parent;
        if (::statfs(m_mountPoint.c_str(), &fs) != 0 || ::statfs(m_folder.path().c_str(), &parent) != 0) return false;
        struct stat here, above;
        return ::stat(m_mountPoint.c_str(), &here) == 0 && ::stat(m_folder.path().c_str(), &above) == 0 &&
               here.st_dev != above.st_dev;
    }
    bool mount() {
        // The exit status alone is not relied on; the mount point must also show another device.
        m_mounted = runQuietly(m_mountCommand) && isMounted();
        return m_mounted;
    }
    bool unmount() {
        // Makes a second call harmless, and also the destructor's call after a failed prepare(),
        // when the command may still be empty.
        if (!m_mounted) return true;
        // When the plain unmount fails, for instance because a file is still open, a lazy one
        // detaches the folder now and lets the rest follow once it is no longer in use.
        if (!runQuietly(m_unmountCommand))
            runQuietly(m_unmountCommand + " -z 2>/dev/null || umount -l '" + m_mountPoint + "'");
        // Asks the system again instead of going by the exit status, as either of the commands
        // above may have done the work.
        m_mounted = isMounted();
        return !m_mounted && driverGone();
    }
    // A FUSE driver writes its last changes after the unmount returns; the volume is whole once no
    // process holds its image or device open any more.
    bool driverGone() const {
        // exfat-fuse opens the loop device, not the image behind it, so the device is the path to
        // look for.
        const std::string held = m_loopDevice.empty() ? m_image : m_loopDevice;
        if (m_kind == Kind::Tmpfs || m_kind == Kind::Bindfs || m_kind == Kind::Sshfs) return true;
        // 2000 rounds with a pause of 5 ms give the driver at least 10 s; after that the unmount
        // counts as failed.
        for (int wait = 0; wait < 2000; ++wait) {
            if (!heldOpen(held)) return true;
            ::usleep(5000);
        }
        return false;
    }
    // Looks through the descriptor links of the processes in /proc for one that leads to the path.
    // The comparison is on exact text, so the path has to be absolute and spelled as the kernel
    // reports it.
    static bool heldOpen(const std::string& path) {
        DIR* proc = ::opendir("/proc");
        if (!proc) return false;
        bool held = false;
        // Once held is true, the condition yields null without reading on, which ends this loop
        // and the inner one alike.
        while (const dirent* process = held ? nullptr : ::readdir(proc)) {
            // Only the folders named by a number belong to processes.
            if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
            const std::string fds = std::string("/proc/") + process->d_name + "/fd";
            DIR* dir = ::opendir(fds.c_str());
            // A process may end between the listing and this call, so a folder that does not open
            // is passed over.
            if (!dir) continue;
            while (const dirent* fd = held ? nullptr : ::readdir(dir)) {
                char target[4096];
                const ssize_t n = ::readlink((fds + "/" + fd->d_name).c_str(), target, sizeof target);
                // readlink adds no terminating zero, so the string is built from the returned
                // length.
                held = n > 0 && std::string(target, static_cast<size_t>(n)) == path;
            }
            ::closedir(dir);
        }
        ::closedir(proc);
        return held;
    }

    Kind m_kind;
    TempFolder m_folder;                   // outlives the mount
    std::unique_ptr<TempFolder> m_source;  // the folder bindfs and sshfs show
    std::string m_sourceMount;             // bindfs's own tmpfs
    std::string m_image, m_loopDevice, m_mountPoint, m_mountCommand, m_unmountCommand, m_skipReason, m_none;
    // Set only once sshd answers on its port; the destructor stops a process only when this is
    // above 0.
    pid_t m_sshd = -1;
    bool m_mounted = false;
};

// The FAT and NTFS images the older tests use, sized in kilobytes.
class FuseImage : public MountedFileSystem {
public:
    // Hides the Kind of the base class, so that only these two can be asked for; the constructor
    // translates them.
    enum class Kind { Fat, Ntfs };
    explicit FuseImage(Kind kind = Kind::Fat, unsigned kilobytes = 2048)
        : MountedFileSystem(kind == Kind::Fat ? MountedFileSystem::Kind::Fat : MountedFileSystem::Kind::Ntfs,
                            kilobytes) {}
};

// The FAT image most tests use.
class FuseFat : public FuseImage {
public:
    // Kind is the one of FuseImage here, as the nearer base hides the other; the size stays at
    // 2048 KiB.
    FuseFat() : FuseImage(Kind::Fat) {}
};

}  // namespace quill::testing
#endif
