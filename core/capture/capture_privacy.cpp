#include "capture/capture_privacy.hpp"

#include <algorithm>

#include "capture/observation_text.hpp"
#include "foundation/text.hpp"

namespace tarvik::CapturePrivacy {
namespace {

BlockedApplication app(std::string displayName, std::string bundleIdentifier) {
    return BlockedApplication{std::move(bundleIdentifier), std::move(displayName)};
}

}  // namespace

const BlockedApplication& tarvikApplication() {
    static const BlockedApplication tarvik = app("Tarvik", "com.vostrand.tarvik");
    return tarvik;
}

const std::vector<BlockedApplication>& desktopPasswordManagerApplications() {
    static const std::vector<BlockedApplication> managers = {
        // Identifiers compare ignoring case, so "org.keepassxc.KeePassXC" and the Flatpak
        // "com.bitwarden.desktop" are covered by the rows kept for other systems.
        app("1Password", "1password"),
        app("Bitwarden", "bitwarden"),
        app("KeePassXC", "keepassxc"),
        app("Enpass", "enpass"),
        app("Proton Pass", "proton-pass"),
        app("Proton Pass", "me.proton.Pass"),
        // The desktops' own keyring managers.
        app("Passwords and Keys", "org.gnome.seahorse.Application"),
        app("Passwords and Keys", "seahorse"),
        app("KWalletManager", "org.kde.kwalletmanager5"),
        app("KWalletManager", "kwalletmanager5"),
    };
    return managers;
}

const std::vector<BlockedApplication>& passwordManagerApplications() {
    static const std::vector<BlockedApplication> managers = [] {
        std::vector<BlockedApplication> list = {
            app("1Password", "com.1password.1password"),
            app("1Password 7", "com.agilebits.onepassword7"),
            app("Bitwarden", "com.bitwarden.desktop"),
            app("KeePassXC", "org.keepassxc.keepassxc"),
            app("Dashlane", "com.dashlane.dashlanephonefinal"),
            app("LastPass", "com.lastpass.lastpassforsafari"),
            app("Enpass", "in.sinew.Enpass-Desktop"),
            app("Proton Pass", "me.proton.pass.catalyst"),
            app("Keychain Access", "com.apple.keychainaccess"),
            app("Passwords", "com.apple.Passwords"),
        };
        list.insert(list.end(), desktopPasswordManagerApplications().begin(), desktopPasswordManagerApplications().end());
        return list;
    }();
    return managers;
}

const std::vector<BlockedApplication>& desktopSystemApplications() {
    static const std::vector<BlockedApplication> prompts = {
        // The screen lockers that run as programs of their own; GNOME's lock screen is the shell,
        // and a locked session stops reading whatever the desktop.
        app("Lock Screen", "xscreensaver"),
        app("Lock Screen", "light-locker"),
        app("Lock Screen", "xfce4-screensaver"),
        app("Lock Screen", "mate-screensaver"),
        app("Lock Screen", "cinnamon-screensaver"),
        app("Lock Screen", "kscreenlocker_greet"),
        app("Lock Screen", "i3lock"),
        app("Lock Screen", "swaylock"),
        // The polkit authentication agents, the keyring prompter, pinentry and the SSH
        // pass-phrase prompts.
        app("Password Prompts", "polkit-gnome-authentication-agent-1"),
        app("Password Prompts", "org.kde.polkit-kde-authentication-agent-1"),
        app("Password Prompts", "polkit-kde-authentication-agent-1"),
        app("Password Prompts", "polkit-mate-authentication-agent-1"),
        app("Password Prompts", "lxpolkit"),
        app("Password Prompts", "gcr-prompter"),
        app("Password Prompts", "pinentry"),
        app("Password Prompts", "pinentry-gtk-2"),
        app("Password Prompts", "pinentry-gnome3"),
        app("Password Prompts", "pinentry-qt"),
        app("Password Prompts", "ssh-askpass"),
        app("Password Prompts", "ksshaskpass"),
    };
    return prompts;
}

const std::vector<BlockedApplication>& systemApplications() {
    static const std::vector<BlockedApplication> prompts = [] {
        std::vector<BlockedApplication> list = {
            app("Lock Screen", "com.apple.loginwindow"),
            app("Password Prompts", "com.apple.SecurityAgent"),
            app("Touch ID Prompts", "com.apple.LocalAuthentication.UIAgent"),
        };
        list.insert(list.end(), desktopSystemApplications().begin(), desktopSystemApplications().end());
        return list;
    }();
    return prompts;
}

const std::vector<BlockedApplication>& alwaysBlockedApplications() {
    static const std::vector<BlockedApplication> all = [] {
        std::vector<BlockedApplication> list{tarvikApplication()};
        list.insert(list.end(), passwordManagerApplications().begin(), passwordManagerApplications().end());
        list.insert(list.end(), systemApplications().begin(), systemApplications().end());
        return list;
    }();
    return all;
}

std::string nameKey(std::string_view name) { return ObservationText::normalize(name); }

bool contains(const BlockedApplication& application, const std::vector<BlockedApplication>& list) {
    const std::string key = nameKey(application.displayName);
    const std::optional<std::string> identifier =
        application.bundleIdentifier ? std::optional(text::caseFolded(*application.bundleIdentifier)) : std::nullopt;
    return std::any_of(list.begin(), list.end(), [&](const BlockedApplication& entry) {
        if (identifier && entry.bundleIdentifier && text::caseFolded(*entry.bundleIdentifier) == *identifier) return true;
        return nameKey(entry.displayName) == key;
    });
}

bool isPrivateBrowsingTitle(std::string_view title) {
    const std::string lower = text::lowercased(title);
    for (std::string_view marker : {"incognito", "private browsing", "inprivate", "(private)"}) {
        if (lower.find(marker) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tarvik::CapturePrivacy
