#pragma once

// A file that a program writes whole before anyone sees it: the data goes to FILE.part-PID beside
// the target, which is renamed over the target once complete. Only a target that is absent or a
// regular file is written. Symbolic links on the way, for the file or for a folder, are followed
// as the system follows them, but none that another user planted in a shared sticky folder (the
// system's own rule for such links, kept here whatever the system is set to). A device, a FIFO, a
// socket, a folder or such a link is refused and left untouched. The partial files that killed
// writers of the same target left (their process gone, this user's own) go when it starts.

#include <stdexcept>
#include <string>

namespace cirrel {

class OutputRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  // Raises OutputRefused, with a one-line message, for a target that may not be written.
  explicit OutputFile(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the partial file unless Commit succeeded.
  ~OutputFile();

  // Where the data goes until Commit.
  const std::string& PartPath() const { return part_; }
  // Renames the partial file over the target, after looking again at what the target is now.
  // Raises OutputRefused when the target has turned into something that may not be written,
  // std::runtime_error when the rename fails; the partial file is removed either way.
  void Commit();
  // Removes the partial file now; safe in a signal's aftermath, and more than once.
  void Discard() noexcept;

 private:
  std::string path_;    // as given, for messages
  std::string target_;  // the path with its symbolic links followed
  std::string part_;
  bool done_ = false;
};

}  // namespace cirrel
