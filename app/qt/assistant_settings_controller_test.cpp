// The Assistant tab's controller over a real view model, the loopback key services and the
// keyring stand-in: what a pasted key becomes, the sentence of each refusal as the tab shows it,
// and the presentation following the view model.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "assistant_settings_controller.hpp"
#include "support/assistant_rig.hpp"

namespace tarvik {
namespace {

using testing::AssistantRig;

struct ControllerRig : AssistantRig {
    AssistantSettingsController& make() {
        shared = std::shared_ptr<AppViewModel>(&AssistantRig::make(), [](AppViewModel*) {});
        controller = std::make_unique<AssistantSettingsController>(shared, [this](const QString& url) { opened << url; });
        return *controller;
    }
    // Runs the view model's tasks until the spy has heard `count` signals.
    void settle(QSignalSpy& spy, int count) {
        for (int round = 0; spy.count() < count && round < 100; ++round) executor.drainWaiting(1);
        executor.drain();
    }
    std::shared_ptr<AppViewModel> shared;
    std::unique_ptr<AssistantSettingsController> controller;
    QStringList opened;
};

TEST(AssistantSettingsControllerTest, APastedKeyIsTrimmedSavedForItsVendorOrRefusedWithItsSentence) {
    struct Case {
        std::string name;
        QString typed;
        QString errorCase;
        QString sentence;
        std::optional<std::string> storedOpenRouter;
        std::optional<std::string> storedAnthropic;
    };
    const QString openRouter = QString::fromLatin1(AssistantRig::openRouterKey);
    const QString anthropic = QString::fromLatin1(AssistantRig::anthropicKey);
    const QString notAKey = QStringLiteral("That is not a key. A key starts with sk-ant- or sk-or-.");
    const std::vector<Case> cases = {
        {"spaces and a line break around", QStringLiteral("  ") + openRouter + QStringLiteral("\n"), {}, {},
         AssistantRig::openRouterKey, std::nullopt},
        {"a claude key", QStringLiteral("\t") + anthropic + QStringLiteral(" \r\n"), {}, {}, std::nullopt,
         AssistantRig::anthropicKey},
        {"quotes around", QStringLiteral("\"") + openRouter + QStringLiteral("\""), QStringLiteral("notAKey"), notAKey,
         std::nullopt, std::nullopt},
        {"another vendor's key", QStringLiteral("sk-proj-abcdefghijklmnopqrstuvwxyz"), QStringLiteral("notAKey"), notAKey,
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRig rig;
        AssistantSettingsController& controller = rig.make();
        QSignalSpy checked(&controller, &AssistantSettingsController::keyChecked);

        controller.checkAndSaveKey(c.typed);
        rig.settle(checked, 1);

        ASSERT_EQ(checked.count(), 1);
        EXPECT_EQ(checked.at(0).at(0).toString(), c.errorCase);
        EXPECT_EQ(checked.at(0).at(1).toString(), c.sentence);
        EXPECT_EQ(rig.keyring->read("com.vostrand.tarvik.openrouter", "api-key"), c.storedOpenRouter);
        EXPECT_EQ(rig.keyring->read("com.vostrand.tarvik.anthropic", "api-key"), c.storedAnthropic);
        EXPECT_EQ(rig.shared->state().preferences.assistantSourceRawValue, "chatgpt");
    }
}

TEST(AssistantSettingsControllerTest, ThePresentationFollowsTheViewModelAndRemovalsReportBack) {
    ControllerRig rig;
    rig.storeKeys();
    AssistantSettingsController& controller = rig.make();
    EXPECT_EQ(controller.presentation().value("keyState").toString(), "checking");

    QSignalSpy changed(&controller, &AssistantSettingsController::presentationChanged);
    controller.refresh();
    for (int round = 0; round < 20; ++round) rig.executor.drainWaiting(0.2);
    EXPECT_GT(changed.count(), 0);
    QVariantMap p = controller.presentation();
    EXPECT_EQ(p.value("maskedKey").toString().toStdString(), "sk-or-v1-••••••••••••••••wxyz");
    EXPECT_EQ(p.value("key").toMap().value("text").toString(), "Key works.");
    EXPECT_EQ(p.value("usage").toMap().value("kind").toString(), "unlimited");
    EXPECT_TRUE(p.value("canChooseAnthropic").toBool());

    QSignalSpy removed(&controller, &AssistantSettingsController::keyRemoved);
    rig.fakeKeyring->failWith(OpenRouterKeyStoreError::keychain(-1, "Refused."));
    controller.removeKey("key");
    rig.settle(removed, 1);
    rig.fakeKeyring->failWith(std::nullopt);
    controller.removeKey("anthropic");
    rig.settle(removed, 2);
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.at(0), (QVariantList{"key", false}));
    EXPECT_EQ(removed.at(1), (QVariantList{"anthropic", true}));
    EXPECT_EQ(controller.presentation().value("anthropicState").toString(), "none");

    controller.openKeysPage();
    EXPECT_EQ(rig.opened, QStringList{"https://openrouter.ai/settings/keys"});
}

}  // namespace
}  // namespace tarvik
