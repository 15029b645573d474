#include "support/fake_accessibility_tree.hpp"

#include <algorithm>

namespace tarvik::testing {

namespace {

bool isApiDisabled(int code) { return code == static_cast<int>(AccessibilityErrorCode::apiDisabled); }
bool isIgnorable(int code) {
    return code == static_cast<int>(AccessibilityErrorCode::noValue) ||
           code == static_cast<int>(AccessibilityErrorCode::attributeUnsupported);
}

std::string applicationReference(int32_t processIdentifier) { return "app:" + std::to_string(processIdentifier); }

}  // namespace

class FakeAccessibilityTreeClient final : public AccessibilityTreeAccessing {
public:
    explicit FakeAccessibilityTreeClient(std::shared_ptr<FakeAccessibilityTree> tree) : tree_(std::move(tree)) {}

    void setSystemWideMessagingTimeout(float seconds) override {
        tree_->enter({"setSystemWideMessagingTimeout", "system"});
        std::lock_guard lock(tree_->mutex_);
        tree_->messagingTimeouts_[0] = seconds;
    }

    void setMessagingTimeout(int32_t processIdentifier, float seconds) override {
        tree_->enter({"setMessagingTimeout", applicationReference(processIdentifier)});
        std::lock_guard lock(tree_->mutex_);
        tree_->messagingTimeouts_[processIdentifier] = seconds;
    }

    bool isRunningApplication(int32_t processIdentifier) override {
        tree_->enter({"isRunningApplication", applicationReference(processIdentifier)});
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(processIdentifier);
        return found != tree_->applications_.end() && found->second.running;
    }

    int32_t ownProcessIdentifier() const override { return tree_->ownProcessIdentifier_; }

    std::optional<AccessibilityElement> focusedWindow(int32_t processIdentifier) override {
        tree_->enter({"focusedWindow", applicationReference(processIdentifier)});
        std::lock_guard lock(tree_->mutex_);
        const FakeAccessibilityTree::Application& app = runningApplication(processIdentifier);
        for (const char* attribute : {"AXFocusedWindow", "AXMainWindow"}) {
            if (const auto error = app.errors.find(attribute); error != app.errors.end()) {
                if (isApiDisabled(error->second)) throw AccessibilityError(error->second);
                continue;
            }
            const auto& window = std::string_view(attribute) == "AXFocusedWindow" ? app.focusedWindow : app.mainWindow;
            if (window) return element(*window);
        }
        if (const auto error = app.errors.find("AXWindows"); error != app.errors.end()) throw AccessibilityError(error->second);
        if (app.windows.empty()) return std::nullopt;
        return element(app.windows.front());
    }

    std::vector<AccessibilityElement> windows(int32_t processIdentifier) override {
        tree_->enter({"windows", applicationReference(processIdentifier)});
        std::lock_guard lock(tree_->mutex_);
        const FakeAccessibilityTree::Application& app = runningApplication(processIdentifier);
        if (const auto error = app.errors.find("AXWindows"); error != app.errors.end()) throw AccessibilityError(error->second);
        std::vector<AccessibilityElement> result;
        for (const std::string& window : app.windows) result.push_back(element(window));
        return result;
    }

    std::string windowName(const AccessibilityElement& window) override {
        tree_->enter({"windowName", window.reference});
        std::lock_guard lock(tree_->mutex_);
        const FakeAccessibilityTree::Node& node = find(window);
        if (const auto error = node.errors.find("AXTitle"); error != node.errors.end()) {
            if (isApiDisabled(error->second)) throw AccessibilityError(error->second);
            return {};
        }
        return node.text.title.value_or("");
    }

    AccessibilityElementMetadata metadata(const AccessibilityElement& element) override {
        tree_->enter({"metadata", element.reference});
        std::lock_guard lock(tree_->mutex_);
        const FakeAccessibilityTree::Node& node = find(element);
        std::optional<int> failure;
        bool recorded = false;
        for (const char* attribute : {"AXRole", "AXSubrole"}) {
            if (const auto error = node.errors.find(attribute); error != node.errors.end()) {
                if (!isIgnorable(error->second)) {
                    recorder_.record(AccessibilityReadFailureStage::metadata, attribute, error->second);
                    recorded = true;
                }
                if (!failure) failure = error->second;
            }
        }
        if (failure && !recorded) recorder_.record(AccessibilityReadFailureStage::metadata, "multipleAttributes", *failure);
        if (failure) throw AccessibilityError(*failure);
        return AccessibilityElementMetadata{node.role, node.subrole};
    }

    AccessibilityElementText text(const AccessibilityElement& element) override {
        tree_->enter({"text", element.reference});
        std::lock_guard lock(tree_->mutex_);
        const FakeAccessibilityTree::Node& node = find(element);
        AccessibilityElementText result = node.text;
        const std::pair<const char*, std::optional<std::string>*> attributes[] = {
            {"AXValue", &result.value},
            {"AXTitle", &result.title},
            {"AXDescription", &result.elementDescription},
            {"AXHelp", &result.help},
            {"AXPlaceholderValue", &result.placeholder},
            {"AXValueDescription", &result.valueDescription},
        };
        for (const auto& [attribute, value] : attributes) {
            const auto error = node.errors.find(attribute);
            if (error == node.errors.end()) continue;
            if (isApiDisabled(error->second)) throw AccessibilityError(error->second);
            if (!isIgnorable(error->second)) recorder_.record(AccessibilityReadFailureStage::text, attribute, error->second);
            value->reset();
        }
        return result;
    }

    std::optional<AccessibilityElement> focusedEditableElement(const AccessibilityElement& window) override {
        tree_->enter({"focusedEditableElement", window.reference});
        std::lock_guard lock(tree_->mutex_);
        const std::optional<std::string>& focused = find(window).focusedEditable;
        if (!focused) return std::nullopt;
        return element(*focused);
    }

    void catchUpOnTyping(const AccessibilityElement& window) override {
        tree_->enter({"catchUpOnTyping", window.reference});
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->nodes_.find(window.reference);
        if (found == tree_->nodes_.end()) return;
        FakeAccessibilityTree::Node& node = found->second;
        for (std::string& arrived : node.typingOnItsWay) node.typedInto.push_back(std::move(arrived));
        node.typingOnItsWay.clear();
    }

    std::vector<AccessibilityElement> typedElements(const AccessibilityElement& window) override {
        tree_->enter({"typedElements", window.reference});
        std::lock_guard lock(tree_->mutex_);
        std::vector<AccessibilityElement> typed;
        for (const std::string& reference : find(window).typedInto) typed.push_back(element(reference));
        return typed;
    }

    std::optional<uint64_t> typedCount(const AccessibilityElement& element) override {
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->nodes_.find(element.reference);
        if (found == tree_->nodes_.end()) return std::nullopt;
        return found->second.typedCount;
    }

    std::optional<std::string> url(const AccessibilityElement& element) override {
        return address(element, "url", "AXURL", &FakeAccessibilityTree::Node::url);
    }

    std::optional<std::string> document(const AccessibilityElement& element) override {
        return address(element, "document", "AXDocument", &FakeAccessibilityTree::Node::document);
    }

    std::vector<AccessibilityElement> children(const AccessibilityElement& element, int limit) override {
        tree_->enter({"children", element.reference});
        std::lock_guard lock(tree_->mutex_);
        const FakeAccessibilityTree::Node& node = find(element);
        for (const char* attribute : {"AXVisibleChildren", "AXChildren", "AXContents", "AXVisibleRows"}) {
            if (const auto error = node.errors.find(attribute); error != node.errors.end()) {
                const int code = error->second;
                if (isIgnorable(code) || code == static_cast<int>(AccessibilityErrorCode::illegalArgument)) continue;
                recorder_.record(AccessibilityReadFailureStage::children, attribute, code);
                throw AccessibilityError(code);
            }
            if (node.childrenAttribute != attribute || node.children.empty()) continue;
            std::vector<AccessibilityElement> listed = elements(node.children, limit);
            tree_->listedChildCount += listed.size();
            return listed;
        }
        return {};
    }

    ChildrenPiece firstChildren(const AccessibilityElement& element, int limit) override {
        const int piece = tree_->childListPiece;
        std::vector<AccessibilityElement> listed = children(element, piece > 0 ? std::min(limit, piece) : limit);
        std::lock_guard lock(tree_->mutex_);
        const auto all = static_cast<int64_t>(std::min<size_t>(find(element).children.size(), static_cast<size_t>(limit)));
        return {listed, piece > 0 && !listed.empty() ? all - static_cast<int64_t>(listed.size()) : 0};
    }

    ChildrenPiece childrenAfter(const AccessibilityElement& element, const AccessibilityElement& after, int limit) override {
        tree_->enter({"childrenAfter", element.reference});
        std::lock_guard lock(tree_->mutex_);
        const std::vector<std::string>& all = find(element).children;
        const auto last = std::find(all.begin(), all.end(), after.reference);
        if (last == all.end()) return {};
        const std::vector<std::string> following(last + 1, all.end());
        const int wanted = tree_->childListPiece > 0 ? std::min(limit, tree_->childListPiece) : limit;
        ChildrenPiece piece{elements(following, wanted), 0};
        tree_->listedChildCount += piece.children.size();
        piece.more = std::min<int64_t>(limit, static_cast<int64_t>(following.size())) -
                     static_cast<int64_t>(piece.children.size());
        return piece;
    }

    std::optional<std::vector<AccessibilityElement>> selectedChildren(const AccessibilityElement& element,
                                                                      int limit) override {
        tree_->enter({"selectedChildren", element.reference});
        std::lock_guard lock(tree_->mutex_);
        const FakeAccessibilityTree::Node& node = find(element);
        if (const auto error = node.errors.find("AXSelectedChildren"); error != node.errors.end()) {
            if (isIgnorable(error->second)) return std::nullopt;
            throw AccessibilityError(error->second);
        }
        if (!node.selectedChildren || node.selectedChildren->empty()) return std::nullopt;
        return elements(*node.selectedChildren, limit);
    }

    std::optional<AccessibilityElement> parent(const AccessibilityElement& element) override {
        tree_->enter({"parent", element.reference});
        std::lock_guard lock(tree_->mutex_);
        const FakeAccessibilityTree::Node& node = find(element);
        if (const auto error = node.errors.find("AXParent"); error != node.errors.end()) throw AccessibilityError(error->second);
        if (!node.parent) return std::nullopt;
        return this->element(*node.parent);
    }

    bool enableManualAccessibility(int32_t processIdentifier) override {
        tree_->enter({"enableManualAccessibility", applicationReference(processIdentifier)});
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(processIdentifier);
        return found != tree_->applications_.end() && found->second.running && found->second.acceptsManualAccessibility;
    }

    bool needsManualAccessibilityFirst(int32_t processIdentifier) override {
        tree_->enter({"needsManualAccessibilityFirst", applicationReference(processIdentifier)});
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(processIdentifier);
        return found != tree_->applications_.end() && found->second.needsManualAccessibilityFirst;
    }

    std::optional<PageProgress> pageProgress(int32_t processIdentifier) override {
        tree_->enter({"pageProgress", applicationReference(processIdentifier)});
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(processIdentifier);
        if (found == tree_->applications_.end()) return std::nullopt;
        if (const auto error = found->second.errors.find("pageProgress"); error != found->second.errors.end())
            throw AccessibilityError(error->second);
        return found->second.page;
    }

    std::optional<uint64_t> announcedChanges(int32_t processIdentifier) override {
        tree_->enter({"announcedChanges", applicationReference(processIdentifier)});
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(processIdentifier);
        return found != tree_->applications_.end() ? found->second.announcedChanges : std::nullopt;
    }

    std::optional<std::vector<AccessibilityElement>> changedElements(int32_t processIdentifier, uint64_t after) override {
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(processIdentifier);
        if (found == tree_->applications_.end()) return std::nullopt;
        const auto named = found->second.changedSince.find(after);
        if (named == found->second.changedSince.end()) return std::nullopt;
        std::vector<AccessibilityElement> changed;
        for (const std::string& reference : named->second) changed.push_back(tree_->element(reference));
        return changed;
    }

    bool forgetChangedOutsidePages(const AccessibilityElement& window,
                                   const std::vector<AccessibilityElement>& changed) override {
        tree_->enter({"forgetChangedOutsidePages", window.reference});
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(window.processIdentifier);
        return found != tree_->applications_.end() &&
               std::all_of(changed.begin(), changed.end(), [&](const AccessibilityElement& element) {
                   return found->second.outsidePages.contains(element.reference);
               });
    }

    bool announcesEveryChange(int32_t processIdentifier) override {
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(processIdentifier);
        return found == tree_->applications_.end() || found->second.announcesEveryChange;
    }

    std::optional<std::string> glance(const AccessibilityElement& window) override {
        tree_->enter({"glance", window.reference});
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(window.processIdentifier);
        return found != tree_->applications_.end() ? found->second.glance : std::nullopt;
    }

    bool showsWebPages(const AccessibilityElement& window) override {
        tree_->enter({"showsWebPages", window.reference});
        std::lock_guard lock(tree_->mutex_);
        const auto found = tree_->applications_.find(window.processIdentifier);
        return found != tree_->applications_.end() && found->second.showsWebPages;
    }

    AccessibilityReadFailureSummary failureSummary() const override { return recorder_.summary(); }

private:
    const FakeAccessibilityTree::Application& runningApplication(int32_t processIdentifier) {
        const auto found = tree_->applications_.find(processIdentifier);
        if (found == tree_->applications_.end() || !found->second.running) {
            throw AccessibilityError(AccessibilityErrorCode::invalidElement);
        }
        return found->second;
    }

    const FakeAccessibilityTree::Node& find(const AccessibilityElement& element) {
        const auto found = tree_->nodes_.find(element.reference);
        if (found == tree_->nodes_.end()) throw AccessibilityError(AccessibilityErrorCode::invalidElement);
        return found->second;
    }

    AccessibilityElement element(const std::string& reference) const { return tree_->element(reference); }

    std::vector<AccessibilityElement> elements(const std::vector<std::string>& references, int limit) const {
        std::vector<AccessibilityElement> result;
        for (const std::string& reference : references) {
            if (static_cast<int>(result.size()) >= limit) break;
            result.push_back(element(reference));
        }
        return result;
    }

    std::optional<std::string> address(const AccessibilityElement& element, const char* operation, const char* attribute,
                                       std::optional<std::string> FakeAccessibilityTree::Node::*field) {
        tree_->enter({operation, element.reference});
        std::lock_guard lock(tree_->mutex_);
        const FakeAccessibilityTree::Node& node = find(element);
        if (const auto error = node.errors.find(attribute); error != node.errors.end()) {
            if (isIgnorable(error->second)) return std::nullopt;
            throw AccessibilityError(error->second);
        }
        return node.*field;
    }

    std::shared_ptr<FakeAccessibilityTree> tree_;
    AccessibilityReadFailureRecorder recorder_;
};

std::shared_ptr<FakeAccessibilityTree> FakeAccessibilityTree::make(int32_t ownProcessIdentifier) {
    return std::shared_ptr<FakeAccessibilityTree>(new FakeAccessibilityTree(ownProcessIdentifier));
}

FakeAccessibilityTree::Node& FakeAccessibilityTree::addWindow(int32_t processIdentifier, const std::string& reference,
                                                              const std::string& title) {
    std::lock_guard lock(mutex_);
    Application& app = applications_[processIdentifier];
    app.windows.push_back(reference);
    if (!app.focusedWindow) app.focusedWindow = reference;
    Node& window = nodes_[reference];
    window.processIdentifier = processIdentifier;
    window.role = "AXWindow";
    if (!title.empty()) window.text.title = title;
    return window;
}

FakeAccessibilityTree::Node& FakeAccessibilityTree::addChild(const std::string& parent, const std::string& reference,
                                                             std::optional<std::string> role) {
    std::lock_guard lock(mutex_);
    Node& parentNode = nodes_.at(parent);
    parentNode.children.push_back(reference);
    Node& child = nodes_[reference];
    child.processIdentifier = parentNode.processIdentifier;
    child.role = std::move(role);
    child.parent = parent;
    return child;
}

void FakeAccessibilityTree::addTextChildren(const std::string& parent, int count, const std::string& prefix) {
    for (int i = 0; i < count; ++i) {
        addChild(parent, parent + "." + std::to_string(i), "AXStaticText").text.value = prefix + " " + std::to_string(i);
    }
}

FakeAccessibilityTree::Node& FakeAccessibilityTree::node(const std::string& reference) {
    std::lock_guard lock(mutex_);
    return nodes_.at(reference);
}

FakeAccessibilityTree::Application& FakeAccessibilityTree::application(int32_t processIdentifier) {
    std::lock_guard lock(mutex_);
    return applications_[processIdentifier];
}

void FakeAccessibilityTree::change(const std::function<void(FakeAccessibilityTree&)>& edit) {
    std::lock_guard lock(mutex_);
    edit(*this);
}

void FakeAccessibilityTree::setHook(Hook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<FakeAccessibilityTree::Call> FakeAccessibilityTree::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

size_t FakeAccessibilityTree::count(std::string_view operation, std::string_view reference) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& call) {
        return call.operation == operation && (reference.empty() || call.reference == reference);
    }));
}

void FakeAccessibilityTree::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

AccessibilityElement FakeAccessibilityTree::element(const std::string& reference) const {
    std::lock_guard lock(mutex_);
    const auto found = nodes_.find(reference);
    return AccessibilityElement{reference, found == nodes_.end() ? 0 : found->second.processIdentifier};
}

std::shared_ptr<AccessibilityTreeAccessing> FakeAccessibilityTree::makeClient() {
    return std::make_shared<FakeAccessibilityTreeClient>(shared_from_this());
}

AccessibilityTreeClientFactory FakeAccessibilityTree::clientFactory() {
    return [tree = shared_from_this()] { return tree->makeClient(); };
}

std::optional<float> FakeAccessibilityTree::messagingTimeout(int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    const auto found = messagingTimeouts_.find(processIdentifier);
    if (found == messagingTimeouts_.end()) return std::nullopt;
    return found->second;
}

void FakeAccessibilityTree::enter(const Call& call) {
    Hook hook;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        hook = hook_;
    }
    if (hook) hook(call);
}

void Gate::wait() {
    std::unique_lock lock(mutex_);
    ++arrivals_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
}

void Gate::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

void Gate::waitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrivals_ >= count; });
}

int Gate::arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

}  // namespace tarvik::testing
