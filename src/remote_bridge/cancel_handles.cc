#include "remote_bridge/cancel_handles.h"

namespace orvana {

CancelHandles::Registration::Registration(CancelHandles& handles, std::string session_key,
                                          std::stop_token exit)
    : handles_(handles),
      session_key_(std::move(session_key)),
      follow_exit_(std::move(exit), [this] { source_.request_stop(); }) {
  handles_.sources_.must_lock()->insert_or_assign(session_key_, source_);
}

CancelHandles::Registration::~Registration() {
  handles_.sources_.must_lock()->erase(session_key_);
}

bool CancelHandles::cancel(const std::string& session_key) {
  auto entry = sources_.must_lock()->extract(session_key);
  return entry && entry.mapped().request_stop();
}

}  // namespace orvana
