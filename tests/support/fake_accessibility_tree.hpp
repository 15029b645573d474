#pragma once

// An accessibility tree in memory: applications with their windows, elements with a role, a
// subrole, the six texts, an address and a document address, child lists, and per-attribute
// error codes. Clients made from it follow the error contract of AccessibilityTreeAccessing.
// Every request is logged and first passes through an optional hook, in which a test can block,
// change the tree, or tell other parts of the system about an event in the middle of a read.
// Thread-safe; the hook runs without the tree's lock held.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/accessibility_tree_accessing.hpp"

namespace tarvik::testing {

class FakeAccessibilityTree : public std::enable_shared_from_this<FakeAccessibilityTree> {
public:
    struct Node {
        int32_t processIdentifier = 0;
        std::optional<std::string> role;
        std::optional<std::string> subrole;
        AccessibilityElementText text;
        std::optional<std::string> url;
        std::optional<std::string> document;
        std::vector<std::string> children;
        // The attribute the child list is served under ("AXChildren" unless set).
        std::string childrenAttribute = "AXChildren";
        // Absent: the element has no selection.
        std::optional<std::vector<std::string>> selectedChildren;
        std::optional<std::string> parent;
        // A window's element that has the keyboard focus and takes typed text.
        std::optional<std::string> focusedEditable;
        // A window's elements typed into lately, the most recent last, as typedElements answers.
        std::vector<std::string> typedInto;
        // A window's elements whose typing was announced but is still on its way: catchUpOnTyping
        // moves them to the end of typedInto.
        std::vector<std::string> typingOnItsWay;
        // An element typed into: how often typing had been told when it was last typed into, as
        // typedCount answers (absent: no count kept).
        std::optional<uint64_t> typedCount;
        // Attribute name ("AXRole", "AXSubrole", "AXValue", "AXTitle", …, "AXURL", "AXDocument",
        // "AXChildren", "AXSelectedChildren", "AXParent") to the error code its read fails with.
        std::map<std::string, int> errors;
    };

    struct Application {
        bool running = true;
        std::vector<std::string> windows;
        std::optional<std::string> focusedWindow;
        std::optional<std::string> mainWindow;
        bool acceptsManualAccessibility = true;
        // A web browser: its windows show their pages as web areas.
        bool showsWebPages = false;
        // Builds its page's tree only once switched, so it is switched before it is read.
        bool needsManualAccessibilityFirst = false;
        // Its front window's page as the wait for it finds it; absent: no page to wait for.
        std::optional<PageProgress> page;
        // The changes it has announced; absent: it announces none.
        std::optional<uint64_t> announcedChanges;
        // Whether that count vouches for every change, and what a glance at any of its windows
        // sees (absent: it offers no glance).
        bool announcesEveryChange = true;
        std::optional<std::string> glance;
        // What changedElements answers, by the count it is asked past (absent: none named).
        std::map<uint64_t, std::vector<std::string>> changedSince;
        // The elements forgetChangedOutsidePages takes for lying outside the pages.
        std::set<std::string> outsidePages;
        // "AXFocusedWindow", "AXMainWindow", "AXWindows", "pageProgress" to an error code.
        std::map<std::string, int> errors;
    };

    // One request made through a client.
    struct Call {
        std::string operation;  // "focusedWindow", "windows", "windowName", "metadata", "text", "url", "document",
                                // "children", "childrenAfter", "selectedChildren", "parent", "enableManualAccessibility", "showsWebPages",
                                // "needsManualAccessibilityFirst", "announcedChanges", "pageProgress", "glance",
                                // "forgetChangedOutsidePages",
                                // "focusedEditableElement", "catchUpOnTyping", "typedElements",
                                // "setMessagingTimeout", "setSystemWideMessagingTimeout", "isRunningApplication"
        std::string reference;  // the element, or "app:" and the process id
        bool operator==(const Call&) const = default;
    };

    using Hook = std::function<void(const Call&)>;

    static std::shared_ptr<FakeAccessibilityTree> make(int32_t ownProcessIdentifier = 1);

    // Child lists longer than this come in pieces of it (firstChildren, childrenAfter); 0: whole.
    int childListPiece = 0;
    // How many children the clients have listed so far.
    size_t listedChildCount = 0;

    // Adds an application's window: a node with role "AXWindow" and the title as "AXTitle". The
    // first window of an application is its focused window unless set otherwise.
    Node& addWindow(int32_t processIdentifier, const std::string& reference, const std::string& title = {});
    // Adds an element under `parent` (appended to its child list), of the parent's process.
    Node& addChild(const std::string& parent, const std::string& reference, std::optional<std::string> role = std::nullopt);
    // Adds `count` static texts under `parent`, named parent.0, parent.1…, with values "<prefix> i".
    void addTextChildren(const std::string& parent, int count, const std::string& prefix);
    Node& node(const std::string& reference);
    Application& application(int32_t processIdentifier);
    // Changes the tree under its lock; use from hooks and other threads.
    void change(const std::function<void(FakeAccessibilityTree&)>& edit);

    void setHook(Hook hook);
    std::vector<Call> calls() const;
    size_t count(std::string_view operation, std::string_view reference = {}) const;
    void clearCalls();

    AccessibilityElement element(const std::string& reference) const;
    // A fresh client with an empty failure record, as a reader makes one per read.
    std::shared_ptr<AccessibilityTreeAccessing> makeClient();
    AccessibilityTreeClientFactory clientFactory();
    // The messaging timeouts clients were last given, per process (0 for system-wide).
    std::optional<float> messagingTimeout(int32_t processIdentifier) const;

private:
    friend class FakeAccessibilityTreeClient;
    explicit FakeAccessibilityTree(int32_t ownProcessIdentifier) : ownProcessIdentifier_(ownProcessIdentifier) {}

    void enter(const Call& call);

    int32_t ownProcessIdentifier_;
    mutable std::recursive_mutex mutex_;
    std::map<std::string, Node> nodes_;
    std::map<int32_t, Application> applications_;
    std::map<int32_t, float> messagingTimeouts_;
    std::vector<Call> calls_;
    Hook hook_;
};

// A gate a hook can wait at until the test opens it; counts who arrived.
class Gate {
public:
    // Blocks until open() (returns at once once opened).
    void wait();
    void open();
    // Blocks until `count` callers are waiting or have passed.
    void waitForArrivals(int count);
    int arrivals() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrivals_ = 0;
};

}  // namespace tarvik::testing
