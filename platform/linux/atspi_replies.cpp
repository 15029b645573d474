#include "platform/linux/atspi_replies.hpp"

#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/atspi_vocabulary.hpp"

namespace tarvik::atspi {

std::optional<std::string> lookupText(GVariant* dictionary, const char* key) {
    const gchar* value = nullptr;
    if (dictionary && g_variant_is_of_type(dictionary, G_VARIANT_TYPE("a{s*}")) &&
        g_variant_lookup(dictionary, key, "&s", &value) && value)
        return std::string(value);
    return std::nullopt;
}

GVariant* child(const Reply& reply) {
    if (!reply.value || g_variant_n_children(reply.value) < 1) return nullptr;
    return g_variant_get_child_value(reply.value, 0);
}

GVariant* listOf(const Reply& reply) {
    GVariant* value = child(reply);
    if (value && !g_variant_is_container(value)) {
        g_variant_unref(value);
        return nullptr;
    }
    return value;
}

GVariant* unwrapped(const Reply& reply) {
    GVariant* value = child(reply);
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        return inner;
    }
    return value;
}

std::optional<int64_t> integerOf(const Reply& reply) {
    GVariant* value = unwrapped(reply);
    if (!value) return std::nullopt;
    std::optional<int64_t> result;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) result = g_variant_get_int32(value);
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) result = g_variant_get_uint32(value);
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) result = g_variant_get_int64(value);
    g_variant_unref(value);
    return result;
}

std::string keptText(std::string_view text) {
    std::string result = atspi::withoutObjectReplacements(text);
    size_t characters = 0;
    for (size_t index = result.size(); index > 0; --index) {
        if ((static_cast<unsigned char>(result[index - 1]) & 0xC0U) == 0x80U) continue;
        if (++characters > static_cast<size_t>(AtspiTreeClient::maximumTextCharacters)) return result.substr(index);
    }
    return result;
}

std::optional<std::string> textOf(const Reply& reply) {
    GVariant* value = unwrapped(reply);
    if (!value) return std::nullopt;
    std::optional<std::string> result;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) result = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return result;
}

GVariant* propertyOf(const Reply* alone, const Reply* all, const char* name) {
    if (alone) {
        if (alone->error) return nullptr;
        GVariant* boxed = child(*alone);
        if (!boxed) return nullptr;
        GVariant* value = g_variant_is_of_type(boxed, G_VARIANT_TYPE_VARIANT) ? g_variant_get_variant(boxed) : nullptr;
        g_variant_unref(boxed);
        return value;
    }
    if (!all) return nullptr;
    GVariant* dictionary = child(*all);
    if (!dictionary) return nullptr;
    GVariant* value = g_variant_is_of_type(dictionary, G_VARIANT_TYPE("a{s*}"))
                          ? g_variant_lookup_value(dictionary, name, nullptr)
                          : nullptr;
    g_variant_unref(dictionary);
    return value;
}

}  // namespace tarvik::atspi
