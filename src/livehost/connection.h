// The ways to a running office: connecting to one on a pipe or a socket, and starting a headless one
// with a profile of its own for a session that needs it.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "lorvane/object.h"

namespace lorvane::livehost {

// The connection text of the office to use when none is given: $LORVANE_OFFICE ("pipe,name=lorvane" or
// "socket,host=localhost,port=2002"), else "pipe,name=lorvane".
std::string default_connection();

// The office's Application on the connection ("pipe,name=..." or "socket,host=...,port=..."). Documents
// it adds are hidden when `hidden_documents`. Raises 1004 saying where it looked when no office answers.
ObjectRef connect(const std::string& connection, bool hidden_documents = false);

// A headless office started for this process, with a profile folder of its own and a pipe named for it;
// stopped (by its process id) and its profile removed by stop() or the destructor.
class OfficeProcess {
 public:
  OfficeProcess() = default;
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;
  ~OfficeProcess() { stop(); }

  // Starts the office and waits (up to `timeout_seconds`) until it answers; raises 1004 when the office
  // is not installed or does not answer in time.
  void start(double timeout_seconds = 60);
  // Ends the office: asks it to terminate, then ends its process group if it has not gone in a while.
  void stop();
  bool running() const noexcept { return pid_ > 0; }
  pid_t pid() const noexcept { return pid_; }
  const std::string& connection() const noexcept { return connection_; }
  // An extension (.oxt) installed into the office's profile before it starts.
  void add_extension(std::string oxt) { extensions_.push_back(std::move(oxt)); }

 private:
  pid_t pid_ = 0;
  std::string connection_;
  std::string profile_;
  std::vector<std::string> extensions_;
};

// The office's program folder (where soffice and the type registries are).
std::string office_program_folder();
// True when an office is installed where the live host looks for it.
bool office_installed();

}  // namespace lorvane::livehost
