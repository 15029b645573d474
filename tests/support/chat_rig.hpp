#pragma once

// A view model over a real state file and database with a scripted brain for the chat: the model
// calls run on the test's executor, the retry's and the undo's waits on the manual timer, and the
// boot-time clock is the rig's manual clock.

#include <memory>
#include <string>
#include <vector>

#include "support/fake_brain.hpp"
#include "support/fake_login_item_manager.hpp"
#include "support/recording_analytics_sink.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik::testing {

class ChatRig : public ViewModelRig {
public:
    AppViewModel::Collaborators collaborators() {
        AppViewModel::Collaborators c = ViewModelRig::collaborators();
        c.brain = brain;
        c.analytics = analytics;
        c.monotonicClock = clock;
        c.loginItemManager = loginItems;
        c.hasAccessibilityAccess = [] { return true; };
        return c;
    }
    AppViewModel& make() { return ViewModelRig::make(collaborators()); }
    using ViewModelRig::make;

    // Runs what is queued until nothing is left: the model call, the answer, the saves.
    void settle() {
        for (int round = 0; round < 20 && executor.drain() > 0; ++round) {
        }
    }

    // The conversation's texts, oldest first.
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const ChatMessage& message : model->state().conversation) result.push_back(message.text);
        return result;
    }
    // The chips under a message.
    std::vector<std::string> chips(const Uuid& messageID) const {
        std::vector<std::string> result;
        const auto found = model->appliedChangesByMessageID().find(messageID);
        if (found == model->appliedChangesByMessageID().end()) return result;
        for (const AppliedChangeChip& chip : found->second) result.push_back(chip.summary);
        return result;
    }
    const ChatMessage& last() const { return model->state().conversation.back(); }

    std::shared_ptr<FakeBrain> brain = std::make_shared<FakeBrain>();
    std::shared_ptr<RecordingAnalyticsSink> analytics = std::make_shared<RecordingAnalyticsSink>();
    std::shared_ptr<FakeLoginItemManager> loginItems = std::make_shared<FakeLoginItemManager>();
};

// A reply without changes.
inline BrainResponse replying(std::string reply, std::optional<PetMood> mood = std::nullopt) {
    BrainResponse response;
    response.reply = std::move(reply);
    response.mood = mood;
    return response;
}

}  // namespace tarvik::testing
