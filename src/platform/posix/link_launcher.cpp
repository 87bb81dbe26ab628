/*
 * Starts the opener as an unwaited child with the address as its one argument, keeping each
 * child's process number until a later Open or the destructor reaps it once finished.
 */
#include "platform/posix/link_launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

extern char** environ;

namespace cirrel {

SpawnLinkLauncher::SpawnLinkLauncher(std::string program) : program_(std::move(program)) {}

SpawnLinkLauncher::~SpawnLinkLauncher() {
  ReapFinished();
}

void SpawnLinkLauncher::Open(const std::string& address) {
  ReapFinished();
  std::string program = program_;
  std::string argument = address;
  // posix_spawnp wants non-const strings, hence the local copies.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) == 0) {
    children_.push_back(child);
  }
}

void SpawnLinkLauncher::ReapFinished() {
  std::erase_if(children_, [](pid_t child) { return ::waitpid(child, nullptr, WNOHANG) != 0; });
}

}  // namespace cirrel
