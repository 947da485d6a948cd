/*
 * Runs an output pumper on a detached thread and lets a caller wait for its end and then take the
 * exit code. The thread sets done_ under the mutex whether the pumper returned or threw, and
 * join() waits for that flag. exitCode() does not wait, so it belongs after join().
 */
#include "zarn/client/PumperThread.hpp"

#include "platform/Console.hpp"
#include "platform/Errors.hpp"
#include "platform/Threads.hpp"

namespace zarn::client {

PumperThread::PumperThread(std::string name, std::shared_ptr<constants::ProxyStream::Pumper> pumper)
    : name_(std::move(name)), pumper_(std::move(pumper)) {}

void PumperThread::start() {
  // The thread's own reference keeps this object alive after the caller drops its pointer;
  // shared_from_this() requires that a shared_ptr already owns it.
  auto self = shared_from_this();
  platform::startDaemonThread(name_, [self] {
    try {
      self->pumper_->run();
    } catch (const std::exception& e) {
      platform::console::printErr("Exception in thread \"" + self->name_ + "\" " + platform::trace(e));
    } catch (...) {
      platform::console::printErr("Exception in thread \"" + self->name_ + "\" unknown error\n");
    }
    std::lock_guard<std::mutex> guard(self->mutex_);
    self->done_ = true;
    self->ended_.notify_all();
  });
}

void PumperThread::join() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return done_; });
}

std::int32_t PumperThread::exitCode() const {
  if (pumper_->consoleClosed()) throw ConsoleClosed();
  if (!pumper_->exitCodeSet()) throw std::runtime_error("Exit code not set on server exit");
  return pumper_->exitCode();
}

}  // namespace zarn::client
