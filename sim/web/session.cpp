#include "session.h"

#include <algorithm>

namespace vistrel::web {

namespace {

// Requests waiting beyond these are refused: a client that floods cannot
// grow the queue without end.
constexpr std::size_t kMaxWaiting = 256;

}  // namespace

void Session::publish(Snapshot snapshot) {
  {
    const std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
    ++version_;
  }
  changed_.notify_all();
}

std::vector<std::shared_ptr<Request>> Session::take(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, until, [this] { return !requests_.empty(); });
  std::vector<std::shared_ptr<Request>> taken(requests_.begin(), requests_.end());
  requests_.clear();
  return taken;
}

void Session::answer(const std::shared_ptr<Request>& request, const std::string& error) {
  {
    const std::lock_guard lock(mutex_);
    answers_.emplace_back(request, error);
  }
  changed_.notify_all();
}

std::string Session::submit(Request request, std::chrono::milliseconds timeout) {
  const auto waiting = std::make_shared<Request>(std::move(request));
  std::unique_lock lock(mutex_);
  if (requests_.size() >= kMaxWaiting) return "busy: too many requests wait for the run";
  requests_.push_back(waiting);
  changed_.notify_all();
  const auto answered = [&] {
    return std::find_if(answers_.begin(), answers_.end(), [&](const auto& answer) { return answer.first == waiting; });
  };
  if (!changed_.wait_for(lock, timeout, [&] { return answered() != answers_.end(); })) {
    std::erase(requests_, waiting);
    return "busy: the run did not take the request in time";
  }
  const auto found = answered();
  std::string error = found->second;
  answers_.erase(found);
  return error;
}

Snapshot Session::snapshot() const {
  const std::lock_guard lock(mutex_);
  return snapshot_;
}

std::string Session::state() const {
  const std::lock_guard lock(mutex_);
  return snapshot_.state;
}

std::optional<std::string> Session::newer_state(std::uint64_t& version, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return version_ != version; })) return std::nullopt;
  version = version_;
  return snapshot_.state;
}

}  // namespace vistrel::web
