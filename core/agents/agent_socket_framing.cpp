#include "agents/agent_socket_framing.hpp"

#include <algorithm>

namespace tarvik {

namespace {

// Answered bytes below this are kept rather than moved.
constexpr size_t compactionFloor = 65536;

}  // namespace

AgentSocketFraming::Taken AgentSocketFraming::take() {
    const size_t feed = pending_.find('\n', std::max(scanned_, consumed_));
    if (feed != std::string::npos) {
        Taken taken{Taken::Kind::line, pending_.substr(consumed_, feed - consumed_)};
        consumed_ = scanned_ = feed + 1;
        compact();
        return taken;
    }
    scanned_ = pending_.size();
    if (pending_.size() - consumed_ > maximumLineBytes_) return {Taken::Kind::tooLong};
    return {};
}

void AgentSocketFraming::compact() {
    if (consumed_ == pending_.size()) {
        pending_.clear();
    } else if (consumed_ > compactionFloor && consumed_ * 2 > pending_.size()) {
        pending_.erase(0, consumed_);
    } else {
        return;
    }
    scanned_ -= consumed_;
    consumed_ = 0;
}

}  // namespace tarvik
