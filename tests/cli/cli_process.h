#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {

struct CliCall {
    std::vector<std::string> args;      // after the program name; bytes
    std::string input;                  // standard input
    std::string cwd;                    // empty: the test's own
    bool stderrTerminal = false;        // standard error is a pseudo-terminal
    bool stdoutFull = false;            // standard output is /dev/full
    std::vector<std::string> env;       // NAME=value set for the child. XDG_STATE_HOME is a folder of the
                                        // test process's own unless given here.
    std::vector<std::string> launcher;  // a program and its arguments that run the CLI (strace ...)
};

struct CliResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs quillmark-cli as a child process and collects everything it writes.
CliResult runCli(const CliCall& call);

inline CliResult runCli(std::vector<std::string> args, std::string input = {}, std::string cwd = {}) {
    CliCall call;
    call.args = std::move(args);
    call.input = std::move(input);
    call.cwd = std::move(cwd);
    return runCli(call);
}

// The XDG_STATE_HOME that children get by default, so runs never write journals into the home folder.
std::string defaultStateHome();

// A fresh folder under TMPDIR, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// Every entry below `root` by relative path (bytes), with its type, mode, size and a hash of its
// content: two equal snapshots mean nothing under the folder changed.
std::map<std::string, std::string> snapshot(const std::string& root);

// Names of the entries of one folder, sorted.
std::vector<std::string> listNames(const std::string& folder);

}  // namespace quill::test
