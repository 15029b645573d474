// An application on the accessibility bus whose tree no toolkit would build: its window holds a
// panel that lists the window again among its children (a loop), and a list that claims two
// billion children and answers any index. Registers with the registry like a toolkit does, prints
// "ready", then serves until it is killed.

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* prefix = "/org/a11y/atspi/accessible/";

const char* interfaceXml = R"xml(<node>
  <interface name="org.a11y.atspi.Accessible">
    <property name="Name" type="s" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Parent" type="(so)" access="read"/>
    <property name="ChildCount" type="i" access="read"/>
    <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
    <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
    <method name="GetRole"><arg direction="out" type="u"/></method>
    <method name="GetState"><arg direction="out" type="au"/></method>
    <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
  </interface>
</node>)xml";

GDBusNodeInfo* nodeInfo = nullptr;
std::string busName;

struct Object {
    const char* name;
    unsigned role;
    const char* parent;
    int childCount;
    const char* children[4];
};

// root: application; 1: the window (active); 2: a panel looping back to the window; 3: a label;
// 5: a password field holding the focus; 4: the list that claims more children than anything
// could hold.
const Object objects[] = {
    {"root", 75, nullptr, 1, {"1"}},
    {"1", 23, "root", 1, {"2"}},
    {"2", 39, "1", 4, {"3", "5", "1", "4"}},
    {"3", 29, "2", 0, {}},
    {"4", 31, "2", 2147483647, {}},
    {"5", 40, "2", 0, {}},
};

const Object* find(const char* node) {
    for (const Object& object : objects) {
        if (std::strcmp(object.name, node) == 0) return &object;
    }
    return nullptr;
}

GVariant* reference(const std::string& node) { return g_variant_new("(so)", busName.c_str(), (prefix + node).c_str()); }

std::string nameOf(const std::string& node) {
    if (node == "root") return "looping_accessible_application";
    if (node == "1") return "Looping window";
    if (node == "2") return "Loop panel";
    if (node == "3") return "Inside the loop";
    if (node == "4") return "Endless list";
    if (node == "5") return "Password";
    return "Row " + node.substr(4);
}

void call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method, GVariant* parameters,
          GDBusMethodInvocation* invocation, gpointer) {
    const std::string node = std::string(path).substr(std::strlen(prefix));
    const Object* object = find(node.c_str());
    const bool row = node.rfind("row_", 0) == 0;
    if (std::strcmp(method, "GetRole") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", object ? object->role : 29U));
    } else if (std::strcmp(method, "GetState") == 0) {
        // Active for the window, focused for the password field, and all visible and showing.
        const guint32 low = (node == "1" ? (1U << 1) : 0U) | (node == "5" ? (1U << 12) : 0U) | (1U << 25) | (1U << 30);
        GVariantBuilder words;
        g_variant_builder_init(&words, G_VARIANT_TYPE("au"));
        g_variant_builder_add(&words, "u", low);
        g_variant_builder_add(&words, "u", 0U);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(au)", &words));
    } else if (std::strcmp(method, "GetAttributes") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@a{ss} {},)"));
    } else if (std::strcmp(method, "GetChildren") == 0) {
        // The endless list cannot be sent whole, as a model of that size could not: a reader
        // asks it by index.
        if (object && object->childCount > 4) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.LimitsExceeded",
                                                       "too many children to list");
            return;
        }
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(so)"));
        for (int index = 0; object && index < object->childCount; ++index)
            g_variant_builder_add_value(&list, reference(object->children[index]));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(so))", &list));
    } else if (std::strcmp(method, "GetChildAtIndex") == 0) {
        gint32 index = 0;
        g_variant_get(parameters, "(i)", &index);
        if (object && object->childCount <= 4 && index >= 0 && index < object->childCount) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(@(so))", reference(object->children[index])));
        } else if (object && !row) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(@(so))", reference("row_" + std::to_string(index))));
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", "no such child");
        }
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
}

GVariant* property(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name, GError**, gpointer) {
    const std::string node = std::string(path).substr(std::strlen(prefix));
    const Object* object = find(node.c_str());
    if (std::strcmp(name, "Name") == 0) return g_variant_new_string(nameOf(node).c_str());
    if (std::strcmp(name, "Description") == 0) return g_variant_new_string("");
    if (std::strcmp(name, "ChildCount") == 0) return g_variant_new_int32(object ? object->childCount : 0);
    if (std::strcmp(name, "Parent") == 0) {
        if (object && object->parent) return reference(object->parent);
        if (!object) return reference("4");
        return g_variant_new("(so)", "", "/org/a11y/atspi/null");
    }
    return nullptr;
}

const GDBusInterfaceVTable vtable = {call, property, nullptr, {}};

gchar** enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer) {
    gchar** names = g_new0(gchar*, 7);
    for (int index = 0; index < 6; ++index) names[index] = g_strdup(objects[index].name);
    return names;
}

GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar*, const gchar*, const gchar*, gpointer) {
    GDBusInterfaceInfo** infos = g_new0(GDBusInterfaceInfo*, 2);
    infos[0] = g_dbus_interface_info_ref(nodeInfo->interfaces[0]);
    return infos;
}

const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     gpointer* data, gpointer) {
    *data = nullptr;
    return &vtable;
}

const GDBusSubtreeVTable subtree = {enumerate, introspect, dispatch, {}};

}  // namespace

int main() {
    GError* error = nullptr;
    // The accessibility bus's address, as toolkits find it: from the session bus.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session) return 2;
    GVariant* addressReply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                         nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000,
                                                         nullptr, &error);
    if (!addressReply) return 2;
    const gchar* address = nullptr;
    g_variant_get(addressReply, "(&s)", &address);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) return 3;
    nodeInfo = g_dbus_node_info_new_for_xml(interfaceXml, &error);
    busName = g_dbus_connection_get_unique_name(connection);
    g_dbus_connection_register_subtree(connection, "/org/a11y/atspi/accessible", &subtree,
                                       G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, nullptr, nullptr, &error);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Socket", "Embed",
        g_variant_new("((so))", busName.c_str(), "/org/a11y/atspi/accessible/root"), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
        nullptr, &error);
    if (!reply) return 4;
    g_variant_unref(reply);
    std::printf("ready\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
