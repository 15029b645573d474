#include "onboarding_window_controller.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QVariantList>

#include "backends/codex_installation.hpp"
#include "capture/capture_privacy.hpp"
#include "foundation/log.hpp"
#include "onboarding_key_page.hpp"
#include "screen_placement.hpp"
#include "presentation/settings/assistant_settings_presentation.hpp"
#include "presentation/settings/privacy_tab.hpp"

namespace tarvik {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QVariantMap applicationMap(const BlockedApplication& application) {
    return {{"bundleIdentifier", text(application.bundleIdentifier.value_or(""))},
            {"displayName", text(application.displayName)}};
}

std::optional<AssistantSource> sourceNamed(const QString& name) {
    return enumFromRaw<AssistantSource>(name.toStdString());
}

}  // namespace

OnboardingWindowController::OnboardingWindowController(Dependencies dependencies, OnboardingFlowModel flow,
                                                       std::function<void(OnboardingReason, bool)> onFinish,
                                                       std::function<void()> onOpenSettings, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      flow_(std::move(flow)),
      onFinish_(std::move(onFinish)),
      onOpenSettings_(std::move(onOpenSettings)) {
    AppViewModel& model = *dependencies_.viewModel;
    keyEntry_ = std::make_unique<OnboardingKeyEntry>(OnboardingKeyPage::services(dependencies_.viewModel));
    keyEntry_->onChange = [this] { publish(); };
    keyEntry_->load().detach();
    chatGPTWasSignedIn_ = model.isChatGPTRouteReady();
    opensAtLogin_ = model.loginItemStatus() == LoginItemStatus::enabled || flow_.reason == OnboardingReason::firstRun;
    viewModelSubscription_ = model.changed().connect([this](ViewModelField field) {
        if (field == ViewModelField::state || field == ViewModelField::codexHealth ||
            field == ViewModelField::lastReadKeyStatus || field == ViewModelField::loginItemStatus) {
            publish();
        }
    });
    followStepTask();
    // Resumed on the private-apps page, the scan starts as the page comes on screen.
    if (flow_.currentStep() == OnboardingStep::blockedApplications) loadInstalledApplications();
}

OnboardingWindowController::~OnboardingWindowController() {
    taskStop_.request_stop();
    dependencies_.viewModel->changed().disconnect(viewModelSubscription_);
    if (window_) delete window_.data();
}

void OnboardingWindowController::show(QQmlEngine& engine) {
    if (!window_) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tarvik/onboarding/OnboardingWindow.qml")));
        QObject* created = component.createWithInitialProperties({{"controller", QVariant::fromValue<QObject*>(this)}});
        window_ = qobject_cast<QQuickWindow*>(created);
        if (!window_) {
            log(appSubsystem, "Setup", LogLevel::error, "The setup window could not be made: {}",
                {component.errorString().toStdString()});
            delete created;
            return;
        }
        centreOnScreen(*window_);
        if (flow_.currentStep() && !lastShownStep_) {
            lastShownStep_ = flow_.currentStep();
            dependencies_.viewModel->recordOnboardingStepShown(*lastShownStep_);
        }
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
}

QQuickWindow* OnboardingWindowController::window() const { return window_.data(); }

QString OnboardingWindowController::step() const {
    const std::optional<OnboardingStep> current = flow_.currentStep();
    return current ? text(std::string(rawValue(*current))) : QString();
}

OnboardingContinueButton OnboardingWindowController::continueButton() const {
    return OnboardingPages::continueButton(flow_, screenReadingIsStillOff());
}

bool OnboardingWindowController::screenReadingIsStillOff() const {
    return accessibilityPermissionRequested_ && !flow_.status.accessibilityGranted && failedChecksSinceRequest_ >= 2;
}

const std::vector<BlockedApplication>& OnboardingWindowController::blockedApplications() const {
    return dependencies_.viewModel->state().preferences.blockedApplications;
}

std::vector<SuggestedApplication> OnboardingWindowController::suggestions() const {
    return BlockSuggestions::suggestions(installedApplications_, blockedApplications());
}

QVariantMap OnboardingWindowController::page() const {
    const AppViewModel& model = *dependencies_.viewModel;
    QVariantMap page;
    const std::optional<OnboardingStep> current = flow_.currentStep();
    if (!current) return page;
    switch (*current) {
    case OnboardingStep::welcome: {
        QVariantList rows;
        for (const OnboardingSampleRow& row : OnboardingPages::welcomeRows(model.currentTime(), model.timeZone())) {
            rows.append(QVariantMap{{"title", text(row.title)},
                                    {"trackTitle", text(row.trackTitle.value_or(""))},
                                    {"tint", text(row.tint)},
                                    {"appName", text(row.appName)},
                                    {"bundleIdentifier", text(row.bundleIdentifier.value_or(""))},
                                    {"age", text(row.age)}});
        }
        page["welcomeRows"] = rows;
        break;
    }
    case OnboardingStep::choose: page["chatGPTSignedIn"] = chatGPTWasSignedIn_; break;
    case OnboardingStep::codex: {
        const OnboardingCodexRows rows = OnboardingPages::codexRows(model.codexHealth());
        const char* signIn = rows.signIn == OnboardingCodexRows::SignIn::signedIn ? "signedIn"
                             : rows.signIn == OnboardingCodexRows::SignIn::waiting ? "waiting"
                                                                                    : "notYet";
        page["codexRows"] = QVariantMap{{"codexFound", rows.codexFound},
                                        {"codexDetail", text(OnboardingPages::codexStepDetail(rows))},
                                        {"signIn", signIn},
                                        {"signInDetail", text(OnboardingPages::signInDetail(rows.signIn))},
                                        {"installAction", rows.codexAction.has_value()},
                                        {"signInAction", rows.signInAction.has_value()}};
        page["codexIsCelebrating"] = codexIsCelebrating_;
        page["installCommand"] = text(std::string(AssistantSettingsCopy::codexInstallCommand));
        page["installNeeds"] = text(std::string(AssistantSettingsCopy::codexInstallNeeds));
        page["canRunInTerminal"] =
            dependencies_.isInstalled &&
            OnboardingPages::terminalCommand({"codex", "login"}, dependencies_.isInstalled).has_value();
        break;
    }
    case OnboardingStep::key: page["key"] = OnboardingKeyPage::values(*keyEntry_); break;
    case OnboardingStep::screenAwareness: {
        page["isStillOff"] = screenReadingIsStillOff();
        QStringList facts;
        for (const std::string& fact : OnboardingPages::screenReadingFacts(flow_.assistantSource.value_or(AssistantSource::chatGPT)))
            facts << text(fact);
        page["facts"] = facts;
        const OnboardingStillOff off = OnboardingPages::stillOff(dependencies_.desktop);
        page["stillOffLine"] = text(off.line);
        page["stillOffDetail"] = text(off.detail);
        page["stillOffCommand"] = text(off.switchCommand);
        page["analyticsLine"] = text(OnboardingPages::analyticsLine(model.analytics() != nullptr));
        page["canOpenAccessibilitySettings"] = off.settingsCommand.has_value();
        break;
    }
    case OnboardingStep::blockedApplications: {
        const std::vector<SuggestedApplication> suggested = suggestions();
        const std::vector<BlockedApplication>& blocked = blockedApplications();
        QVariantList suggestionList, blockedList, runningList;
        for (const SuggestedApplication& suggestion : suggested) suggestionList.append(applicationMap(suggestion.blockedApplication()));
        for (const BlockedApplication& application : blocked) blockedList.append(applicationMap(application));
        for (const BlockedApplication& application : availableRunningApplications())
            runningList.append(applicationMap(application));
        const OnboardingListHeights heights = OnboardingPages::listHeights(static_cast<int64_t>(suggested.size()),
                                                                           static_cast<int64_t>(blocked.size()));
        page["suggestions"] = suggestionList;
        page["blocked"] = blockedList;
        page["running"] = runningList;
        page["heights"] = QVariantMap{{"suggested", heights.suggested}, {"blocked", heights.blocked}, {"spare", heights.spare}};
        page["blockAllLabel"] = text(OnboardingPages::blockAllLabel(static_cast<int64_t>(suggested.size())));
        break;
    }
    case OnboardingStep::firstResult: {
        const OnboardingFirstResultPhase shown = OnboardingPages::shownFirstResultPhase(
            flow_, firstResultPhase_, firstResultBlockedApplications_, blockedApplications());
        const char* names[] = {"reading", "result", "quiet", "sample", "unreachable", "unanswered"};
        page["firstResultPhase"] = names[static_cast<int>(shown.kind)];
        const OnboardingFirstResultHeading heading = OnboardingPages::firstResultHeading(shown);
        page["firstResultTitle"] = text(heading.title);
        page["firstResultLine"] = text(heading.line);
        page["firstResultRetry"] = text(heading.retryLabel);
        if (shown.result) {
            page["resultTitle"] = text(shown.result->title);
            page["resultAppName"] = text(shown.result->appName);
            page["resultBundleIdentifier"] = text(shown.result->bundleIdentifier.value_or(""));
        }
        break;
    }
    case OnboardingStep::finish: {
        page["canFinish"] = flow_.canFinish();
        QVariantList items;
        for (const OnboardingUnresolvedItem& item : OnboardingPages::unresolvedItems(flow_))
            items.append(QVariantMap{{"id", text(item.id)}, {"title", text(item.title)}, {"detail", text(item.detail)}});
        page["unresolved"] = items;
        page["opensAtLogin"] = opensAtLogin_;
        QVariantList tiles;
        for (const OnboardingFinishTile& tile : OnboardingPages::finishTiles(dependencies_.desktop)) {
            const char* kinds[] = {"tray", "shortcut", "launcher"};
            tiles.append(QVariantMap{{"kind", kinds[static_cast<int>(tile.kind)]},
                                     {"label", text(tile.label)},
                                     {"spokenLabel", text(tile.spokenLabel)}});
        }
        page["tiles"] = tiles;
        page["note"] = text(OnboardingPages::finishNote(dependencies_.desktop).value_or(""));
        break;
    }
    }
    return page;
}

void OnboardingWindowController::settleStatus(OnboardingStepStatus status) {
    flow_.settleStatus(status);
    chatGPTWasSignedIn_ = chatGPTWasSignedIn_ || dependencies_.viewModel->isChatGPTRouteReady();
    publish();
}

void OnboardingWindowController::setHasTrayHost(bool present) {
    if (dependencies_.desktop.hasTrayHost == present) return;
    dependencies_.desktop.hasTrayHost = present;
    publish();
}

void OnboardingWindowController::publish() {
    // The key page's phase decides whether its step may be left.
    if (flow_.currentStep() == OnboardingStep::key) {
        const bool works = OnboardingKeyPhases::keyWorks(keyEntry_->phase());
        if (works != flow_.status.codexReady) {
            OnboardingStepStatus status = flow_.status;
            status.codexReady = works;
            flow_.updateStatus(status);
        }
    }
    followStepTask();
    Q_EMIT changed();
}

void OnboardingWindowController::stepMoved() {
    const std::optional<OnboardingStep> current = flow_.currentStep();
    if (current && current != lastShownStep_ && window_) {
        dependencies_.viewModel->recordOnboardingStepShown(*current);
    }
    lastShownStep_ = current;
    if (current == OnboardingStep::blockedApplications) loadInstalledApplications();
    publish();
}

void OnboardingWindowController::updateFlowStatus(std::optional<bool> codexReady, std::optional<bool> accessibilityGranted) {
    OnboardingStepStatus status = flow_.status;
    if (codexReady) status.codexReady = *codexReady;
    if (accessibilityGranted) status.accessibilityGranted = *accessibilityGranted;
    flow_.updateStatus(status);
}

void OnboardingWindowController::advance() {
    navigationDirection_ = 1;
    if (const std::optional<OnboardingStep> left = flow_.currentStep())
        dependencies_.viewModel->recordOnboardingStepCompleted(*left);
    flow_.advance();
    dependencies_.viewModel->recordOnboardingStep(flow_.currentStep());
    stepMoved();
}

void OnboardingWindowController::goBack() {
    navigationDirection_ = -1;
    flow_.goBack();
    dependencies_.viewModel->recordOnboardingStep(flow_.currentStep());
    stepMoved();
}

void OnboardingWindowController::skipKey() {
    if (flow_.currentStep() != OnboardingStep::key) return;
    navigationDirection_ = 1;
    flow_.skipKey();
    dependencies_.viewModel->recordOnboardingStep(flow_.currentStep());
    stepMoved();
}

void OnboardingWindowController::showChosenWay(AssistantSource source) {
    if (flow_.currentStep() != OnboardingStep::choose) return;
    navigationDirection_ = 1;
    dependencies_.viewModel->recordOnboardingStepCompleted(OnboardingStep::choose);
    flow_.choose(source);
    dependencies_.viewModel->recordOnboardingStep(flow_.currentStep());
    stepMoved();
}

void OnboardingWindowController::continueFromCurrentStep() {
    const std::optional<OnboardingStep> current = flow_.currentStep();
    if (!current || finished_) return;
    if (!continueButton().shown || !continueButton().prominent) return;
    AppViewModel& model = *dependencies_.viewModel;
    if (*current == OnboardingStep::screenAwareness && !flow_.status.accessibilityGranted) {
        accessibilityPermissionRequested_ = true;
        failedChecksSinceRequest_ = 0;
        model.recordOnboardingStep(current);
        model.requestAccessibilityPermission();
        // The poll starts again now, so a granted access moves on without the still-off page.
        taskStarted_ = false;
        publish();
        return;
    }
    if (*current != OnboardingStep::finish) {
        advance();
        return;
    }
    if (!flow_.canFinish()) return;
    finished_ = true;
    const bool consent = flow_.reason == OnboardingReason::firstRun;
    model.recordOnboardingStepCompleted(OnboardingStep::finish);
    model.setLaunchAtLoginEnabled(opensAtLogin_, true);
    taskStop_.request_stop();
    if (window_) window_->hide();
    if (onFinish_) onFinish_(flow_.reason, consent);
}

void OnboardingWindowController::choose(const QString& source) {
    const std::optional<AssistantSource> chosen = sourceNamed(source);
    if (chosen) chooseTask(*chosen).detach();
}

MainTask<void> OnboardingWindowController::chooseTask(AssistantSource source) {
    if (flow_.currentStep() != OnboardingStep::choose || isChoosing_) co_return;
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<AppViewModel> model = dependencies_.viewModel;
    isChoosing_ = true;
    if (AssistantSources::usesKey(source)) {
        co_await keyEntry_->prepareToShow(source);
        if (alive.expired()) co_return;
        isChoosing_ = false;
        updateFlowStatus(OnboardingKeyPhases::keyWorks(keyEntry_->phase()), std::nullopt);
        showChosenWay(source);
        co_await keyEntry_->switchSource(source);
        co_return;
    }
    co_await model->setAssistantSource(AssistantSource::chatGPT);
    if (alive.expired()) co_return;
    isChoosing_ = false;
    chatGPTWasSignedIn_ = model->isChatGPTRouteReady();
    updateFlowStatus(chatGPTWasSignedIn_, std::nullopt);
    showChosenWay(AssistantSource::chatGPT);
}

void OnboardingWindowController::keyInputChanged(const QString& oldText, const QString& newText) {
    OnboardingKeyPage::edited(*keyEntry_, oldText, newText);
}

void OnboardingWindowController::checkKey() { keyEntry_->check().detach(); }
void OnboardingWindowController::retryKey() { keyEntry_->retry().detach(); }

void OnboardingWindowController::chooseModel(const QString& model) { OnboardingKeyPage::modelPicked(*keyEntry_, model); }

void OnboardingWindowController::openLink(const QString& url) {
    if (dependencies_.openURL) dependencies_.openURL(url.toStdString());
}

void OnboardingWindowController::openCodexInstallPage() { openLink(QString::fromUtf8(OnboardingPages::codexInstallURL)); }

void OnboardingWindowController::copySignInCommand() {
    if (dependencies_.copyText) dependencies_.copyText(OnboardingPages::codexSignInCommand);
}

void OnboardingWindowController::runSignInCommand() {
    if (!dependencies_.isInstalled || !dependencies_.spawn) return;
    runSignIn().detach();
}

// The tool by the path discovery finds it at: installed into ~/.local/bin after the login began,
// it is not on the session's PATH yet, and a bare "codex" would not start in the terminal.
MainTask<void> OnboardingWindowController::runSignIn() {
    const std::weak_ptr<bool> alive = alive_;
    std::optional<CodexInstallation> found;
    try {
        found = co_await runBlocking(dependencies_.runner, *dependencies_.main,
                                     [] { return CodexInstallation::discover(currentEnvironment()); });
    } catch (...) {
        found.reset();
    }
    if (alive.expired()) co_return;
    const std::string tool = found ? found->executableURL.string() : "codex";
    const auto argv = OnboardingPages::terminalCommand({tool, "login"}, dependencies_.isInstalled);
    if (argv && !dependencies_.spawn(*argv)) {
        log(appSubsystem, "Setup", LogLevel::error, "The terminal for the Codex sign-in did not start", {});
    }
}

void OnboardingWindowController::openAccessibilitySettings() {
    const std::optional<std::vector<std::string>>& command = dependencies_.desktop.accessibilitySettingsCommand;
    if (command && dependencies_.spawn && !dependencies_.spawn(*command))
        log(appSubsystem, "Setup", LogLevel::error, "The accessibility settings did not start", {});
}

void OnboardingWindowController::copyAccessibilityCommand() {
    if (dependencies_.copyText) dependencies_.copyText(std::string(OnboardingPages::accessibilitySwitchCommand));
}

void OnboardingWindowController::loadInstalledApplications() {
    if (!installedApplications_.empty()) return;
    loadApplications(dependencies_.installedApplications, &OnboardingWindowController::installedApplications_,
                     &OnboardingWindowController::installedApplicationsLoading_)
        .detach();
}

// The folders and the bus are read away from the main thread; the page shows what it had until
// the answer comes.
MainTask<void> OnboardingWindowController::loadApplications(std::function<std::vector<BlockedApplication>()> read,
                                                            std::vector<BlockedApplication> OnboardingWindowController::*into,
                                                            bool OnboardingWindowController::*loading) {
    if (this->*loading || !read) co_return;
    this->*loading = true;
    const std::weak_ptr<bool> alive = alive_;
    const auto* reading = &read;
    std::vector<BlockedApplication> found;
    try {
        found = co_await runBlocking(dependencies_.runner, *dependencies_.main, [reading] { return (*reading)(); });
    } catch (...) {
        found.clear();
    }
    if (alive.expired()) co_return;
    this->*loading = false;
    this->*into = std::move(found);
    publish();
}

void OnboardingWindowController::blockAll() {
    std::vector<BlockedApplication> all;
    for (const SuggestedApplication& suggestion : suggestions()) all.push_back(suggestion.blockedApplication());
    if (!all.empty()) dependencies_.viewModel->addBlockedApplications(all);
}

void OnboardingWindowController::blockSuggestion(int index) {
    const std::vector<SuggestedApplication> suggested = suggestions();
    if (index < 0 || index >= static_cast<int>(suggested.size())) return;
    dependencies_.viewModel->addBlockedApplication(suggested[static_cast<size_t>(index)].blockedApplication());
}

void OnboardingWindowController::unblock(int index) {
    const std::vector<BlockedApplication> blocked = blockedApplications();
    if (index < 0 || index >= static_cast<int>(blocked.size())) return;
    dependencies_.viewModel->removeBlockedApplication(blocked[static_cast<size_t>(index)]);
}

std::vector<BlockedApplication> OnboardingWindowController::availableRunningApplications() const {
    return BlockedApplicationSelection::availableRunningApplications(runningApplications_, blockedApplications());
}

void OnboardingWindowController::refreshRunning() {
    loadApplications(dependencies_.runningApplications, &OnboardingWindowController::runningApplications_,
                     &OnboardingWindowController::runningApplicationsLoading_)
        .detach();
}

void OnboardingWindowController::blockRunning(int index) {
    const std::vector<BlockedApplication> available = availableRunningApplications();
    if (index < 0 || index >= static_cast<int>(available.size())) return;
    dependencies_.viewModel->addBlockedApplication(available[static_cast<size_t>(index)]);
}

void OnboardingWindowController::blockChosenApplication(const QString& path) {
    if (!dependencies_.applicationAt) return;
    if (const std::optional<BlockedApplication> chosen = dependencies_.applicationAt(path.toStdString()))
        dependencies_.viewModel->addBlockedApplication(*chosen);
}

void OnboardingWindowController::setOpensAtLogin(bool on) {
    opensAtLogin_ = on;
    Q_EMIT changed();
}

void OnboardingWindowController::retryFirstLook() {
    if (flow_.currentStep() != OnboardingStep::firstResult || !firstResultPhase_ ||
        !firstResultPhase_->failed()) {
        return;
    }
    taskStarted_ = false;
    followStepTask();
}

void OnboardingWindowController::openSettings() {
    if (onOpenSettings_) onOpenSettings_();
}

void OnboardingWindowController::followStepTask() {
    const std::optional<OnboardingStep> current = flow_.currentStep();
    std::optional<std::vector<BlockedApplication>> blocked;
    if (current == OnboardingStep::firstResult) blocked = blockedApplications();
    if (finished_ || (taskStarted_ && current == taskStep_ && blocked == taskBlocked_)) return;
    taskStarted_ = true;
    taskStop_.request_stop();
    taskStop_ = std::stop_source();
    taskStep_ = current;
    taskBlocked_ = blocked;
    runCurrentStepTask(taskStop_.get_token()).detach();
}

MainTask<bool> OnboardingWindowController::wait(double seconds, std::stop_token stop) {
    co_return co_await sleepOnMain(*dependencies_.timer, *dependencies_.main, seconds, std::move(stop));
}

MainTask<bool> OnboardingWindowController::accessibilityAccess() {
    const std::shared_ptr<AppViewModel> owner = dependencies_.viewModel;
    AppViewModel* model = owner.get();
    bool granted = false;
    try {
        granted = co_await runBlocking(dependencies_.runner, *dependencies_.main, [model] { return model->hasAccessibilityAccess(); });
    } catch (...) {
        granted = false;
    }
    co_return granted;
}

MainTask<void> OnboardingWindowController::runCurrentStepTask(std::stop_token stop) {
    switch (flow_.currentStep().value_or(OnboardingStep::welcome)) {
    case OnboardingStep::codex: co_await monitorCodexInstallation(stop); break;
    case OnboardingStep::screenAwareness: co_await monitorScreenPermission(stop); break;
    case OnboardingStep::firstResult: co_await findFirstResult(stop); break;
    case OnboardingStep::finish: co_await keepFinishFresh(stop); break;
    default: break;
    }
}

MainTask<void> OnboardingWindowController::monitorCodexInstallation(std::stop_token stop) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<AppViewModel> model = dependencies_.viewModel;
    while (!stop.stop_requested() && flow_.currentStep() == OnboardingStep::codex) {
        const bool wasReady = flow_.status.codexReady;
        co_await model->recheckCodex();
        if (alive.expired() || stop.stop_requested()) co_return;
        updateFlowStatus(model->isChatGPTRouteReady(), std::nullopt);
        if (flow_.status.codexReady) {
            chatGPTWasSignedIn_ = true;
            codexIsCelebrating_ = !wasReady;
            publish();
            if (wasReady) co_return;
            co_await wait(0.6, stop);
            if (alive.expired()) co_return;
            codexIsCelebrating_ = false;
            publish();
            co_return;
        }
        publish();
        if (!co_await wait(2, stop) || alive.expired()) break;
    }
    if (alive.expired()) co_return;
    codexIsCelebrating_ = false;
}

MainTask<void> OnboardingWindowController::monitorScreenPermission(std::stop_token stop) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<AppViewModel> model = dependencies_.viewModel;
    const bool grantedAtStart = flow_.status.accessibilityGranted;
    while (!stop.stop_requested() && flow_.currentStep() == OnboardingStep::screenAwareness) {
        const bool granted = co_await accessibilityAccess();
        if (alive.expired() || stop.stop_requested()) co_return;
        model->updateObservationPermissionStatus(granted, model->currentTime());
        updateFlowStatus(std::nullopt, granted);
        if (!granted && accessibilityPermissionRequested_) ++failedChecksSinceRequest_;
        if (granted) {
            if (!grantedAtStart) {
                advance();
            } else {
                publish();
            }
            co_return;
        }
        publish();
        if (!co_await wait(1, stop) || alive.expired()) co_return;
    }
}

MainTask<void> OnboardingWindowController::keepFinishFresh(std::stop_token stop) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<AppViewModel> model = dependencies_.viewModel;
    int pass = 0;
    while (!stop.stop_requested() && flow_.currentStep() == OnboardingStep::finish) {
        bool granted = flow_.status.accessibilityGranted;
        if (!granted) {
            granted = co_await accessibilityAccess();
            if (alive.expired() || stop.stop_requested()) co_return;
            model->updateObservationPermissionStatus(granted, model->currentTime());
        }
        bool ready = flow_.status.codexReady;
        if (!ready && pass % 2 == 0) {
            ready = co_await model->chosenSourceIsReadyOnFinishTick();
            if (alive.expired() || stop.stop_requested()) co_return;
        }
        updateFlowStatus(ready, granted);
        publish();
        if (ready && granted) co_return;
        ++pass;
        if (!co_await wait(1, stop) || alive.expired()) co_return;
    }
}

MainTask<void> OnboardingWindowController::findFirstResult(std::stop_token stop) {
    if (flow_.skippedKey && !flow_.status.codexReady) co_return;
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<AppViewModel> model = dependencies_.viewModel;
    while (!stop.stop_requested()) {
        const std::vector<BlockedApplication> asked = blockedApplications();
        // A kept outcome shows again on coming back; a failed call is tried again instead.
        if (firstResultPhase_ && firstResultPhase_->kind != OnboardingFirstResultPhase::Kind::reading &&
            !firstResultPhase_->failed() &&
            firstResultBlockedApplications_ && OnboardingPages::sameApplications(*firstResultBlockedApplications_, asked)) {
            co_return;
        }
        firstResultPhase_ = OnboardingFirstResultPhase::reading();
        firstResultBlockedApplications_ = asked;
        Q_EMIT changed();
        const FirstLookOutcome found = co_await model->findFirstResult();
        if (alive.expired() || stop.stop_requested()) co_return;
        if (OnboardingPages::sameApplications(blockedApplications(), asked)) {
            firstResultPhase_ = found.result        ? OnboardingFirstResultPhase::found(*found.result)
                                : found.timedOut    ? OnboardingFirstResultPhase::unanswered(found.reason)
                                : found.unreachable ? OnboardingFirstResultPhase::unreachable(found.reason)
                                                    : OnboardingFirstResultPhase::quiet();
            Q_EMIT changed();
            co_return;
        }
    }
}

}  // namespace tarvik
