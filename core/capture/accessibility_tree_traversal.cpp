#include "capture/accessibility_tree_traversal.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <limits>
#include <set>
#include <unordered_set>

#include "capture/accessibility_text_collector.hpp"
#include "capture/blocked_domain.hpp"
#include "capture/capture_privacy.hpp"
#include "capture/observation_text.hpp"
#include "capture/screen_observer_error.hpp"
#include "foundation/hashed_index_set.hpp"
#include "foundation/text.hpp"
#include "sources/url_components.hpp"

namespace tarvik::AccessibilityTreeTraversal {

namespace {

using Kind = CaptureContext::Kind;
using Limitation = CaptureContext::Limitation;
using ElementSet = std::unordered_set<AccessibilityElement, AccessibilityElementHash>;

constexpr size_t maximumAddressCount = 8;
constexpr size_t maximumLinkAddressBytes = 4096;
constexpr size_t maximumTextBlockCount = 256;
constexpr int maximumSheetParentSteps = 4;

// The title-bar controls of a window, never read.
bool isWindowFrameSubrole(const std::optional<std::string>& subrole) {
    static const std::set<std::string, std::less<>> frame = {"AXCloseButton", "AXMinimizeButton", "AXZoomButton",
                                                              "AXFullScreenButton", "AXToolbarButton"};
    return subrole && frame.contains(*subrole);
}

// Inlined, so each comparison is of a known length: as calls, with the optional's and the view's
// own comparisons, the several questions of each element cost it some hundred instructions.
[[gnu::always_inline]] inline bool hasRole(const AccessibilityElementMetadata& metadata, std::string_view role) {
    return metadata.role && metadata.role->size() == role.size() &&
           std::memcmp(metadata.role->data(), role.data(), role.size()) == 0;
}

bool isApiDisabled(const AccessibilityError& error) { return error.is(AccessibilityErrorCode::apiDisabled); }

AccessibilityWindowContent emptyContent(std::optional<std::string> windowIdentifier, std::string windowName = {}) {
    AccessibilityWindowContent content;
    content.windowIdentifier = std::move(windowIdentifier);
    content.windowName = std::move(windowName);
    return content;
}

// The name a window is known by: a sheet is named after the window it belongs to.
std::string contextWindowName(const AccessibilityElement& window, AccessibilityTreeAccessing& client) {
    std::string name = client.windowName(window);
    try {
        if (!hasRole(client.metadata(window), "AXSheet")) return name;
    } catch (const std::exception&) {
        return name;
    }
    AccessibilityElement current = window;
    for (int step = 0; step < maximumSheetParentSteps; ++step) {
        std::optional<AccessibilityElement> parent;
        try {
            parent = client.parent(current);
        } catch (const std::exception&) {
            return name;
        }
        if (!parent) return name;
        current = *parent;
        bool isWindow = false;
        try {
            isWindow = hasRole(client.metadata(current), "AXWindow");
        } catch (const std::exception&) {
            // An ancestor that cannot be read is passed over.
        }
        if (isWindow) {
            std::string ancestorName = client.windowName(current);
            return ancestorName.empty() ? name : ancestorName;
        }
    }
    return name;
}

struct BrowserDocumentEvidence {
    AccessibilityElement window;
    std::optional<AccessibilityElement> webArea;
    std::vector<std::optional<std::string>> candidates;

    bool operator==(const BrowserDocumentEvidence&) const = default;
};

[[noreturn]] void reject(BrowserDomainRejection::Case kind) { throw BrowserDomainRejection(kind); }

bool isBlockedRemote(const BlockedDomain::Remote& remote, const std::vector<std::string>& blockedDomains) {
    for (const std::string& entry : blockedDomains) {
        try {
            if (BlockedDomain::parse(entry).matches(remote.host, remote.isIP)) return true;
        } catch (const BlockedDomainError&) {
            return true;  // a damaged list blocks every remote page
        }
    }
    return false;
}

BrowserDocumentEvidence gatherBrowserDocument(const AccessibilityElement& window, const AccessibilityReadLimits& limits,
                                              AccessibilityTreeAccessing& client,
                                              const BrowserDomainCapturePolicy& policy, std::stop_token stop) {
    if (!policy.isCurrent() || stop.stop_requested()) reject(BrowserDomainRejection::Case::changedDuringRead);
    BrowserDocumentEvidence evidence{.window = window, .webArea = std::nullopt,
                                     .candidates = {client.url(window), client.document(window)}};

    struct Item {
        AccessibilityElement element;
        int depth = 0;
    };
    std::vector<Item> queue{{window, 0}};
    ElementSet visited;
    std::vector<AccessibilityElement> webAreas;
    const auto maximumNodes = static_cast<size_t>(limits.maximumNodeCount);
    for (size_t head = 0; head < queue.size();) {
        if (head >= maximumNodes || stop.stop_requested()) reject(BrowserDomainRejection::Case::blockedOrUnknown);
        const Item item = queue[head++];
        if (!visited.insert(item.element).second) continue;
        if (item.element.processIdentifier == client.ownProcessIdentifier()) continue;
        const AccessibilityElementMetadata metadata = client.metadata(item.element);
        if (metadata.subrole == "AXSecureTextField") continue;
        if (hasRole(metadata, "AXWebArea")) {
            webAreas.push_back(item.element);
            evidence.candidates.push_back(client.url(item.element));
            continue;
        }
        const auto room = static_cast<int>(maximumNodes) - static_cast<int>(queue.size());
        if (room < 1) reject(BrowserDomainRejection::Case::blockedOrUnknown);
        std::optional<std::vector<AccessibilityElement>> children = client.selectedChildren(item.element, room);
        if (!children) children = client.children(item.element, room);
        if (static_cast<int>(children->size()) >= room) reject(BrowserDomainRejection::Case::blockedOrUnknown);
        if (item.depth >= limits.maximumDepth && !children->empty()) reject(BrowserDomainRejection::Case::blockedOrUnknown);
        for (const AccessibilityElement& child : *children) queue.push_back({child, item.depth + 1});
    }

    std::vector<std::string> kept;
    for (const auto& candidate : evidence.candidates) {
        if (candidate) kept.push_back(*candidate);
    }
    if (kept.empty() || webAreas.size() >= 2) reject(BrowserDomainRejection::Case::blockedOrUnknown);
    std::vector<BlockedDomain::CaptureAddress> classes;
    bool everyOneLocal = true;
    for (const std::string& address : kept) {
        classes.push_back(BlockedDomain::classify(address));
        everyOneLocal = everyOneLocal && std::holds_alternative<BlockedDomain::Local>(classes.back());
    }
    if (!URLComponents::parse(kept.front())) reject(BrowserDomainRejection::Case::blockedOrUnknown);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!everyOneLocal && (!URLComponents::parse(kept[i]) || kept[i] != kept.front())) {
            reject(BrowserDomainRejection::Case::blockedOrUnknown);
        }
        if (policy.blockedDomains.empty()) continue;
        if (std::holds_alternative<BlockedDomain::Unknown>(classes[i])) reject(BrowserDomainRejection::Case::blockedOrUnknown);
        if (const auto* remote = std::get_if<BlockedDomain::Remote>(&classes[i]);
            remote && isBlockedRemote(*remote, policy.blockedDomains)) {
            reject(BrowserDomainRejection::Case::blockedOrUnknown);
        }
    }
    if (!policy.isCurrent()) reject(BrowserDomainRejection::Case::blockedOrUnknown);
    if (!webAreas.empty()) evidence.webArea = webAreas.front();
    return evidence;
}

// Any failure on the way that is not itself a refusal refuses the page.
BrowserDocumentEvidence browserDocument(const AccessibilityElement& window, const AccessibilityReadLimits& limits,
                                        AccessibilityTreeAccessing& client, const BrowserDomainCapturePolicy& policy,
                                        std::stop_token stop) {
    try {
        return gatherBrowserDocument(window, limits, client, policy, stop);
    } catch (const BrowserDomainRejection&) {
        throw;
    } catch (const std::exception&) {
        reject(BrowserDomainRejection::Case::blockedOrUnknown);
    }
}

std::string limitationName(Limitation limitation) {
    switch (limitation) {
        case Limitation::nodeLimit: return "nodeLimit";
        case Limitation::depthLimit: return "depthLimit";
        case Limitation::characterLimit: return "characterLimit";
        case Limitation::elementReadFailed: return "elementReadFailed";
        case Limitation::textTransformed: return "textTransformed";
    }
    return {};
}

std::optional<std::string> firstNonBlank(std::initializer_list<const std::optional<std::string>*> texts) {
    for (const auto* candidate : texts) {
        if (!*candidate) continue;
        std::string trimmed = text::trimmingWhiteSpaceAndNewlines(**candidate);
        if (!trimmed.empty()) return trimmed;
    }
    return std::nullopt;
}

// One walk of one window; the state of the algorithm and its named steps. A walk that its stop
// cut short keeps where it stopped and what it found, so that it can be taken up later.
class WindowWalk {
public:
    WindowWalk(const AccessibilityReadLimits& limits, AccessibilityTreeAccessing& client,
               const BrowserDomainCapturePolicy& policy, std::stop_token stop)
        : limits_(limits), client_(&client), policy_(&policy), stop_(stop), collector_(limits.maximumCharacterCount) {}

    // Absent when the stop cut the walk short.
    std::optional<AccessibilityWindowContent> run(const AccessibilityElement& window,
                                                  std::optional<std::string> windowIdentifier,
                                                  const std::function<bool()>& windowIsCurrent);
    // Takes a walk that was cut short up where it stopped, through another read's client, page
    // policy and stop.
    std::optional<AccessibilityWindowContent> walkOn(AccessibilityTreeAccessing& client,
                                                     const BrowserDomainCapturePolicy& policy, std::stop_token stop,
                                                     const std::function<bool()>& windowIsCurrent) {
        client_ = &client;
        policy_ = &policy;
        stop_ = stop;
        return walk(windowIsCurrent);
    }
    const AccessibilityElement& window() const { return window_; }

private:
    struct Item {
        AccessibilityElement element;
        int depth = 0;
        Kind kind = Kind::unknown;
        bool tabContainer = false;
    };

    void readDocumentAddress(const AccessibilityElement& window);
    // What a person types is what memory must hold: the texts of the focused editable element and
    // of those typed into lately (never a password field's) keep their room when the window's text
    // fills the budget, and are appended after the walk when the walk stopped before reaching them.
    void reserveTypedText(const AccessibilityElement& window);
    void appendTypedText();
    void visit(size_t position);
    void collectTexts(const Item& item, size_t position, const AccessibilityElementMetadata& metadata, Kind kind);
    void appendText(const std::optional<std::string>& text, const char* attribute, Kind kind, size_t position,
                    const AccessibilityElementMetadata& metadata, const std::optional<std::string>& label);
    void addTextBlock(const AccessibilityTextCollector::Range& range, const char* attribute, size_t position,
                      const AccessibilityElementMetadata& metadata, const std::optional<std::string>& label);
    void noteLink(const AccessibilityElementMetadata& metadata, const std::optional<std::string>& address,
                  const AccessibilityElementText& texts);
    // `item` may be one of the queue's: it is read only before the queue grows.
    void queueChildren(const Item& item, Kind kind, bool tabContainer);
    // Lists the rest of a child list asked in pieces where the walk reaches its place.
    void queueRestOfList(size_t position);
    void probeBeyondDepth(const Item& item);
    void noteElementFailure() {
        limitations_.insert(Limitation::elementReadFailed);
        ++skippedSubtrees_;
    }
    void checkUnchanged(const AccessibilityElement& window, const BrowserDocumentEvidence& evidence,
                        const std::function<bool()>& windowIsCurrent);
    // A browser window whose page is not in its tree yet: the whole walk met no web area with an
    // address (a page still loading shows an empty one without).
    bool pageNotBuiltYet(const AccessibilityElement& window, bool stoppedEarly);
    static void foldAway(AccessibilityWindowContent& content);

    std::optional<AccessibilityWindowContent> walk(const std::function<bool()>& windowIsCurrent);

    const AccessibilityReadLimits limits_;
    AccessibilityTreeAccessing* client_;
    const BrowserDomainCapturePolicy* policy_;
    std::stop_token stop_;

    AccessibilityElement window_;
    std::optional<std::string> windowIdentifier_;
    std::string windowName_;
    std::optional<BrowserDocumentEvidence> evidence_;
    // The next item to visit.
    size_t head_ = 0;
    std::vector<Item> queue_;
    // The child lists whose rest is still to be listed, by the place in the queue it goes to (in
    // the order of those places), and the room their rests hold: the queue stays as if each list
    // had come whole.
    struct ListRest {
        AccessibilityElement parent;
        AccessibilityElement last;
        size_t position = 0;
        int64_t count = 0;
        Item firstItem;
    };
    std::deque<ListRest> listRests_;
    int64_t restsRoom_ = 0;
    // The items visited, by their place in the queue: the queue only grows after the head, so
    // those places hold.
    HashedIndexSet visited_;
    std::set<Limitation> limitations_;
    int skippedSubtrees_ = 0;
    bool childListCut_ = false;
    bool foundBeyondDepth_ = false;
    AccessibilityTextCollector collector_;
    std::vector<ObservationLink> links_;
    std::set<std::string, std::less<>> linkAddressesSeen_;
    std::set<std::string, std::less<>> addresses_;
    bool linksTruncated_ = false;
    std::vector<ObservationTextBlock> textBlocks_;
    bool textBlocksTruncated_ = false;
    std::optional<std::string> documentURL_;
    struct TypedInto {
        AccessibilityElement element;
        AccessibilityElementMetadata metadata;
        std::optional<std::string> title;
        std::optional<std::string> value;
    };
    void reserveTextOf(const AccessibilityElement& element);
    std::vector<TypedInto> typedInto_;
};

void WindowWalk::reserveTypedText(const AccessibilityElement& window) {
    // The focused element first: what is being typed now keeps its room ahead of what was typed
    // before.
    try {
        if (const std::optional<AccessibilityElement> focused = client_->focusedEditableElement(window))
            reserveTextOf(*focused);
    } catch (const AccessibilityError& error) {
        if (isApiDisabled(error)) throw;
    } catch (const std::exception&) {
        // The walk reads the element as any other.
    }
    std::vector<AccessibilityElement> typed;
    try {
        // The focus is found as the application stands now, while a busy browser announces the
        // typing before it in batches: a field typed into just before the focused one may be
        // announced after the last count, and is listed with it only once that has arrived.
        client_->catchUpOnTyping(window);
        typed = client_->typedElements(window);
    } catch (const AccessibilityError& error) {
        if (isApiDisabled(error)) throw;
    } catch (const std::exception&) {
        // The walk reads them as any other.
    }
    // The most recent first.
    for (auto element = typed.rbegin(); element != typed.rend(); ++element) reserveTextOf(*element);
}

void WindowWalk::reserveTextOf(const AccessibilityElement& element) {
    if (element.processIdentifier == client_->ownProcessIdentifier()) return;
    if (std::any_of(typedInto_.begin(), typedInto_.end(), [&](const TypedInto& typed) { return typed.element == element; }))
        return;
    try {
        TypedInto typed{element, client_->metadata(element), std::nullopt, std::nullopt};
        if (typed.metadata.subrole == "AXSecureTextField") return;
        const AccessibilityElementText texts = client_->text(element);
        typed.title = texts.title;
        typed.value = texts.value;
        collector_.reserve(texts.value);
        typedInto_.push_back(std::move(typed));
    } catch (const AccessibilityError& error) {
        if (isApiDisabled(error)) throw;
    } catch (const std::exception&) {
        // The walk reads the element as any other.
    }
}

void WindowWalk::appendTypedText() {
    collector_.setKind(Kind::content);
    // In the order they were typed into, the focused element's last.
    for (auto entry = typedInto_.rbegin(); entry != typedInto_.rend(); ++entry) {
        const TypedInto& typed = *entry;
        const auto range = collector_.append(typed.value);
        if (!range) continue;
        // Named by its place in the queue, or by the next place when the walk never queued it.
        const auto queued = std::find_if(queue_.begin(), queue_.end(),
                                         [&](const Item& item) { return item.element == typed.element; });
        addTextBlock(*range, "AXValue", static_cast<size_t>(queued - queue_.begin()), typed.metadata, typed.title);
    }
}

void WindowWalk::readDocumentAddress(const AccessibilityElement& window) {
    try {
        documentURL_ = client_->url(window);
    } catch (const std::exception&) {
    }
    if (!documentURL_) {
        try {
            documentURL_ = client_->document(window);
        } catch (const std::exception&) {
        }
    }
    if (documentURL_) addresses_.insert(*documentURL_);
}

std::optional<AccessibilityWindowContent> WindowWalk::run(const AccessibilityElement& window,
                                                          std::optional<std::string> windowIdentifier,
                                                          const std::function<bool()>& windowIsCurrent) {
    if (window.processIdentifier == client_->ownProcessIdentifier()) return emptyContent(std::move(windowIdentifier));
    std::string windowName = contextWindowName(window, *client_);
    if (CapturePrivacy::isPrivateBrowsingTitle(windowName)) {
        return emptyContent(std::move(windowIdentifier), std::move(windowName));
    }
    window_ = window;
    windowIdentifier_ = std::move(windowIdentifier);
    windowName_ = std::move(windowName);
    if (!policy_->blockedDomains.empty()) evidence_ = browserDocument(window, limits_, *client_, *policy_, stop_);

    readDocumentAddress(window);
    reserveTypedText(window);
    // The walk queues and visits no more elements than its limit: grown step by step, the queue
    // moved every element it held each time.
    const auto maximumNodes = static_cast<size_t>(std::max(0, limits_.maximumNodeCount));
    queue_.reserve(maximumNodes + 1);
    queue_.push_back(Item{window, 0, Kind::unknown, false});
    visited_.reserve(maximumNodes);
    collector_.reserveSpans(maximumNodes);
    return walk(windowIsCurrent);
}

std::optional<AccessibilityWindowContent> WindowWalk::walk(const std::function<bool()>& windowIsCurrent) {
    const auto maximumNodes = static_cast<size_t>(std::max(0, limits_.maximumNodeCount));
    while (!collector_.isFull() && !stop_.stop_requested() && head_ < maximumNodes) {
        queueRestOfList(head_);
        if (head_ >= queue_.size()) break;
        visit(head_++);
    }
    if (stop_.stop_requested()) return std::nullopt;
    const bool stoppedWithItemsLeft = head_ >= maximumNodes && head_ < queue_.size() + static_cast<size_t>(restsRoom_);
    if (collector_.isFull()) limitations_.insert(Limitation::characterLimit);
    appendTypedText();
    if (collector_.didCut() || collector_.usedCharacters() >= collector_.budget()) {
        limitations_.insert(Limitation::characterLimit);
    }
    if (evidence_) checkUnchanged(window_, *evidence_, windowIsCurrent);
    const bool folded = pageNotBuiltYet(window_, stoppedWithItemsLeft);

    AccessibilityWindowContent content;
    content.windowIdentifier = windowIdentifier_;
    content.windowName = windowName_;
    // The walk ends here: what it collected moves into the content.
    content.text = collector_.takeText();
    content.documentURL = documentURL_;
    content.links = std::move(links_);
    content.linksTruncated = linksTruncated_;
    content.textBlocks = std::move(textBlocks_);
    content.textBlocksTruncated = textBlocksTruncated_;
    content.readStatistics = AccessibilityReadStatistics{
        .visitedNodeCount = static_cast<int>(visited_.size()),
        .nodeLimit = limits_.maximumNodeCount,
        .capturedCharacterCount = static_cast<int>(collector_.usedCharacters()),
        .characterLimit = limits_.maximumCharacterCount,
        .depthLimit = limits_.maximumDepth,
        .reachedNodeLimit = childListCut_ || stoppedWithItemsLeft,
        .reachedCharacterLimit = collector_.usedCharacters() >= collector_.budget(),
        .reachedDepthLimit = foundBeyondDepth_,
        .skippedSubtreeCount = skippedSubtrees_,
        .failureSummary = client_->failureSummary(),
    };
    content.retryResult = CaptureRetryResult::notAttempted;
    CaptureContext context;
    context.spans = collector_.takeSpans();
    context.limitations.assign(limitations_.begin(), limitations_.end());
    std::sort(context.limitations.begin(), context.limitations.end(),
              [](Limitation a, Limitation b) { return limitationName(a) < limitationName(b); });
    content.captureContext = std::move(context);
    if (folded) foldAway(content);
    return content;
}

bool WindowWalk::pageNotBuiltYet(const AccessibilityElement& window, bool stoppedEarly) {
    if (documentURL_ || stoppedEarly || childListCut_ || collector_.usedCharacters() >= collector_.budget()) return false;
    try {
        return client_->showsWebPages(window);
    } catch (const AccessibilityError& error) {
        if (isApiDisabled(error)) throw;
        return false;
    }
}

// The browser's own controls alone are no page: the read answers no text, so it counts as a folded
// tree and is read again at the next poll, and its statistics show the page as a skipped subtree.
void WindowWalk::foldAway(AccessibilityWindowContent& content) {
    content.text.clear();
    content.documentURL.reset();
    content.links.clear();
    content.linksTruncated = false;
    content.textBlocks.clear();
    content.textBlocksTruncated = false;
    if (content.readStatistics) {
        content.readStatistics->capturedCharacterCount = 0;
        content.readStatistics->skippedSubtreeCount += 1;
    }
    if (content.captureContext) {
        content.captureContext->spans.clear();
        auto& limitations = content.captureContext->limitations;
        if (std::find(limitations.begin(), limitations.end(), Limitation::elementReadFailed) == limitations.end()) {
            limitations.push_back(Limitation::elementReadFailed);
            std::sort(limitations.begin(), limitations.end(),
                      [](Limitation a, Limitation b) { return limitationName(a) < limitationName(b); });
        }
    }
}

void WindowWalk::visit(size_t position) {
    // Not copied: the queue grows only once the item is read (see queueChildren).
    const Item& item = queue_[position];
    const auto isItem = [&](size_t visited) { return queue_[visited].element == item.element; };
    if (!visited_.insert(AccessibilityElementHash{}(item.element), position, isItem).second) return;
    if (item.element.processIdentifier == client_->ownProcessIdentifier()) return;

    bool unreadable = false;
    // Made in place: assigned, it was made empty first and then moved into, some thirty
    // instructions an element for nothing.
    const AccessibilityElementMetadata metadata = [&]() -> AccessibilityElementMetadata {
        try {
            return client_->metadata(item.element);
        } catch (const AccessibilityError& error) {
            if (isApiDisabled(error)) throw;
            if (item.depth == 0) {
                if (error.isIgnorable()) throw ScreenObserverError::noAccessibleWindow();
                throw;
            }
        } catch (const std::exception&) {
            if (item.depth == 0) throw;
        }
        unreadable = true;
        return {};
    }();
    if (unreadable) {
        noteElementFailure();
        return;
    }
    if (metadata.subrole == "AXSecureTextField" || isWindowFrameSubrole(metadata.subrole) || metadata.notShowing) return;

    Kind kind = item.kind;
    bool tabContainer = item.tabContainer;
    if (hasRole(metadata, "AXToolbar") || hasRole(metadata, "AXMenuBar") || hasRole(metadata, "AXMenu")) {
        kind = Kind::surroundingUI;
        tabContainer = false;
    } else if (item.kind == Kind::surroundingUI && !item.tabContainer) {
        // A tool bar's descendants stay surrounding interface.
    } else if (hasRole(metadata, "AXWebArea") || hasRole(metadata, "AXTextArea")) {
        kind = Kind::content;
        tabContainer = false;
    } else if (hasRole(metadata, "AXTabGroup")) {
        kind = Kind::surroundingUI;
        tabContainer = true;
    }

    try {
        collectTexts(item, position, metadata, kind);
    } catch (const AccessibilityError& error) {
        if (isApiDisabled(error)) throw;
        noteElementFailure();
    } catch (const std::exception&) {
        noteElementFailure();
    }

    if (item.depth < limits_.maximumDepth) {
        queueChildren(item, kind, tabContainer);
    } else {
        probeBeyondDepth(item);
    }
}

void WindowWalk::collectTexts(const Item& item, size_t position, const AccessibilityElementMetadata& metadata, Kind kind) {
    const AccessibilityElementText texts = client_->text(item.element);
    const bool isWindow = hasRole(metadata, "AXWindow");
    appendText(texts.value, "AXValue", kind, position, metadata, texts.title);
    if (!isWindow) appendText(texts.title, "AXTitle", kind, position, metadata, texts.title);
    appendText(texts.elementDescription, "AXDescription", Kind::surroundingUI, position, metadata, texts.title);
    appendText(texts.help, "AXHelp", Kind::surroundingUI, position, metadata, texts.title);
    appendText(texts.placeholder, "AXPlaceholderValue", Kind::surroundingUI, position, metadata, texts.title);
    appendText(texts.valueDescription, "AXValueDescription", Kind::surroundingUI, position, metadata, texts.title);

    const std::optional<std::string> address = client_->url(item.element);
    if (!documentURL_ && address && (hasRole(metadata, "AXWebArea") || hasRole(metadata, "AXDocument"))) {
        documentURL_ = address;
        addresses_.insert(*address);
    }
    noteLink(metadata, address, texts);
}

void WindowWalk::appendText(const std::optional<std::string>& text, const char* attribute, Kind kind, size_t position,
                            const AccessibilityElementMetadata& metadata, const std::optional<std::string>& label) {
    // Most elements carry one or two of their six texts.
    if (!text) return;
    collector_.setKind(kind);
    if (const auto range = collector_.append(text)) addTextBlock(*range, attribute, position, metadata, label);
}

// "n<position>-<attribute>", written once: made of three joined strings, it cost as much as the
// rest of a text block.
std::string elementTextID(size_t position, const char* attribute) {
    char number[1 + std::numeric_limits<size_t>::digits10 + 2] = {'n'};
    char* const end = std::to_chars(number + 1, number + sizeof number - 1, position).ptr;
    *end = '-';
    const size_t attributeLength = std::strlen(attribute);
    std::string id;
    id.reserve(static_cast<size_t>(end + 1 - number) + attributeLength);
    id.append(number, end + 1);
    id.append(attribute, attributeLength);
    return id;
}

void WindowWalk::addTextBlock(const AccessibilityTextCollector::Range& range, const char* attribute, size_t position,
                              const AccessibilityElementMetadata& metadata, const std::optional<std::string>& label) {
    if (textBlocks_.size() >= maximumTextBlockCount) {
        textBlocksTruncated_ = true;
        return;
    }
    textBlocks_.push_back(ObservationTextBlock{
        .localID = elementTextID(position, attribute),
        .start = range.start,
        .length = range.length,
        .role = metadata.role,
        .subrole = metadata.subrole,
        .label = label,
        .exposedAttribute = attribute,
        .author = std::nullopt,
        .authoredAt = std::nullopt,
    });
}

void WindowWalk::noteLink(const AccessibilityElementMetadata& metadata, const std::optional<std::string>& address,
                          const AccessibilityElementText& texts) {
    if (!hasRole(metadata, "AXLink") || !address || address->size() > maximumLinkAddressBytes) return;
    if (!linkAddressesSeen_.insert(*address).second) return;
    if (addresses_.contains(*address) || addresses_.size() < maximumAddressCount) {
        addresses_.insert(*address);
        links_.push_back(ObservationLink{
            .url = *address,
            .label = firstNonBlank({&texts.title, &texts.value, &texts.elementDescription}),
            .origin = ObservationLinkOrigin::accessibilityTarget,
        });
    } else {
        linksTruncated_ = true;
    }
}

void WindowWalk::queueChildren(const Item& item, Kind kind, bool tabContainer) {
    const int room = limits_.maximumNodeCount - static_cast<int>(queue_.size()) - static_cast<int>(restsRoom_);
    if (room <= 0) {
        limitations_.insert(Limitation::nodeLimit);
        return;
    }
    std::optional<std::vector<AccessibilityElement>> children;
    int64_t more = 0;
    try {
        if (!policy_->blockedDomains.empty()) children = client_->selectedChildren(item.element, room);
        if (!children) {
            AccessibilityTreeAccessing::ChildrenPiece piece = client_->firstChildren(item.element, room);
            children = std::move(piece.children);
            if (!children->empty()) more = std::clamp<int64_t>(piece.more, 0, room - static_cast<int64_t>(children->size()));
        }
    } catch (const AccessibilityError& error) {
        if (isApiDisabled(error) || item.depth == 0) throw;
        noteElementFailure();
        return;
    } catch (const std::exception&) {
        if (item.depth == 0) throw;
        noteElementFailure();
        return;
    }
    if (static_cast<int64_t>(children->size()) + more >= room) {
        limitations_.insert(Limitation::nodeLimit);
        childListCut_ = true;
    }
    const int depth = item.depth + 1;
    if (more > 0) {
        listRests_.push_back(ListRest{.parent = item.element, .last = children->back(),
                                      .position = queue_.size() + children->size(), .count = more,
                                      .firstItem = Item{{}, depth, kind, tabContainer}});
        restsRoom_ += more;
    }
    for (AccessibilityElement& child : *children) queue_.emplace_back(std::move(child), depth, kind, tabContainer);
}

void WindowWalk::queueRestOfList(size_t position) {
    if (listRests_.empty() || listRests_.front().position != position) return;
    ListRest rest = std::move(listRests_.front());
    listRests_.pop_front();
    restsRoom_ -= rest.count;
    AccessibilityTreeAccessing::ChildrenPiece piece;
    try {
        piece = client_->childrenAfter(rest.parent, rest.last, static_cast<int>(rest.count));
    } catch (const AccessibilityError& error) {
        if (isApiDisabled(error)) throw;
        noteElementFailure();
        return;
    } catch (const std::exception&) {
        noteElementFailure();
        return;
    }
    // A list that grew meanwhile still ends where the walk's room for it ends.
    if (static_cast<int64_t>(piece.children.size()) > rest.count) piece.children.resize(static_cast<size_t>(rest.count));
    if (piece.children.empty()) return;
    std::vector<Item> items;
    items.reserve(piece.children.size());
    for (const AccessibilityElement& child : piece.children) {
        Item listed = rest.firstItem;
        listed.element = child;
        items.push_back(std::move(listed));
    }
    queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
    for (ListRest& later : listRests_) later.position += items.size();
    const int64_t more = std::min(rest.count - static_cast<int64_t>(items.size()), std::max<int64_t>(piece.more, 0));
    if (more > 0) {
        rest.last = piece.children.back();
        rest.position = position + items.size();
        rest.count = more;
        restsRoom_ += more;
        listRests_.push_front(std::move(rest));
    }
}

void WindowWalk::probeBeyondDepth(const Item& item) {
    if (!foundBeyondDepth_) {
        try {
            foundBeyondDepth_ = !client_->children(item.element, 1).empty();
        } catch (const AccessibilityError& error) {
            if (isApiDisabled(error)) throw;
            ++skippedSubtrees_;
        } catch (const std::exception&) {
            ++skippedSubtrees_;
        }
    }
    if (foundBeyondDepth_) limitations_.insert(Limitation::depthLimit);
}

void WindowWalk::checkUnchanged(const AccessibilityElement& window, const BrowserDocumentEvidence& evidence,
                                const std::function<bool()>& windowIsCurrent) {
    const auto changed = [] { reject(BrowserDomainRejection::Case::changedDuringRead); };
    if (!policy_->isCurrent()) changed();
    bool stillCurrent = false;
    try {
        stillCurrent = windowIsCurrent();
    } catch (const std::exception&) {
    }
    if (!stillCurrent) changed();
    try {
        if (!client_->metadata(window).role) changed();
        if (browserDocument(window, limits_, *client_, *policy_, stop_) != evidence) changed();
    } catch (const std::exception&) {
        changed();
    }
    if (!policy_->isCurrent() || stop_.stop_requested()) changed();
}

}  // namespace

class StoppedWalk {
public:
    explicit StoppedWalk(std::unique_ptr<WindowWalk> walk) : walk_(std::move(walk)) {}
    const AccessibilityElement& window() const { return walk_->window(); }
    std::unique_ptr<WindowWalk> take() { return std::move(walk_); }

private:
    std::unique_ptr<WindowWalk> walk_;
};

AccessibilityWindowContent readWindow(const AccessibilityElement& window, std::optional<std::string> windowIdentifier,
                                      const AccessibilityReadLimits& limits, AccessibilityTreeAccessing& client,
                                      const BrowserDomainCapturePolicy& domainPolicy,
                                      const std::function<bool()>& windowIsCurrent, std::stop_token stop) {
    WindowWalk walk(limits, client, domainPolicy, stop);
    std::optional<AccessibilityWindowContent> content = walk.run(window, std::move(windowIdentifier), windowIsCurrent);
    if (!content) throw CaptureCancelled();
    return std::move(*content);
}

namespace {

// Reads one window behind, or takes up the walk of it in `stopped`; a walk the stop cuts short
// goes into `stopped` when given.
AccessibilityWindowContent readWindowBehind(const AccessibilityElement& window, const std::string& identifier,
                                            const AccessibilityReadLimits& limits, AccessibilityTreeAccessing& client,
                                            const BrowserDomainCapturePolicy& domainPolicy,
                                            const std::function<bool()>& windowIsCurrent, std::stop_token stop,
                                            std::shared_ptr<StoppedWalk>* stopped) {
    std::unique_ptr<WindowWalk> walk;
    if (stopped && *stopped && (*stopped)->window() == window) {
        walk = (*stopped)->take();
        stopped->reset();
    }
    std::optional<AccessibilityWindowContent> content;
    if (walk) {
        content = walk->walkOn(client, domainPolicy, stop, windowIsCurrent);
    } else {
        walk = std::make_unique<WindowWalk>(limits, client, domainPolicy, stop);
        content = walk->run(window, identifier, windowIsCurrent);
    }
    if (content) return std::move(*content);
    if (stopped) *stopped = std::make_shared<StoppedWalk>(std::move(walk));
    throw CaptureCancelled();
}

}  // namespace

namespace {

// Keeps the first `characters` of the content's text, with the spans and blocks that lie in them.
void keepTextStart(AccessibilityWindowContent& content, int64_t characters) {
    content.text.resize(text::prefixGraphemes(content.text, static_cast<size_t>(characters)).size());
    while (!content.text.empty() && content.text.back() == '\n') content.text.pop_back();
    const int64_t end = AccessibilityTextCollector::characterCount(content.text);
    if (content.captureContext) {
        auto& spans = content.captureContext->spans;
        std::erase_if(spans, [&](const CaptureContext::Span& span) { return span.start >= end; });
        for (CaptureContext::Span& span : spans) span.length = std::min(span.length, end - span.start);
    }
    std::erase_if(content.textBlocks, [&](const ObservationTextBlock& block) { return block.start >= end; });
    for (ObservationTextBlock& block : content.textBlocks) block.length = std::min(block.length, end - block.start);
}

void addLimitation(AccessibilityWindowContent& content, Limitation limitation) {
    if (!content.captureContext) content.captureContext = CaptureContext{};
    auto& limitations = content.captureContext->limitations;
    if (std::find(limitations.begin(), limitations.end(), limitation) != limitations.end()) return;
    limitations.push_back(limitation);
    std::sort(limitations.begin(), limitations.end(), [](Limitation a, Limitation b) { return limitationName(a) < limitationName(b); });
}

// Appends a typed text to content read earlier, as a walk that kept its room would have.
void appendTyped(AccessibilityWindowContent& content, const std::string& value, int64_t budget,
                 const AccessibilityElementMetadata& metadata, const std::optional<std::string>& label) {
    budget = std::max<int64_t>(1, budget);
    const int64_t wanted = std::min(AccessibilityTextCollector::characterCount(value), std::max<int64_t>(1, budget / 2));
    int64_t used = AccessibilityTextCollector::characterCount(content.text);
    if (budget - used - (content.text.empty() ? 0 : 1) < wanted) {
        keepTextStart(content, std::max<int64_t>(0, budget - wanted - 1));
        used = AccessibilityTextCollector::characterCount(content.text);
        addLimitation(content, Limitation::characterLimit);
    }
    const int64_t separator = content.text.empty() ? 0 : 1;
    const std::string piece = ObservationText::keepingNewest(value, std::max<int64_t>(0, budget - used - separator));
    if (piece.empty()) return;
    if (piece.size() != value.size()) addLimitation(content, Limitation::characterLimit);
    const int64_t start = used + separator;
    const int64_t length = AccessibilityTextCollector::characterCount(piece);
    if (separator) content.text += '\n';
    content.text += piece;
    if (!content.captureContext) content.captureContext = CaptureContext{};
    content.captureContext->spans.push_back(CaptureContext::Span{.start = start, .length = length, .kind = Kind::content});
    if (content.textBlocks.size() < maximumTextBlockCount) {
        content.textBlocks.push_back(ObservationTextBlock{
            .localID = "t" + std::to_string(content.textBlocks.size()) + "-AXValue",
            .start = start,
            .length = length,
            .role = metadata.role,
            .subrole = metadata.subrole,
            .label = label,
            .exposedAttribute = "AXValue",
            .author = std::nullopt,
            .authoredAt = std::nullopt,
        });
    } else {
        content.textBlocksTruncated = true;
    }
    if (content.readStatistics) {
        content.readStatistics->capturedCharacterCount = static_cast<int>(start + length);
        content.readStatistics->reachedCharacterLimit = start + length >= budget;
    }
}

}  // namespace

AccessibilityWindowContent withTypedText(AccessibilityWindowContent content, const AccessibilityElement& window,
                                         const AccessibilityReadLimits& limits, AccessibilityTreeAccessing& client,
                                         TypedElementReads* reads) {
    std::vector<AccessibilityElement> typed;
    try {
        typed = client.typedElements(window);
    } catch (const AccessibilityError& error) {
        if (isApiDisabled(error)) throw;
        return content;
    } catch (const std::exception&) {
        return content;
    }
    TypedElementReads kept;
    for (const AccessibilityElement& element : typed) {
        if (element.processIdentifier == client.ownProcessIdentifier()) continue;
        try {
            const std::optional<uint64_t> count = client.typedCount(element);
            std::optional<TypedElementRead> read;
            if (reads && count) {
                if (const auto found = reads->find(element.reference); found != reads->end()) {
                    read = found->second;
                    // Typed into since: its text alone is asked again.
                    if (read->count != *count) {
                        const std::optional<std::string> value = client.typedValue(element);
                        if (!value) continue;
                        read->count = *count;
                        read->value = text::trimmingWhiteSpaceAndNewlines(*value);
                    }
                }
            }
            if (!read) {
                const AccessibilityElementMetadata metadata = client.metadata(element);
                if (metadata.subrole == "AXSecureTextField") continue;
                const AccessibilityElementText texts = client.text(element);
                read = TypedElementRead{count.value_or(0), metadata, texts.title,
                                        text::trimmingWhiteSpaceAndNewlines(texts.value.value_or(""))};
            }
            if (count) kept[element.reference] = *read;
            if (read->value.empty() || content.text.find(read->value) != std::string::npos) continue;
            appendTyped(content, read->value, limits.maximumCharacterCount, read->metadata, read->title);
        } catch (const AccessibilityError& error) {
            if (isApiDisabled(error)) throw;
        } catch (const std::exception&) {
            // An element that went is no text.
        }
    }
    // Only the elements still typed into are kept.
    if (reads) *reads = std::move(kept);
    return content;
}

AccessibilityWindowContent read(int32_t processIdentifier, const AccessibilityReadLimits& limits,
                                AccessibilityTreeAccessing& client, const BrowserDomainCapturePolicy& domainPolicy,
                                std::stop_token stop) {
    const std::optional<AccessibilityElement> window = client.focusedWindow(processIdentifier);
    if (!window) throw ScreenObserverError::noAccessibleWindow();
    const auto windowIsCurrent = [&] {
        try {
            return client.focusedWindow(processIdentifier) == window;
        } catch (const std::exception&) {
            return false;
        }
    };
    return readWindow(*window, window->identifierText(), limits, client, domainPolicy, windowIsCurrent, stop);
}

std::vector<AccessibilityWindowContent> readBackgroundWindows(
    const std::vector<AccessibilityElement>& windows, const AccessibilityReadLimits& limits,
    AccessibilityTreeAccessing& client, const BrowserDomainCapturePolicy& domainPolicy,
    const std::function<bool(const AccessibilityElement&)>& windowIsCurrent,
    const std::optional<std::string>& foregroundWindowIdentifier, std::stop_token stop,
    std::shared_ptr<StoppedWalk>* stopped) {
    std::vector<AccessibilityWindowContent> contents;
    bool leftUnread = false;
    for (const AccessibilityElement& window : windows) {
        if (stop.stop_requested()) {
            leftUnread = true;
            continue;
        }
        const std::string identifier = window.identifierText();
        try {
            // The foreground capture has just read this window; its name and identifier are all
            // the sweep uses of it. A page whose address is checked is read whole all the same.
            if (identifier == foregroundWindowIdentifier && domainPolicy.blockedDomains.empty()) {
                if (window.processIdentifier == client.ownProcessIdentifier()) continue;
                AccessibilityWindowContent named = emptyContent(identifier, contextWindowName(window, client));
                if (CapturePrivacy::isPrivateBrowsingTitle(named.windowName)) continue;
                named.ownedByForeground = true;
                contents.push_back(std::move(named));
                continue;
            }
            AccessibilityWindowContent content = readWindowBehind(
                window, identifier, limits, client, domainPolicy, [&] { return windowIsCurrent(window); }, stop, stopped);
            if (!text::trimmingWhiteSpaceAndNewlines(content.text).empty()) contents.push_back(std::move(content));
        } catch (const BrowserDomainRejection& rejection) {
            AccessibilityWindowContent refused;
            refused.domainRejection = rejection.kind();
            contents.push_back(std::move(refused));
        } catch (const AccessibilityError& error) {
            if (isApiDisabled(error)) throw ScreenObserverError::accessibilityPermissionDenied();
            contents.push_back(emptyContent(identifier));
        } catch (const CaptureCancelled&) {
            throw;
        } catch (const std::exception&) {
            contents.push_back(emptyContent(identifier));
        }
    }
    // A walk that ended just as the stop came is whole: thrown away, it would be walked again.
    if (leftUnread) throw CaptureCancelled();
    return contents;
}

}  // namespace tarvik::AccessibilityTreeTraversal
