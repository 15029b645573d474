#include "command_line.hpp"

namespace tarvik::CommandLine {

std::string usage(bool namesAnalyticsHost) {
    std::string text =
        "Usage: tarvik [--autostart]\n"
        "       tarvik --help | --version\n"
        "\n"
        "Tarvik keeps a work log and your task list from the windows you work in. It lives in the\n"
        "system tray; starting it again brings its window forward.\n"
        "\n"
        "Options:\n"
        "  --autostart    start quietly, without a window, as at login\n"
        "  -h, --help     print this help and exit\n"
        "  --version      print the version and exit\n"
        "\n"
        "Environment:\n"
        "  TARVIK_DATA_DIRECTORY         the data folder (default: ~/.local/share/Tarvik)\n"
        "  TARVIK_POLL_INTERVAL_SECONDS  how often the front window is read, 15 to 30\n"
        "  TARVIK_CODEX_PATH             the Codex command-line tool to use\n";
    if (namesAnalyticsHost) {
        text += "  TARVIK_QA_ANALYTICS_HOST      with a data folder of its own, the one host usage counts go to\n";
    }
    return text;
}

std::optional<int> answer(const std::vector<std::string_view>& arguments, std::string_view version,
                          const std::optional<std::string>& build, bool namesAnalyticsHost, std::ostream& out,
                          std::ostream& error) {
    for (const std::string_view argument : arguments) {
        if (argument == autostartOption) continue;
        if (argument == "--help" || argument == "-h") {
            out << usage(namesAnalyticsHost);
            return 0;
        }
        if (argument == "--version") {
            out << "Tarvik " << version;
            if (build && !build->empty()) out << " (" << *build << ")";
            out << "\n";
            return 0;
        }
        error << "tarvik: " << (argument.starts_with('-') ? "unknown option " : "unexpected argument ") << "'"
              << argument << "'\n\n"
              << usage(namesAnalyticsHost);
        return 2;
    }
    return std::nullopt;
}

}  // namespace tarvik::CommandLine
