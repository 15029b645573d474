#include "platform/linux/atspi_vocabulary.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using atspi::Role;
using atspi::State;
using atspi::States;

States with(std::initializer_list<State> states) {
    States result;
    for (const State state : states) {
        const auto bit = static_cast<uint32_t>(state);
        if (bit < 32) result.low |= 1U << bit;
        else result.high |= 1U << (bit - 32);
    }
    return result;
}

TEST(AtspiVocabularyTest, RolesMapOntoTheEngineNames) {
    const struct {
        Role role;
        States states;
        std::optional<std::string> role_;
        std::optional<std::string> subrole;
    } cases[] = {
        {Role::documentWeb, {}, "AXWebArea", std::nullopt},
        {Role::text, with({State::multiLine}), "AXTextArea", std::nullopt},
        {Role::entry, with({State::multiLine}), "AXTextArea", std::nullopt},
        {Role::text, {}, "AXTextField", std::nullopt},
        {Role::passwordText, {}, "AXTextField", "AXSecureTextField"},
        {Role::toolBar, {}, "AXToolbar", std::nullopt},
        {Role::menuBar, {}, "AXMenuBar", std::nullopt},
        {Role::menu, {}, "AXMenu", std::nullopt},
        {Role::pageTabList, {}, "AXTabGroup", std::nullopt},
        {Role::link, {}, "AXLink", std::nullopt},
        {Role::frame, {}, "AXWindow", std::nullopt},
        {Role::window, {}, "AXWindow", std::nullopt},
        {Role::dialog, {}, "AXSheet", std::nullopt},
        {static_cast<Role>(999), {}, "AXUnknown", std::nullopt},
    };
    for (const auto& entry : cases) {
        const AccessibilityElementMetadata metadata = atspi::metadata(static_cast<uint32_t>(entry.role), entry.states);
        EXPECT_EQ(metadata.role, entry.role_) << static_cast<uint32_t>(entry.role);
        EXPECT_EQ(metadata.subrole, entry.subrole) << static_cast<uint32_t>(entry.role);
    }
}

TEST(AtspiVocabularyTest, PasswordFieldsNeverHaveATextValue) {
    EXPECT_FALSE(atspi::hasTextValue(static_cast<uint32_t>(Role::passwordText)));
    EXPECT_TRUE(atspi::hasTextValue(static_cast<uint32_t>(Role::text)));
    EXPECT_FALSE(atspi::hasTextValue(static_cast<uint32_t>(Role::label)));
}

TEST(AtspiVocabularyTest, ObjectReplacementCharactersLeaveTheTextAsItReads) {
    const struct {
        const char* text;
        const char* reads;
    } cases[] = {
        {"names the milestone and \uFFFC inside a paragraph.", "names the milestone and inside a paragraph."},
        {"\uFFFC\uFFFC\uFFFC", ""},
        {"see \uFFFC, then", "see , then"},
        {"\uFFFC starts", " starts"},
        {"ends \uFFFC", "ends "},
        {"two  spaces stay", "two  spaces stay"},
        {"caf\u00E9 \u2603", "caf\u00E9 \u2603"},
    };
    for (const auto& entry : cases) EXPECT_EQ(atspi::withoutObjectReplacements(entry.text), entry.reads) << entry.text;
}

TEST(AtspiVocabularyTest, ClassNamesAreToldFromWords) {
    const struct {
        const char* name;
        bool isClassName;
    } cases[] = {
        {"GtkScrollbar", true},     {"AdwTabBar", true},      {"EditorPage", true},   {"GtkMenuButton", true},
        {"GtkTextViewChild", true}, {"Gtk4Widget", true},     {"Open", false},        {"New Document", false},
        {"Close Tab", false},       {"PDF", false},           {"PDFViewer", false},   {"", false},
        {"gtkScrollbar", false},    {"Gtk_Scrollbar", false}, {"GtkS", false},        {"Caf\u00E9Bar", false},
    };
    for (const auto& entry : cases) EXPECT_EQ(atspi::looksLikeClassName(entry.name), entry.isClassName) << entry.name;
}

TEST(AtspiVocabularyTest, DocumentAddressPrefersDocUrl) {
    GVariant* both = g_variant_ref_sink(g_variant_new_parsed("{'URI': 'https://b.example/', 'DocURL': 'https://a.example/'}"));
    EXPECT_EQ(atspi::documentAddress(both), "https://a.example/");
    g_variant_unref(both);
    GVariant* uri = g_variant_ref_sink(g_variant_new_parsed("{'URI': 'https://b.example/'}"));
    EXPECT_EQ(atspi::documentAddress(uri), "https://b.example/");
    g_variant_unref(uri);
    GVariant* none = g_variant_ref_sink(g_variant_new_parsed("@a{ss} {}"));
    EXPECT_EQ(atspi::documentAddress(none), std::nullopt);
    g_variant_unref(none);
}

}  // namespace
}  // namespace tarvik
