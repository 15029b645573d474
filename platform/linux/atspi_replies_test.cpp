// The accessibility tree client's readers of other applications' answers, over answers of the
// types asked for and of others: each reads what it was asked for, and nothing else, without
// handing GLib a value of a type it refuses.

#include "platform/linux/atspi_replies.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

struct Case {
    const char* answer = "";  // the body, in GVariant's text form
    std::optional<int64_t> number{};
    std::optional<std::string> text{};
    // The Name property, as the answer to a Get of it alone and to a GetAll.
    std::optional<std::string> nameAlone{};
    std::optional<std::string> nameOfAll{};
    std::optional<std::string> placeholder{};
    // The elements of the answer read as a child list.
    size_t listed = 0;
};

std::optional<std::string> textIn(GVariant* value) {
    if (!value) return std::nullopt;
    std::optional<std::string> text{};
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
}

TEST(AtspiReplies, AnswersAreReadForWhatWasAskedWhateverTheirType) {
    const std::vector<Case> cases{
        {.answer = "(int32 56,)", .number = 56},
        {.answer = "(uint32 4242,)", .number = 4242},
        {.answer = "(<int64 7>,)", .number = 7, .listed = 1},
        {.answer = "(<'Save'>,)", .text = "Save", .nameAlone = "Save", .listed = 1},
        {.answer = "('Untitled',)", .text = "Untitled"},
        {.answer = "({'Name': <'Files'>, 'ChildCount': <int32 4>},)", .nameOfAll = "Files", .listed = 2},
        {.answer = "({'placeholder-text': 'Search'},)", .placeholder = "Search", .listed = 1},
        {.answer = "([(':1.42', objectpath '/org/a11y/atspi/accessible/1'), ('', objectpath '/a')],)", .listed = 2},
        // Answers of other types than the reader asks for: none of them, and no warning.
        {.answer = "()"},
        {.answer = "(true,)"},
        {.answer = "(['placeholder-text', 'Name'],)", .listed = 2},
        {.answer = "({1: 'Name'},)", .listed = 1},
        {.answer = "(@a{sv} {},)"},
        {.answer = "(objectpath '/a',)"},
    };
    int warnings = 0;
    const guint handler = g_log_set_handler(
        "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &warnings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        atspi::Reply reply;
        reply.value = g_variant_ref_sink(g_variant_parse(nullptr, c.answer, nullptr, nullptr, nullptr));
        ASSERT_NE(reply.value, nullptr);
        reply.done = true;
        EXPECT_EQ(atspi::integerOf(reply), c.number);
        EXPECT_EQ(atspi::textOf(reply), c.text);
        EXPECT_EQ(textIn(atspi::propertyOf(&reply, nullptr, "Name")), c.nameAlone);
        EXPECT_EQ(textIn(atspi::propertyOf(nullptr, &reply, "Name")), c.nameOfAll);
        GVariant* first = atspi::child(reply);
        EXPECT_EQ(atspi::lookupText(first, "placeholder-text"), c.placeholder);
        if (first) g_variant_unref(first);
        GVariant* list = atspi::listOf(reply);
        EXPECT_EQ(list ? g_variant_n_children(list) : 0, c.listed);
        if (list) g_variant_unref(list);
        EXPECT_EQ(warnings, 0);
        warnings = 0;
    }
    g_log_remove_handler("GLib", handler);
}

}  // namespace
}  // namespace tarvik
