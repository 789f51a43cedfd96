// The limit a rename run can reach: renameat2 without replacing, over names relative to one open
// folder, the new names made before the first call. compare_with_rename.sh times it as a whole process
// beside quillmark-cli --apply, mmv and perl rename.
//   quill_bare_rename_loop FOLDER PREFIX NAME...   renames each NAME in FOLDER to PREFIX+NAME
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER PREFIX NAME...\n", argv[0]);
        return 2;
    }
    const int folder = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<std::string> to;
    to.reserve(static_cast<size_t>(argc - 3));
    for (int i = 3; i < argc; ++i) to.push_back(std::string(argv[2]) + argv[i]);
    int failed = 0;
    for (int i = 3; i < argc; ++i) {
        if (::renameat2(folder, argv[i], folder, to[static_cast<size_t>(i - 3)].c_str(), RENAME_NOREPLACE) != 0) {
            ++failed;
        }
    }
    ::close(folder);
    return failed == 0 ? 0 : 1;
}
