// The shell as a child of the test, waited for.
#include "tests/support/shell_run.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qv::test {

// The outcome is read from the file system alone: the child's exit status is collected but not
// examined.
bool RunShellUntil(const std::string& script, const std::vector<std::string>& args,
                   const std::filesystem::path& result)
{
    // The word after the script becomes $0, so args[0] reaches the script as $1.
    std::vector<std::string> words = {"/bin/sh", "-c", script, "sh"};
    words.insert(words.end(), args.begin(), args.end());
    // Holds pointers into the strings of `words`, which must stay unchanged until the spawn; the
    // closing null ends the list.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    std::error_code ec;
    return std::filesystem::exists(result, ec);
}

}  // namespace qv::test
