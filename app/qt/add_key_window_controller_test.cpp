// The add-key window as its owner uses it: one window of the right size and title, closed by its
// close button or "Cancel", telling the owner once so the next opening starts afresh with an
// empty key page. And the key page in both windows that host it, typed into as a person does,
// over a real view model whose key checks go to the loopback stand-in: what is no key is refused
// with its sentence and never sent; a key the service refuses is said so and not saved; a key that
// works is checked, saved for its vendor, shown back only masked, and lets the window go on
// (setup's Continue, the add-key window's Done).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <functional>

#include "add_key_window_controller.hpp"
#include "onboarding_window_controller.hpp"
#include "support/assistant_rig.hpp"
#include "support/fake_capture_loop.hpp"
#include "views_engine.hpp"
#include "support/gui_application.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

namespace tarvik {
namespace {

using testing::AssistantRig;

QGuiApplication& application() { return testing::guiApplication(); }

// One of the two windows, opened on its key page.
struct Host {
    std::unique_ptr<QObject> controller;
    QQuickWindow* window = nullptr;
    // The button that goes on once the key works.
    const char* onward = "";
    std::function<QVariantMap()> key;
};

// The application exists before the rig's engine is made.
struct WithApplication {
    WithApplication() { application(); }
};

struct PageRig : WithApplication, AssistantRig {
    PageRig() {
        application();
        prepareViewsEngine(engine);
        // A person on the key route who has no key yet.
        AppViewModel::Collaborators c = collaborators();
        c.initialCodexHealth = CodexHealthState::KeyMissing{};
        shared = std::shared_ptr<AppViewModel>(&ViewModelRig::make(std::move(c)), [](AppViewModel*) {});
    }
    Host open(const std::string& which) {
        Host host;
        if (which == "setup") {
            OnboardingWindowController::Dependencies dependencies;
            dependencies.viewModel = shared;
            dependencies.main = &executor;
            dependencies.timer = &timer;
            dependencies.runner = testing::runOn(executor);
            auto controller = std::make_unique<OnboardingWindowController>(
                std::move(dependencies),
                OnboardingFlowModel::make({}, OnboardingReason::firstRun, AssistantSource::key, OnboardingStep::key),
                [](OnboardingReason, bool) {}, [] {});
            controller->show(engine);
            host.window = controller->window();
            host.onward = "continue";
            host.key = [raw = controller.get()] { return raw->page().value("key").toMap(); };
            host.controller = std::move(controller);
        } else {
            auto controller = openAddKey();
            host.window = controller->quickWindow();
            host.onward = "doneButton";
            host.key = [raw = controller.get()] { return raw->key(); };
            host.controller = std::move(controller);
        }
        settle([] { return false; }, 5);
        return host;
    }
    std::unique_ptr<AddKeyWindowController> openAddKey(std::function<void()> onClose = {}) {
        auto controller = std::make_unique<AddKeyWindowController>(
            shared, std::move(onClose), engine, [this](const std::string& url) { opened.push_back(url); });
        settle([] { return false; }, 5);
        return controller;
    }
    // Runs the view model's work and the window's events until `done` holds or the rounds end.
    bool settle(const std::function<bool()>& done, int rounds = 200) {
        for (int round = 0; round < rounds; ++round) {
            executor.drainWaiting(0.05);
            QCoreApplication::processEvents();
            if (done()) return true;
        }
        return done();
    }
    QQmlEngine engine;
    std::shared_ptr<AppViewModel> shared;
    std::vector<std::string> opened;
};

QQuickItem* child(QQuickWindow* window, const char* name) { return window->findChild<QQuickItem*>(name); }

// Types the text key by key into the window's focused item.
void type(QQuickWindow* window, const QString& text) {
    for (const QChar character : text) QTest::keyClick(window, character.toLatin1());
}

TEST(AddKeyWindowControllerTest, TheWindowAndItsClosing) {
    PageRig rig;
    for (const char* closing : {"window", "cancel"}) {
        int closes = 0;
        auto controller = rig.openAddKey([&] { ++closes; });
        QQuickWindow* window = controller->quickWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->title(), "Tarvik");
        EXPECT_EQ(window->size(), QSize(640, 520));
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
        window->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(closes, 0);

        if (std::string(closing) == "window") {
            window->close();
        } else {
            QQuickItem* cancel = child(window, "cancelButton");
            ASSERT_NE(cancel, nullptr);
            QMetaObject::invokeMethod(cancel, "clicked");
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(closes, 1) << closing;
        // The owner forgets the controller from inside the call, as the routing does.
        controller.reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(closes, 1) << closing;
    }
}

TEST(AddKeyWindowControllerTest, EachOpeningStartsWithAnEmptyPage) {
    PageRig rig;
    auto first = rig.openAddKey();
    first->keyInputChanged(QString(), QStringLiteral("sk-proj-x"));
    first->checkKey();
    rig.settle([&] { return first->key().value("inputIsNotAKey").toBool(); });
    ASSERT_TRUE(first->key().value("inputIsNotAKey").toBool());
    first.reset();
    auto second = rig.openAddKey();
    EXPECT_FALSE(second->key().value("inputIsNotAKey").toBool());
    EXPECT_EQ(second->key().value("input").toString(), "");
    second->openLink(QStringLiteral("https://openrouter.ai/settings/keys"));
    EXPECT_EQ(rig.opened, std::vector<std::string>{"https://openrouter.ai/settings/keys"});
}

TEST(OnboardingKeyPageTest, WhatIsNoKeyIsRefusedAndAKeyThatWorksIsSavedInEitherWindow) {
    struct Case {
        const char* name;
        QString typed;
        bool refusedAsNoKey;
        std::optional<std::string> savedOpenRouter;
        std::optional<std::string> savedAnthropic;
        std::string source;
        // What the key service answers.
        int status = 200;
    };
    const std::vector<Case> cases = {
        {"another vendor's key", QStringLiteral("sk-proj-abcdefghijklmnop"), true, std::nullopt, std::nullopt, "chatgpt"},
        {"an OpenRouter key", QString::fromLatin1(AssistantRig::openRouterKey), false, AssistantRig::openRouterKey,
         std::nullopt, "key"},
        {"a Claude key", QString::fromLatin1(AssistantRig::anthropicKey), false, std::nullopt, AssistantRig::anthropicKey,
         "anthropic"},
        {"a key the service refuses", QString::fromLatin1(AssistantRig::openRouterKey), false, std::nullopt, std::nullopt,
         "chatgpt", 401},
    };
    for (const std::string window : {"setup", "addKey"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(window + ": " + c.name);
            PageRig rig;
            std::atomic<int> checks = 0;
            rig.keyService.respond("GET", "/v1/models", [&](const testing::HttpStandIn::Request&) {
                ++checks;
                return testing::HttpStandIn::Answer{.status = c.status, .body = "{}"};
            });
            rig.keyService.respond("GET", "/api/v1/key", [&](const testing::HttpStandIn::Request&) {
                ++checks;
                return testing::HttpStandIn::Answer{.status = c.status, .body = R"({"data":{"limit":10,"usage":1.5}})"};
            });
            Host host = rig.open(window);
            ASSERT_NE(host.window, nullptr);
            host.window->show();
            host.window->requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowActive(host.window));
            QQuickItem* field = child(host.window, "keyField");
            QQuickItem* onward = child(host.window, host.onward);
            ASSERT_NE(field, nullptr);
            ASSERT_NE(onward, nullptr);
            EXPECT_FALSE(onward->isEnabled()) << "an empty page does not go on";

            field->forceActiveFocus();
            type(host.window, c.typed);
            QTest::keyClick(host.window, Qt::Key_Return);

            QQuickItem* notAKey = child(host.window, "notAKey");
            ASSERT_NE(notAKey, nullptr);
            if (c.refusedAsNoKey) {
                ASSERT_TRUE(rig.settle([&] { return notAKey->isVisible(); })) << "the sentence shows";
                EXPECT_EQ(notAKey->property("text").toString(), "That is not a key. A key starts with sk-ant- or sk-or-.");
                EXPECT_FALSE(onward->isEnabled());
                EXPECT_EQ(checks, 0) << "what is no key is never sent";
            } else if (c.status != 200) {
                // Refused: said on the page, the key shown masked for another try, nothing saved.
                ASSERT_TRUE(rig.settle([&] { return host.key().value("phase").toString() == "rejected"; }));
                EXPECT_EQ(host.key().value("secondDetail").toString(), "This key does not work.");
                EXPECT_TRUE(host.key().value("secondBad").toBool());
                EXPECT_FALSE(onward->isEnabled());
                EXPECT_EQ(checks, 1);
            } else {
                ASSERT_TRUE(rig.settle([&] { return onward->isEnabled(); }))
                    << host.key().value("phase").toString().toStdString();
                EXPECT_FALSE(notAKey->isVisible());
                EXPECT_GE(checks, 1);
                // Only the masked form is ever shown back.
                EXPECT_EQ(field->property("text").toString(), "");
                const QString masked = host.key().value("maskedKey").toString();
                EXPECT_TRUE(masked.endsWith(c.typed.right(4))) << masked.toStdString();
                EXPECT_FALSE(masked.contains(c.typed.mid(10, 6))) << masked.toStdString();
            }
            EXPECT_EQ(rig.keyring->read("com.vostrand.tarvik.openrouter", "api-key"), c.savedOpenRouter);
            EXPECT_EQ(rig.keyring->read("com.vostrand.tarvik.anthropic", "api-key"), c.savedAnthropic);
            EXPECT_EQ(rig.shared->state().preferences.assistantSourceRawValue, c.source);
            host.controller.reset();
            QCoreApplication::processEvents();
        }
    }
}

}  // namespace
}  // namespace tarvik
