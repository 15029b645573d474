#include "capture/block_suggestions.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "capture/capture_privacy.hpp"
#include "foundation/name_order.hpp"
#include "foundation/text.hpp"

namespace tarvik {

const std::vector<BlockSuggestionCategory>& BlockSuggestionCategories::allCases() {
    static const std::vector<BlockSuggestionCategory> cases = {
        BlockSuggestionCategory::messaging, BlockSuggestionCategory::security,        BlockSuggestionCategory::vpn,
        BlockSuggestionCategory::money,     BlockSuggestionCategory::personalRecords, BlockSuggestionCategory::downloads,
    };
    return cases;
}

std::optional<BlockSuggestionCategory> BlockSuggestionCategories::fromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue > 5) return std::nullopt;
    return static_cast<BlockSuggestionCategory>(rawValue);
}

namespace BlockSuggestions {
namespace {

using enum BlockSuggestionCategory;

std::vector<SuggestedApplication> buildCatalog() {
    struct Row {
        const char* name;
        const char* identifier;
    };
    std::vector<SuggestedApplication> rows;
    auto add = [&](BlockSuggestionCategory category, std::initializer_list<Row> list) {
        for (const Row& row : list) rows.push_back({row.identifier, row.name, category});
    };
    add(messaging, {
                       {"WhatsApp", "net.whatsapp.WhatsApp"},
                       {"Telegram", "ru.keepcoder.Telegram"},
                       {"Telegram Desktop", "com.tdesktop.Telegram"},
                       {"Telegram Lite", "org.telegram.desktop"},
                       {"Telegram A", "org.telegram.TelegramA"},
                       {"Signal", "org.whispersystems.signal-desktop"},
                       {"Messages", "com.apple.MobileSMS"},
                       {"FaceTime", "com.apple.FaceTime"},
                       {"Phone", "com.apple.mobilephone"},
                       {"Messenger", "com.facebook.archon.developerID"},
                       {"Viber", "com.viber.osx"},
                       {"WeChat", "com.tencent.xinWeChat"},
                       {"QQ", "com.tencent.qq"},
                       {"LINE", "jp.naver.line.mac"},
                       {"KakaoTalk", "com.kakao.KakaoTalkMac"},
                       {"Skype", "com.skype.skype"},
                       {"Threema", "ch.threema-web"},
                       {"Threema Desktop", "ch.threema.threema-desktop"},
                       {"Session", "com.loki-project.messenger-desktop"},
                       {"Beeper", "com.automattic.beeper.desktop"},
                       {"Zalo", "com.vng.zalo"},
                       {"imo", "im.imo.explore"},
                       {"Caprine", "com.sindresorhus.caprine"},
                       {"Trillian", "com.ceruleanstudios.trillian.osx"},
                       {"Adium", "com.adiumX.adiumX"},
                       {"Delta Chat", "chat.delta.desktop.electron"},
                       {"SimpleX Chat", "chat.simplex.app"},
                   });
    add(security, {
                      {"NordPass", "com.nordsec.nordpass"},
                      {"RoboForm", "com.sibersystems.RoboFormMac"},
                      {"RoboForm", "com.SiberSystems.RoboForm"},
                      {"Keeper Password Manager", "com.keepersecurity.passwordmanager"},
                      {"Keeper Password Manager", "com.callpod.keepermac.lite"},
                      {"Strongbox", "com.markmcguill.strongbox.mac"},
                      {"Strongbox", "com.markmcguill.strongbox"},
                      {"Strongbox Pro", "com.markmcguill.strongbox.pro"},
                      {"MacPass", "com.hicknhacksoftware.MacPass"},
                      {"Buttercup", "pw.buttercup.desktop"},
                      {"1Password 4", "com.agilebits.onepassword4"},
                      {"1Password 6", "com.agilebits.onepassword-osx"},
                      {"Secrets", "com.outercorner.Secrets"},
                      {"Authy", "com.authy.authy-mac"},
                      {"Step Two", "com.NeilSardesai.Step-Two-Mac"},
                      {"Ente Auth", "io.ente.auth.mac"},
                      {"Yubico Authenticator", "com.yubico.yubioath"},
                      {"OTP Auth", "maccatalyst.de.cooperrs.Authenticator"},
                      {"GPG Keychain", "org.gpgtools.gpgkeychain"},
                      {"Cryptomator", "org.cryptomator"},
                      {"VeraCrypt", "org.idrix.VeraCrypt"},
                      {"Encrypto", "com.macpaw.Encrypto"},
                  });
    add(vpn, {
                 {"Proton VPN", "ch.protonvpn.mac"},
                 {"NordVPN", "com.nordvpn.osx-apple"},
                 {"NordVPN", "com.nordvpn.NordVPN"},
                 {"NordVPN", "com.nordvpn.macos"},
                 {"ExpressVPN", "com.express.vpn"},
                 {"ExpressVPN", "com.expressvpn.ExpressVPN"},
                 {"Mullvad VPN", "net.mullvad.vpn"},
                 {"Surfshark", "com.surfshark.vpnclient.macos"},
                 {"Private Internet Access", "com.privateinternetaccess.vpn"},
                 {"TunnelBear", "com.tunnelbear.mac.TunnelBear"},
                 {"Windscribe", "com.windscribe.gui.macos"},
                 {"CyberGhost VPN", "com.cyberghostsrl.cyberghostmac"},
                 {"IPVanish", "com.ipvanish.IPVanish"},
                 {"Hotspot Shield", "com.anchorfree.hss-mac"},
                 {"Tor Browser", "org.torproject.torbrowser"},
                 {"Mullvad Browser", "net.mullvad.mullvadbrowser"},
             });
    add(money, {
                   {"Quicken", "com.quicken.Quicken"},
                   {"Banktivity", "com.iggsoftware.banktivity"},
                   {"MoneyMoney", "com.moneymoney-app.retail"},
                   {"Moneydance", "com.infinitekind.MoneydanceOSX"},
                   {"GnuCash", "org.gnucash.Gnucash"},
                   {"Copilot Money", "com.copilot.production"},
                   {"Money Pro", "com.ibearsoft.moneypromac"},
                   {"Actual Budget", "com.actualbudget.actual"},
                   {"Webull", "com.webull.desktop.v1"},
                   {"Binance", "com.binance.BinanceDesktop"},
                   {"Ledger Wallet", "com.ledger.live"},
                   {"Trezor Suite", "io.trezor.TrezorSuite"},
                   {"Exodus", "com.electron.exodus"},
                   {"Electrum", "Electrum"},
                   {"Sparrow Wallet", "com.sparrowwallet.sparrow"},
                   {"Bitcoin Core", "org.bitcoinfoundation.Bitcoin-Qt"},
                   {"Wasabi Wallet", "zksnacks.wasabiwallet"},
                   {"BlueWallet", "io.bluewallet.bluewallet"},
                   {"Atomic Wallet", "io.atomicwallet"},
               });
    add(personalRecords, {
                             {"Contacts", "com.apple.AddressBook"},
                             {"Photos", "com.apple.Photos"},
                             {"Amazon Photos", "com.amazon.clouddrive.mac"},
                         });
    add(downloads, {
                       {"qBittorrent", "org.qbittorrent.qBittorrent"},
                       {"Transmission", "org.m0k.transmission"},
                       {"uTorrent Web", "com.bitTorrent.utweb"},
                       {"BitTorrent Web", "com.bitTorrent.btweb"},
                   });
    // Linux desktop-entry ids (distribution packages and Flatpak) of the same applications. Ids
    // that equal a row above ignoring case (GnuCash, Electrum, Caprine, Telegram, qBittorrent
    // and others packaged under their macOS identifier) need no row of their own.
    add(messaging, {
                       {"Telegram Desktop", "telegramdesktop"},
                       {"Signal", "signal-desktop"},
                       {"Signal", "org.signal.Signal"},
                       {"Skype", "skypeforlinux"},
                       {"Skype", "com.skype.Client"},
                       {"Viber", "viber"},
                       {"Session", "session-desktop"},
                       {"Session", "network.loki.Session"},
                       {"Beeper", "beeper"},
                       {"Caprine", "caprine"},
                       {"Delta Chat", "deltachat-desktop"},
                       {"Delta Chat", "chat.delta.desktop"},
                       {"SimpleX Chat", "chat.simplex.simplex"},
                   });
    add(security, {
                      {"NordPass", "nordpass"},
                      {"Buttercup", "buttercup"},
                      {"Authy", "authy"},
                      {"Ente Auth", "io.ente.auth"},
                      {"Yubico Authenticator", "com.yubico.authenticator"},
                      {"Cryptomator", "org.cryptomator.Cryptomator"},
                      {"VeraCrypt", "veracrypt"},
                  });
    add(vpn, {
                 {"Proton VPN", "protonvpn-app"},
                 {"Proton VPN", "proton.vpn.app.gtk"},
                 {"Proton VPN", "com.protonvpn.www"},
                 {"Mullvad VPN", "mullvad-vpn"},
                 {"Surfshark", "surfshark"},
                 {"Windscribe", "windscribe"},
                 {"Tor Browser", "torbrowser"},
                 {"Tor Browser", "org.torproject.torbrowser-launcher"},
                 {"Mullvad Browser", "mullvad-browser"},
             });
    add(money, {
                   {"GnuCash", "gnucash"},
                   {"Ledger Wallet", "ledger-live-desktop"},
                   {"Trezor Suite", "trezor-suite"},
                   {"Exodus", "exodus"},
                   {"Electrum", "org.electrum.electrum"},
                   {"Bitcoin Core", "bitcoin-qt"},
                   {"Bitcoin Core", "org.bitcoincore.bitcoin-qt"},
               });
    add(downloads, {
                       {"Transmission", "transmission-gtk"},
                       {"Transmission", "transmission-qt"},
                       {"Transmission", "com.transmissionbt.Transmission"},
                   });
    return rows;
}

}  // namespace

const std::vector<SuggestedApplication>& catalog() {
    static const std::vector<SuggestedApplication> rows = buildCatalog();
    return rows;
}

std::vector<SuggestedApplication> suggestions(const std::vector<BlockedApplication>& installed,
                                              const std::vector<BlockedApplication>& blocked) {
    std::map<std::string, BlockSuggestionCategory> categories;
    for (const SuggestedApplication& row : catalog()) categories.emplace(text::lowercased(row.bundleIdentifier), row.category);
    std::vector<BlockedApplication> excluded = CapturePrivacy::alwaysBlockedApplications();
    excluded.insert(excluded.end(), blocked.begin(), blocked.end());

    std::set<std::string> suggested;
    std::vector<SuggestedApplication> result;
    for (const BlockedApplication& application : installed) {
        if (!application.bundleIdentifier) continue;
        const std::string identifier = text::lowercased(*application.bundleIdentifier);
        const auto category = categories.find(identifier);
        if (category == categories.end()) continue;
        if (suggested.contains(identifier)) continue;
        if (CapturePrivacy::contains(application, excluded)) continue;
        suggested.insert(identifier);
        result.push_back({*application.bundleIdentifier, application.displayName, category->second});
    }
    // One collator per call: ICU collators are not safe to share between threads.
    const NameOrder order;
    std::stable_sort(result.begin(), result.end(), [&](const SuggestedApplication& a, const SuggestedApplication& b) {
        if (a.category != b.category) return a.category < b.category;
        return order.less(a.displayName, b.displayName);
    });
    return result;
}

}  // namespace BlockSuggestions
}  // namespace tarvik
