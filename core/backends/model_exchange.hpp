#pragma once

// The HTTP exchanges of one model call, made under the brain request's id so that cancelling
// the request stops them: both API transports send through here.

#include <exception>
#include <optional>
#include <vector>

#include "backends/codex_process_controller.hpp"
#include "foundation/http.hpp"
#include "foundation/uuid.hpp"

namespace tarvik::ModelExchange {

struct Outcome {
    // The service's answer, whatever its status.
    std::optional<HttpResponse> response{};
    // CodexBrainError::canceled or timedOut, or invalidResponse for an answer over the size cap.
    std::exception_ptr error{};
    // Neither: the exchange failed without an answer (no connection, a dropped connection, a
    // body cut short, TLS refused).
};

// Sends the requests at once on the calling thread and waits for all of them. Throws
// CodexBrainError::canceled, with nothing sent, when the request id is not registered with the
// controller or its cancellation is requested. Once the outcomes are in, a requested
// cancellation turns every one into `canceled`: a cancellation wins over an answer.
std::vector<Outcome> perform(HttpSession& session, std::vector<HttpRequest> requests,
                             CodexProcessController& controller, const Uuid& requestID);

}  // namespace tarvik::ModelExchange
