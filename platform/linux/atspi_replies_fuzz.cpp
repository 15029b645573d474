// Answers of other applications, as the accessibility tree client reads them, from fuzz input: the
// first byte picks the type of the answer's value among those the client asks for (roles, states,
// names, texts, child lists, attributes, properties, matches) and those it does not, the second how
// many values the answer holds, the rest is the value's bytes. Every reader takes any answer without
// a crash and without a type GLib refuses; a number or a text is read where one was answered, and a
// kept text holds no embedded-child characters, is the end of the text and is no longer than the
// client keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glib.h>

#include "foundation/text.hpp"
#include "platform/linux/atspi_replies.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/atspi_vocabulary.hpp"

namespace {

constexpr const char* types[] = {"i", "u", "x", "s", "v", "(so)", "a(so)", "au", "a{ss}", "a{sv}", "(au)",
                                 "o", "b", "y", "ay", "as", "ai", "(i)", "(ss)", "a{is}", "a{ov}", "a{sa{ss}}",
                                 "mi", "ms", "()", "d", "h", "g", "aa(so)", "a{s(so)}", "(sob)", "av"};

void require(bool promise) {
    if (!promise) std::abort();
}

// What the client does with a child list (the registry's applications, a root's windows, an
// element's children, the matches of a question): each entry read as an element.
void readListed(GVariant* list) {
    if (!list) return;
    const gsize count = g_variant_n_children(list);
    for (gsize index = 0; index < count; ++index) {
        GVariant* entry = g_variant_get_child_value(list, index);
        if (const auto object = tarvik::atspi::ObjectReference::fromVariant(entry)) require(object->path.starts_with('/'));
        g_variant_unref(entry);
    }
    g_variant_unref(list);
}

void checkKept(std::string_view text) {
    using namespace tarvik;
    const std::string kept = atspi::keptText(text);
    const std::string whole = atspi::withoutObjectReplacements(text);
    require(whole.ends_with(kept));
    require(kept.find("\xEF\xBF\xBC") == std::string::npos);
    require(text::scalarCount(kept) <= static_cast<size_t>(AtspiTreeClient::maximumTextCharacters));
    require(!text::isValidUtf8(text) || text::isValidUtf8(kept));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    static const guint handler = g_log_set_handler(
        "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) { std::abort(); }, nullptr);
    (void)handler;
    if (size < 2) return 0;
    const char* typeString = types[data[0] % std::size(types)];
    const uint8_t shape = data[1];
    GBytes* bytes = g_bytes_new(data + 2, size - 2);
    GVariant* value = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(typeString), bytes, FALSE));
    g_bytes_unref(bytes);
    // An answer's body is a tuple of any number of values.
    GVariant* members[] = {value, value};
    const gsize count = shape % 3;
    atspi::Reply reply;
    reply.value = g_variant_ref_sink(g_variant_new_tuple(members, count));
    reply.done = true;
    const std::string_view type(typeString);

    const std::optional<int64_t> number = atspi::integerOf(reply);
    if (count > 0 && (type == "i" || type == "u" || type == "x")) require(number.has_value());
    if (const std::optional<std::string> text = atspi::textOf(reply)) {
        require(text::isValidUtf8(*text));
        checkKept(*text);
        // A text longer than the client keeps, now and then.
        if ((shape & 0xF0U) == 0xF0U && !text->empty()) {
            std::string longer;
            while (text::scalarCount(longer) <= static_cast<size_t>(AtspiTreeClient::maximumTextCharacters))
                longer += *text + "\xEF\xBF\xBC" + std::string(4096, 'x');
            checkKept(longer);
        }
    } else if (count > 0 && type == "s") {
        std::abort();
    }

    if (GVariant* first = atspi::child(reply)) {
        (void)atspi::lookupText(first, "placeholder-text");
        if (const std::optional<std::string> address = atspi::documentAddress(first)) require(!address->empty());
        (void)atspi::ObjectReference::fromVariant(first);
        g_variant_unref(first);
    }
    readListed(atspi::listOf(reply));

    // The answer as a property asked alone, and as all properties at once.
    for (const char* name : {"Name", "ChildCount", "Parent"}) {
        for (const bool alone : {true, false}) {
            GVariant* property = atspi::propertyOf(alone ? &reply : nullptr, alone ? nullptr : &reply, name);
            if (!property) continue;
            (void)atspi::ObjectReference::fromVariant(property);
            g_variant_unref(property);
        }
    }
    g_variant_unref(value);
    return 0;
}
