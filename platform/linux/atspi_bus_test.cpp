#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "capture/accessibility_error.hpp"
#include "platform/linux/atspi_bus.hpp"
#include "support/bus_service.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

// A bus that takes the connection into its backlog and never says a word.
TEST(AtspiBusTest, ABusThatNeverAnswersTheHandshakeIsNoConnection) {
    testing::TempDataFolder folder;
    const std::string path = (folder.path() / "silent-bus").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    EXPECT_EQ(atspi::privateBus("unix:path=" + path), nullptr);
    ::close(listener);
}

TEST(AtspiBusTest, NoBusAtTheAddressIsNoConnection) {
    testing::TempDataFolder folder;
    EXPECT_EQ(atspi::privateBus("unix:path=" + (folder.path() / "absent").string()), nullptr);
}


// An application that offers a connection of its own, and answers there as its peer says:
// each call's answer is given as the bytes to write, or none for no answer.
class StandInApplication {
public:
    using Answering = std::function<std::string(GDBusMessage* call)>;

    StandInApplication(const testing::TestDesktop& desktop, Answering answering, size_t chunk)
        : answering_(std::move(answering)), chunk_(chunk) {
        static std::atomic<int> made{0};
        // An abstract socket: a name of its own, with no folder's path length to mind.
        name_ = "tarvik-stand-in-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name_.data(), name_.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 4) != 0)
            throw std::runtime_error("the stand-in cannot listen");
        thread_ = std::thread([this] { serve(); });
        service_ = std::make_unique<testing::BusService>(
            desktop.accessibilityBusAddress(), "org.example.StandInApplication", applicationXml,
            [this](GDBusConnection* connection, GDBusNodeInfo* info) {
                static const GDBusInterfaceVTable application = {
                    [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer data) {
                        const std::string address = "unix:abstract=" + static_cast<StandInApplication*>(data)->name_;
                        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", address.c_str()));
                    },
                    nullptr, nullptr, {}};
                g_dbus_connection_register_object(connection, "/org/a11y/atspi/accessible/root", info->interfaces[0],
                                                  &application, this, nullptr, nullptr);
            });
    }
    ~StandInApplication() {
        service_.reset();
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        // The reader keeps its connections for the next read: this end closes it.
        if (const int peer = peer_.load(); peer >= 0) ::shutdown(peer, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::string busName() const { return g_dbus_connection_get_unique_name(service_->connection()); }

private:
    static constexpr const char* applicationXml = R"xml(<node>
  <interface name="org.a11y.atspi.Application">
    <method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
  </interface>
</node>)xml";

    void serve() {
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        peer_ = peer;
        if (stopping_) ::shutdown(peer, SHUT_RDWR);
        std::string incoming;
        char buffer[4096];
        bool begun = false;
        while (!stopping_) {
            const ssize_t received = ::recv(peer, buffer, sizeof buffer, 0);
            if (received <= 0) break;
            incoming.append(buffer, static_cast<size_t>(received));
            if (!begun) {
                // The sign-in: a NUL, AUTH, then BEGIN once agreed.
                if (incoming.find("AUTH") != std::string::npos && incoming.find("\r\n") != std::string::npos &&
                    incoming.find("BEGIN") == std::string::npos) {
                    write(peer, "OK 0123456789abcdef0123456789abcdef\r\n");
                }
                const size_t begin = incoming.find("BEGIN\r\n");
                if (begin == std::string::npos) continue;
                incoming.erase(0, begin + 7);
                begun = true;
            }
            while (incoming.size() >= 16) {
                const gssize needed = g_dbus_message_bytes_needed(reinterpret_cast<guchar*>(incoming.data()), 16, nullptr);
                if (needed < 16 || incoming.size() < static_cast<size_t>(needed)) break;
                GError* error = nullptr;
                GDBusMessage* call = g_dbus_message_new_from_blob(reinterpret_cast<guchar*>(incoming.data()),
                                                                  static_cast<gsize>(needed), G_DBUS_CAPABILITY_FLAGS_NONE,
                                                                  &error);
                incoming.erase(0, static_cast<size_t>(needed));
                // What this process writes must read as D-Bus to GDBus too.
                if (!call) {
                    ADD_FAILURE() << "an ill-formed call: " << error->message;
                    g_error_free(error);
                    continue;
                }
                write(peer, answering_(call));
                g_object_unref(call);
            }
        }
        peer_ = -1;
        ::close(peer);
    }

    void write(int peer, const std::string& bytes) const {
        for (size_t start = 0; start < bytes.size(); start += chunk_) {
            const std::string piece = bytes.substr(start, chunk_);
            if (::send(peer, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return;
            if (chunk_ < bytes.size()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    Answering answering_;
    size_t chunk_;
    std::string name_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> peer_{-1};
    std::thread thread_;
    std::unique_ptr<testing::BusService> service_;
};

// The answer to a call in the other byte order than this machine's: every value must come back
// as the peer meant it, whichever order it writes.
std::string bigEndianAnswer(GDBusMessage* call) {
    const std::string method = g_dbus_message_get_member(call);
    GDBusMessage* reply = nullptr;
    if (method == "Fail") {
        reply = g_dbus_message_new_method_error_literal(call, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
    } else {
        reply = g_dbus_message_new_method_reply(call);
        // The call's own arguments come back, so what this process wrote is checked too.
        if (method == "Echo") g_dbus_message_set_body(reply, g_dbus_message_get_body(call));
    }
    g_dbus_message_set_byte_order(reply, G_DBUS_MESSAGE_BYTE_ORDER_BIG_ENDIAN);
    gsize size = 0;
    guchar* blob = g_dbus_message_to_blob(reply, &size, G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
    std::string bytes(reinterpret_cast<const char*>(blob), size);
    g_free(blob);
    g_object_unref(reply);
    return bytes;
}

TEST(AtspiCallsTest, AnApplicationsOwnConnectionCarriesTheCallsAndTheirAnswersWhateverTheirOrderAndPieces) {
    std::string whyNot;
    const std::unique_ptr<testing::TestDesktop> desktop = testing::TestDesktop::start({}, whyNot);
    if (!desktop) GTEST_SKIP() << "no desktop: " << whyNot;
    const char* arguments[] = {
        "('Zürich', 7)",
        "(@a{sv} {'Name': <'Liste'>, 'ChildCount': <3>, 'Parent': <(':1.9', objectpath '/p')>},)",
        "(@a(so) [(':1.2', '/a'), (':1.2', '/b')],)",
        "(@au [], @ay [0x01, 0x02], true, int64 -5, 2.5, signature 'a{ss}')",
    };
    for (const size_t chunk : {size_t{65536}, size_t{7}}) {
        SCOPED_TRACE("written " + std::to_string(chunk) + " bytes at a time");
        StandInApplication application(*desktop, bigEndianAnswer, chunk);
        atspi::AtspiCalls calls(atspi::accessibilityBus());
        const atspi::ObjectReference object{application.busName(), "/org/a11y/atspi/accessible/1"};
        std::vector<std::pair<std::string, atspi::ReplyHandle>> echoes;
        for (const char* text : arguments) {
            echoes.emplace_back(text, calls.call(object, "org.example.Test", "Echo",
                                                 g_variant_parse(nullptr, text, nullptr, nullptr, nullptr), 5000));
        }
        const atspi::ReplyHandle empty = calls.call(object, "org.example.Test", "Nothing", nullptr, 5000);
        const atspi::ReplyHandle failed = calls.call(object, "org.example.Test", "Fail", nullptr, 5000);
        for (const auto& [text, handle] : echoes) {
            const atspi::Reply& reply = calls.wait(handle);
            ASSERT_EQ(reply.error, 0) << text;
            GVariant* expected = g_variant_ref_sink(g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, nullptr));
            gchar* got = g_variant_print(reply.value, TRUE);
            gchar* wanted = g_variant_print(expected, TRUE);
            EXPECT_STREQ(got, wanted);
            g_free(got);
            g_free(wanted);
            g_variant_unref(expected);
        }
        const atspi::Reply& nothing = calls.wait(empty);
        EXPECT_EQ(nothing.error, 0);
        EXPECT_TRUE(nothing.value && g_variant_n_children(nothing.value) == 0);
        EXPECT_EQ(calls.wait(failed).error, static_cast<int>(AccessibilityErrorCode::attributeUnsupported));
    }
}

TEST(AtspiCallsTest, AnApplicationThatAnswersGarbageFailsItsCallsAndHoldsNothing) {
    std::string whyNot;
    const std::unique_ptr<testing::TestDesktop> desktop = testing::TestDesktop::start({}, whyNot);
    if (!desktop) GTEST_SKIP() << "no desktop: " << whyNot;
    const std::vector<std::string> garbage = {
        std::string("not a message at all, not one"),
        // A header that claims a body far beyond what D-Bus allows.
        std::string("l\2\0\1\xff\xff\xff\x7f\1\0\0\0\0\0\0\0", 16),
        // A whole answer whose body does not match its signature: a string longer than the body.
        [] {
            GDBusMessage* call = g_dbus_message_new_method_call(nullptr, "/a", "org.example.Test", "Echo");
            g_dbus_message_set_serial(call, 1);
            GDBusMessage* reply = g_dbus_message_new_method_reply(call);
            g_dbus_message_set_body(reply, g_variant_new("(s)", "abcdefgh"));
            gsize size = 0;
            guchar* blob = g_dbus_message_to_blob(reply, &size, G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
            std::string bytes(reinterpret_cast<const char*>(blob), size);
            g_free(blob);
            g_object_unref(reply);
            g_object_unref(call);
            bytes[bytes.size() - 13] = '\x7f';
            return bytes;
        }(),
        // An answer with a header field of no valid type: a dictionary entry keyed by a variant.
        [] {
            std::string bytes("l\2\0\1\0\0\0\0\1\0\0\0\x22\0\0\0", 16);
            bytes += std::string("\5\1u\0\1\0\0\0", 8);                   // reply serial 1
            bytes += std::string("\xc8\4{vs}\0\0", 8);                     // field 200, "{vs}", pad
            bytes += std::string("\1s\0\0\1\0\0\0a\0\0\0\1\0\0\0b\0", 18);  // <"a">, "b"
            bytes += std::string(6, '\0');                                    // pad the header to 8
            return bytes;
        }(),
        // An answer whose body is an array of empty structures, which take no bytes: read member
        // by member, it never ends.
        std::string("l\x02\x01\x01\x65\x00\x00\x00\x00\x00\x00\x00\x18\x00\x00\x00\x08\x01g\x00\x05\x61()os\x00\x00\x00\x00\x00\x00\x05\x01u\x00\x07\x00\x00\x00]\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00:1.42\x00\x00\x00\x1c\x00\x00\x00/org`a11y/atspi/accessible/2\x00\x00\x00\x00\x05\x00\x00\x00:1.42\x00\x00\x00\x1c\x00\x00\x00/org/a11y/a\x00spi/accessible/3\x00", 141),
    };
    // GLib warns (and leaks what it was given) when handed a type it does not accept.
    int warnings = 0;
    const guint handler = g_log_set_handler(
        "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &warnings);
    for (const std::string& bytes : garbage) {
        StandInApplication application(*desktop, [&bytes](GDBusMessage*) { return bytes; }, 65536);
        atspi::AtspiCalls calls(atspi::accessibilityBus());
        const atspi::ObjectReference object{application.busName(), "/org/a11y/atspi/accessible/1"};
        const atspi::ReplyHandle first = calls.call(object, "org.example.Test", "Echo", nullptr, 5000);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(calls.wait(first).error, static_cast<int>(AccessibilityErrorCode::invalidElement));
        // Failed as soon as it was read, not at the call's time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
        const atspi::ReplyHandle later = calls.call(object, "org.example.Test", "Echo", nullptr, 5000);
        EXPECT_EQ(calls.wait(later).error, static_cast<int>(AccessibilityErrorCode::invalidElement));
    }
    g_log_remove_handler("GLib", handler);
    EXPECT_EQ(warnings, 0);
}

}  // namespace
}  // namespace tarvik
