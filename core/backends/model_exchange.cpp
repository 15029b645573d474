#include "backends/model_exchange.hpp"

#include <memory>
#include <string>

#include "backends/codex_brain_error.hpp"

namespace tarvik::ModelExchange {

namespace {

// A transfer as the process controller sees it: the calling thread runs it right after the
// controller lets it start, so resuming has nothing to do.
class TransferTask final : public CodexProcessController::DataTask {
public:
    explicit TransferTask(std::shared_ptr<HttpTransfer> transfer) : transfer_(std::move(transfer)) {}
    void resume() override {}
    void cancel() override { transfer_->cancel(); }

private:
    std::shared_ptr<HttpTransfer> transfer_;
};

}  // namespace

std::vector<Outcome> perform(HttpSession& session, std::vector<HttpRequest> requests,
                             CodexProcessController& controller, const Uuid& requestID) {
    std::vector<std::shared_ptr<HttpTransfer>> transfers;
    for (HttpRequest& request : requests) {
        auto transfer = std::make_shared<HttpTransfer>(std::move(request));
        if (!controller.launch(std::make_shared<TransferTask>(transfer), requestID)) {
            for (const auto& launched : transfers) launched->cancel();
            throw CodexBrainError::canceled();
        }
        transfers.push_back(std::move(transfer));
    }
    session.perform(transfers);

    const bool cancelled = controller.isCancellationRequested(requestID);
    std::vector<Outcome> outcomes;
    for (const auto& transfer : transfers) {
        Outcome outcome;
        if (cancelled) {
            outcome.error = std::make_exception_ptr(CodexBrainError::canceled());
        } else {
            try {
                outcome.response = transfer->response();
            } catch (const HttpError& error) {
                switch (error.code()) {
                    case HttpError::Code::timedOut:
                        outcome.error = std::make_exception_ptr(CodexBrainError::timedOut());
                        break;
                    case HttpError::Code::cancelled:
                        outcome.error = std::make_exception_ptr(CodexBrainError::canceled());
                        break;
                    case HttpError::Code::tooLarge:
                        outcome.error = std::make_exception_ptr(CodexBrainError::invalidResponse(
                            "the response is larger than " +
                            std::to_string(transfer->request().maximumResponseBytes) + " bytes"));
                        break;
                    case HttpError::Code::failed:
                        break;
                }
            }
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

}  // namespace tarvik::ModelExchange
