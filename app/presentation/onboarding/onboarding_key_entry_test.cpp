#include "presentation/onboarding/onboarding_key_entry.hpp"

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <vector>

namespace tarvik {
namespace {

using Kind = OnboardingKeyPhase::Kind;

const std::string openRouterKey = "sk-or-v1-0123456789abcdef0123456789";
const std::string anthropicKey = "sk-ant-api03-0123456789abcdef0123";

// Holds every service call until the test answers it, in the order they were made.
struct Waiters {
    std::deque<std::coroutine_handle<>> handles;
    struct Awaiter {
        Waiters& owner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { owner.handles.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{*this}; }
    void answerFirst() {
        ASSERT_FALSE(handles.empty());
        auto handle = handles.front();
        handles.pop_front();
        handle.resume();
    }
};

struct Rig {
    Waiters waiters;
    AssistantSource source = AssistantSource::key;
    AssistantModel model = AssistantModel::luna;
    CodexHealthState health = CodexHealthState::KeyMissing{};
    std::optional<OpenRouterKeyStatus> status{};
    std::optional<std::string> savedOpenRouter{};
    std::optional<std::string> savedAnthropic{};
    // Answers of the next checks, in order.
    std::deque<std::optional<KeyEntryError>> checkAnswers;
    std::optional<OpenRouterModelSwitchFailure> switchAnswer{};
    std::vector<std::string> checkedKeys;
    int rechecks = 0;
    // The entry's operations started by the test: how many still run, and what any ended with.
    int running = 0;
    std::vector<std::exception_ptr> failures;

    // Starts an operation of the entry the way the window does, keeping its end and its failure.
    template <class T>
    void start(MainTask<T> task) {
        ++running;
        [](MainTask<T> operation, Rig& rig) -> MainTask<void> {
            try {
                co_await std::move(operation);
            } catch (...) {
                rig.failures.push_back(std::current_exception());
            }
            --rig.running;
        }(std::move(task), *this).detach();
    }

    // Answers every call still held, so no operation outlives the test, and checks none failed.
    void settle() {
        while (!waiters.handles.empty()) waiters.answerFirst();
        EXPECT_EQ(running, 0) << "an operation never ended";
        EXPECT_TRUE(failures.empty()) << "an operation ended with an exception";
    }

    OnboardingKeyServices services() {
        OnboardingKeyServices s;
        s.savedSource = [this] { return source; };
        s.model = [this] { return model; };
        s.health = [this] { return health; };
        s.lastReadKeyStatus = [this] { return status; };
        s.maskedOpenRouterKey = [this]() -> MainTask<std::optional<std::string>> { co_return savedOpenRouter; };
        s.maskedAnthropicKey = [this]() -> MainTask<std::optional<std::string>> { co_return savedAnthropic; };
        s.setAssistantSource = [this](AssistantSource chosen) -> MainTask<void> {
            co_await waiters.wait();
            source = chosen;
        };
        s.checkAndSaveSetupKey = [this](TypedKey key) -> MainTask<std::optional<KeyEntryError>> {
            checkedKeys.push_back(key.key);
            co_await waiters.wait();
            // A check still held when the test settles is answered as unreachable.
            if (checkAnswers.empty()) co_return KeyEntryError::unreachable;
            std::optional<KeyEntryError> answer = checkAnswers.front();
            checkAnswers.pop_front();
            if (!answer) {
                source = key.vendor == TypedKey::Vendor::anthropic ? AssistantSource::anthropic : AssistantSource::key;
                (source == AssistantSource::key ? savedOpenRouter : savedAnthropic) = "saved";
                health = CodexHealthState::Ready{};
            }
            co_return answer;
        };
        s.recheckCodex = [this]() -> MainTask<void> {
            ++rechecks;
            co_await waiters.wait();
        };
        s.chooseOpenRouterModel = [this](AssistantModel picked) -> MainTask<std::optional<OpenRouterModelSwitchFailure>> {
            co_await waiters.wait();
            if (!switchAnswer) model = picked;
            co_return switchAnswer;
        };
        return s;
    }
};

TEST(OnboardingKeyEntryTest, APasteIsCheckedAtOnceAndTypingWaitsForReturn) {
    Rig rig;
    OnboardingKeyEntry entry(rig.services());
    EXPECT_FALSE(entry.inputChanged("", "s"));
    EXPECT_FALSE(entry.inputChanged("s", "sk"));
    EXPECT_TRUE(entry.inputChanged("sk", "sk" + openRouterKey));
    EXPECT_EQ(entry.fieldPlaceholder(), "sk-or-\u2026");
}

TEST(OnboardingKeyEntryTest, APasteIsTwoCharactersMoreWhateverTheirBytes) {
    struct Case {
        std::string oldText;
        std::string newText;
        bool isPaste;
    };
    const Case cases[] = {
        {"", "\u00E9", false},                         // é, two bytes
        {"sk", "sk\u00FC", false},                     // ü
        {"", "e\u0301", false},                        // e and a combining accent: one character
        {"", "\U0001F511", false},                     // an emoji, four bytes
        {"", "\U0001F469\u200D\U0001F4BB", false},      // one emoji of three, joined
        {"", "\u00E9\u00E9", true},
        {"sk", "sk\U0001F511\U0001F511", true},
        {"sk-or-v1", "sk-or-v1-0123", true},
    };
    for (const Case& c : cases) {
        Rig rig;
        OnboardingKeyEntry entry(rig.services());
        EXPECT_EQ(entry.inputChanged(c.oldText, c.newText), c.isPaste) << c.oldText << " \u2192 " << c.newText;
    }
}

TEST(OnboardingKeyEntryTest, EachCheckOutcomeBecomesAPhase) {
    struct Case {
        std::optional<KeyEntryError> answer;
        Kind phase;
        bool keptForRetry;
    };
    const Case cases[] = {
        {std::nullopt, Kind::works, false},
        {KeyEntryError::rejected, Kind::rejected, false},
        {KeyEntryError::noCredit, Kind::noCredit, false},
        {KeyEntryError::unreachable, Kind::unreachable, true},
        {KeyEntryError::notSaved, Kind::saveFailed, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        OnboardingKeyEntry entry(rig.services());
        entry.inputChanged("", "  " + openRouterKey + "\n");
        rig.checkAnswers.push_back(c.answer);
        rig.start(entry.check());
        EXPECT_EQ(entry.phase().kind, Kind::checking);
        EXPECT_EQ(entry.input(), "") << "the field empties at once";
        EXPECT_EQ(entry.fieldMaskedKey(), OpenRouterKey::masked(openRouterKey));
        rig.waiters.answerFirst();
        EXPECT_EQ(entry.phase().kind, c.phase);
        EXPECT_EQ(rig.checkedKeys, std::vector<std::string>{openRouterKey});

        rig.checkAnswers.push_back(std::nullopt);
        rig.start(entry.retry());
        if (c.keptForRetry) {
            EXPECT_EQ(rig.checkedKeys.size(), 2u) << "the same key is checked again";
            rig.waiters.answerFirst();
            EXPECT_EQ(entry.phase().kind, Kind::works);
        } else {
            EXPECT_EQ(rig.checkedKeys.size(), 1u);
            EXPECT_EQ(rig.rechecks, 1);
        }
        rig.settle();
    }
}

TEST(OnboardingKeyEntryTest, TextThatIsNoKeyStaysAndIsMarkedUntilTheNextEdit) {
    Rig rig;
    OnboardingKeyEntry entry(rig.services());
    entry.inputChanged("", "   ");
    rig.start(entry.check());
    EXPECT_FALSE(entry.inputIsNotAKey());
    entry.inputChanged("   ", "hello there");
    rig.start(entry.check());
    EXPECT_TRUE(entry.inputIsNotAKey());
    EXPECT_EQ(entry.input(), "hello there");
    EXPECT_TRUE(rig.checkedKeys.empty());
    entry.inputChanged("hello there", "hello ther");
    EXPECT_FALSE(entry.inputIsNotAKey());
    rig.settle();
}

TEST(OnboardingKeyEntryTest, AKeyOfTheOtherVendorMovesThePageToThatVendor) {
    Rig rig;
    OnboardingKeyEntry entry(rig.services());
    ASSERT_EQ(entry.way(), OnboardingKeyWay::openRouter);
    entry.inputChanged("", anthropicKey);
    rig.checkAnswers.push_back(std::nullopt);
    rig.start(entry.check());
    rig.waiters.answerFirst();
    EXPECT_EQ(entry.way(), OnboardingKeyWay::claude);
    EXPECT_TRUE(entry.maskedKeyIsSaved());
    EXPECT_EQ(OnboardingKeyPhases::wayDetail(entry.way(), entry.phase(), entry.model()),
              "Key works. Tarvik uses Claude Haiku 5.5.");
    rig.settle();
}

TEST(OnboardingKeyEntryTest, ALaterOperationWinsAndAnOvertakenOneDropsItsOutcome) {
    Rig rig;
    rig.source = AssistantSource::chatGPT;
    OnboardingKeyEntry entry(rig.services());
    rig.start(entry.prepareToShow(AssistantSource::key));
    EXPECT_EQ(entry.phase().kind, Kind::start);
    rig.start(entry.switchSource(AssistantSource::key));
    // The person pastes a key while the source switch still runs.
    entry.inputChanged("", openRouterKey);
    rig.checkAnswers = {KeyEntryError::rejected};
    rig.start(entry.check());
    rig.waiters.answerFirst();  // the switch ends: overtaken, the check's hold stays
    EXPECT_EQ(entry.phase().kind, Kind::checking);
    // Overlapping starts are refused while the check is held.
    entry.inputChanged("", anthropicKey);
    rig.start(entry.check());
    rig.start(entry.prepareToShow(AssistantSource::anthropic));
    EXPECT_EQ(rig.checkedKeys.size(), 1u);
    EXPECT_EQ(entry.way(), OnboardingKeyWay::openRouter);
    rig.waiters.answerFirst();
    EXPECT_EQ(entry.phase().kind, Kind::rejected);
    rig.settle();
}

TEST(OnboardingKeyEntryTest, ChoosingAModel) {
    struct Case {
        std::optional<OpenRouterModelSwitchFailure> answer;
        std::optional<Kind> held;
        bool keyWorks;
    };
    using F = OpenRouterModelSwitchFailure;
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},
        {F{F::Problem{OpenRouterModelProblem::blocked(AssistantModel::haiku)}}, Kind::modelSwitchFailed, true},
        {F{F::Problem{OpenRouterModelProblem::removed(AssistantModel::haiku)}}, Kind::modelSwitchFailed, true},
        {F{F::Problem{OpenRouterModelProblem::bothBlocked()}}, Kind::modelUnavailable, false},
        {F{F::Key{KeyEntryError::rejected}}, Kind::rejected, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.savedOpenRouter = "sk-or-v1-\u2022\u2022\u2022\u20226789";
        rig.health = CodexHealthState::Ready{};
        OnboardingKeyEntry entry(rig.services());
        rig.start(entry.load());
        rig.start(entry.chooseModel(AssistantModel::luna));
        EXPECT_TRUE(rig.waiters.handles.empty()) << "the model in use is not switched to";
        rig.switchAnswer = c.answer;
        rig.start(entry.chooseModel(AssistantModel::haiku));
        EXPECT_EQ(entry.phase().kind, Kind::checking);
        EXPECT_EQ(entry.pickedModel(), AssistantModel::haiku);
        rig.waiters.answerFirst();
        EXPECT_EQ(entry.heldPhase() ? std::optional(entry.heldPhase()->kind) : std::nullopt, c.held);
        EXPECT_EQ(OnboardingKeyPhases::keyWorks(entry.phase()), c.keyWorks);
        EXPECT_EQ(entry.pickedModel(), std::nullopt);
        rig.settle();
    }
}

TEST(OnboardingKeyEntryTest, WithoutASavedKeyAModelIsStoredWithoutChecking) {
    Rig rig;
    OnboardingKeyEntry entry(rig.services());
    rig.start(entry.chooseModel(AssistantModel::haiku));
    EXPECT_EQ(entry.phase().kind, Kind::start);
    rig.waiters.answerFirst();
    EXPECT_EQ(rig.model, AssistantModel::haiku);
    EXPECT_EQ(OnboardingKeyPhases::privacy(entry.way(), entry.model()),
              "With a key, the text Tarvik reads goes to OpenRouter and then Anthropic.");
    rig.settle();
}

TEST(OnboardingKeyEntryTest, PreparingForAnotherSourceHoldsCheckingOnlyWithASavedKey) {
    Rig rig;
    rig.source = AssistantSource::chatGPT;
    rig.savedAnthropic = "sk-ant-api\u2022\u2022\u2022\u20220123";
    OnboardingKeyEntry entry(rig.services());
    rig.start(entry.prepareToShow(AssistantSource::anthropic));
    EXPECT_EQ(entry.way(), OnboardingKeyWay::claude);
    EXPECT_EQ(entry.phase().kind, Kind::checking);
    EXPECT_EQ(entry.fieldPlaceholder(), "");
    rig.start(entry.prepareToShow(AssistantSource::key));
    EXPECT_EQ(entry.phase().kind, Kind::start);
    EXPECT_EQ(entry.fieldPlaceholder(), "sk-or-\u2026");
    rig.settle();
}

TEST(OnboardingKeyEntryTest, PhasesFromTheViewModelsStanding) {
    struct Case {
        CodexHealthState health;
        std::optional<OpenRouterKeyStatus> status;
        Kind expected;
    };
    const Case cases[] = {
        {CodexHealthState::Ready{}, OpenRouterKeyStatus::works(std::nullopt, std::nullopt, 0), Kind::worksNoLimit},
        {CodexHealthState::Ready{}, OpenRouterKeyStatus::works(10, 5, 5), Kind::works},
        {CodexHealthState::Ready{}, std::nullopt, Kind::works},
        {CodexHealthState::Recovering{}, OpenRouterKeyStatus::unreachable(), Kind::unreachable},
        {CodexHealthState::Recovering{}, std::nullopt, Kind::checking},
        {CodexHealthState::KeyRejected{}, std::nullopt, Kind::rejected},
        {CodexHealthState::KeyNoCredit{}, std::nullopt, Kind::noCredit},
        {CodexHealthState::KeyMissing{}, std::nullopt, Kind::start},
        {CodexHealthState::SignedOut{}, std::nullopt, Kind::start},
    };
    for (const Case& c : cases) EXPECT_EQ(OnboardingKeyPhases::derived(c.health, c.status).kind, c.expected);
    EXPECT_EQ(OnboardingKeyPhases::detail(OnboardingKeyPhase::unavailable(OpenRouterModelProblem::blocked(AssistantModel::luna))),
              "Key works. This key cannot use GPT-6 Luna. Pick Claude Haiku 5.5.");
}

}  // namespace
}  // namespace tarvik
